/*
 * Keeps reminders as VTODO components in one iCalendar file and works out from them which alarms
 * are pending. No parsed state is held between calls: save() and acknowledge() load the file,
 * change the component tree and hand it to write(), which renews the time zone definitions and
 * replaces the file. The alarm queries load it too, through pendingAlarms(), and then filter by
 * time. load() tells a file that opens but does not parse from one that cannot be opened: the
 * first is reported as a state, which save() answers by moving the file aside, and the second
 * throws.
 */
#include "HalvernCore/Platform/ReminderCalendar.h"

#include "HalvernCore/Platform/DataFolder.h"
#include "HalvernCore/Platform/ReminderCalendarFormat.h"
#include "HalvernCore/Support/Logging.h"
#include "HalvernCore/Support/StoredForms.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QTimeZone>
#include <QUuid>

#include <algorithm>

using ReminderCalendarFormat::Component;
using ReminderCalendarFormat::Property;

namespace {

const QString productId = QStringLiteral("-//Tallowin//Reminders//EN");
constexpr qint64 timeZoneMarginSeconds = 366LL * 86'400;

Component newCalendar()
{
    return Component{ QStringLiteral("VCALENDAR"),
        { { QStringLiteral("VERSION"), {}, QStringLiteral("2.0") }, { QStringLiteral("PRODID"), {}, productId } }, {} };
}

// The zone whose id can go into a TZID parameter as it is; none where the system's zone has
// no such id (then the due time is written as a floating local time).
std::optional<QTimeZone> namedLocalZone()
{
    // The TZID value is written without quotes, so a ";", ":" or "," in an id would end or split
    // the parameter; only ids free of them pass.
    static const QRegularExpression safeId(QStringLiteral("^[A-Za-z0-9/_+-]+$"));
    const QTimeZone zone = QTimeZone::systemTimeZone();
    if (!zone.isValid() || !safeId.match(QString::fromUtf8(zone.id())).hasMatch())
        return std::nullopt;
    return zone;
}

// The moment a VTODO is due, for the time zone definitions the file needs.
std::optional<std::pair<QString, QDateTime>> zonedDue(const Component &todo)
{
    const Property *due = todo.property(QStringLiteral("DUE"));
    if (!due)
        return std::nullopt;
    const std::optional<QString> zoneId = due->parameter(QStringLiteral("TZID"));
    if (!zoneId)
        return std::nullopt;
    // An id this machine has no zone for gives an invalid QTimeZone. Returning nothing keeps it
    // out of the spans, so refreshTimeZones() leaves the file's own definition alone.
    const QTimeZone zone(zoneId->toUtf8());
    if (!zone.isValid())
        return std::nullopt;
    const std::optional<QDateTime> moment = ReminderCalendarFormat::fromLocalText(due->value, zone);
    if (!moment)
        return std::nullopt;
    return std::pair(*zoneId, *moment);
}

// Gives every zone a DUE names a definition covering all its due times, a year either side;
// a definition of a zone this machine does not know is kept as it was.
void refreshTimeZones(Component &calendar)
{
    // Earliest and latest due time by zone id. Due times on 1 March and 1 July 2025 in one zone
    // give a single span, widened below by 366 days to 29 February 2024 and 2 July 2026.
    QHash<QString, std::pair<QDateTime, QDateTime>> spans;
    for (const Component &child : std::as_const(calendar.children)) {
        if (child.name != u"VTODO")
            continue;
        if (const auto due = zonedDue(child)) {
            auto found = spans.find(due->first);
            if (found == spans.end())
                spans.insert(due->first, { due->second, due->second });
            else
                *found = { std::min(found->first, due->second), std::max(found->second, due->second) };
        }
    }
    QList<Component> definitions;
    QList<Component> others;
    for (Component &child : calendar.children) {
        if (child.name != u"VTIMEZONE") {
            others.append(std::move(child));
            continue;
        }
        const Property *zoneId = child.property(QStringLiteral("TZID"));
        // A definition whose zone is in spans is dropped because a new one is built below; keeping
        // both would define the same TZID twice.
        if (!zoneId || !spans.contains(zoneId->value))
            definitions.append(std::move(child));
    }
    for (auto span = spans.cbegin(); span != spans.cend(); ++span) {
        definitions.append(ReminderCalendarFormat::timeZoneDefinition(QTimeZone(span.key().toUtf8()),
            span->first.addSecs(-timeZoneMarginSeconds), span->second.addSecs(timeZoneMarginSeconds)));
    }
    // The children were moved out in the loop above, so the list has to be replaced as a whole.
    // Definitions go ahead of the components that refer to them.
    calendar.children = definitions + others;
}

Component todoFor(const Reminder &reminder, const QString &uid, const QDateTime &now)
{
    using ReminderCalendarFormat::escapeText;
    Component todo{ QStringLiteral("VTODO"), {}, {} };
    auto add = [&todo](const QString &name, const QString &parameters, const QString &value) {
        todo.properties.append(Property{ name, parameters, value });
    };
    add(QStringLiteral("UID"), {}, uid);
    add(QStringLiteral("DTSTAMP"), {}, ReminderCalendarFormat::utcText(now));
    add(QStringLiteral("CREATED"), {}, ReminderCalendarFormat::utcText(now));
    add(QStringLiteral("SUMMARY"), {}, escapeText(reminder.title));
    add(QStringLiteral("DESCRIPTION"), {}, escapeText(reminder.notes));
    if (reminder.url.isLocalFile()) {
        // Every byte but the unreserved ones and "/" encoded: no ";", "," or line break
        // of a file name reaches the line.
        add(QStringLiteral("URL"), QStringLiteral("VALUE=URI"),
            QStringLiteral("file://") + QString::fromLatin1(QUrl::toPercentEncoding(reminder.url.toLocalFile(), "/")));
    }
    // The due time is stored as a bare clock reading, so it must be converted to the zone named
    // beside it before localText() writes it without an offset.
    if (const std::optional<QTimeZone> zone = namedLocalZone()) {
        add(QStringLiteral("DUE"), QStringLiteral("TZID=") + QString::fromUtf8(zone->id()),
            ReminderCalendarFormat::localText(reminder.due.toTimeZone(*zone)));
    } else {
        add(QStringLiteral("DUE"), {}, ReminderCalendarFormat::localText(reminder.due.toLocalTime()));
    }
    add(QStringLiteral("STATUS"), {}, QStringLiteral("NEEDS-ACTION"));
    // The trigger is an absolute UTC time and says so with VALUE=DATE-TIME; pendingAlarms() skips
    // triggers without that parameter, so an alarm written without it would not be raised.
    todo.children.append(Component{ QStringLiteral("VALARM"),
        { { QStringLiteral("ACTION"), {}, QStringLiteral("DISPLAY") },
            { QStringLiteral("DESCRIPTION"), {}, escapeText(reminder.title) },
            { QStringLiteral("TRIGGER"), QStringLiteral("VALUE=DATE-TIME"),
                ReminderCalendarFormat::utcText(reminder.alarm) } },
        {} });
    return todo;
}

enum class FileState { missing, readable, unreadable };

struct LoadedCalendar
{
    FileState state = FileState::missing;
    Component calendar = newCalendar();
};

// Reads the file. Throws ReminderStoreError when it exists but cannot be read at all.
LoadedCalendar load(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        throw ReminderStoreError(QStringLiteral("Could not read %1: %2").arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw ReminderStoreError(QStringLiteral("Could not read %1: %2").arg(path, file.errorString()));
    std::optional<Component> calendar = ReminderCalendarFormat::parse(bytes);
    if (!calendar || calendar->name != u"VCALENDAR")
        return { FileState::unreadable, newCalendar() };
    return { FileState::readable, std::move(*calendar) };
}

// Moves a file that cannot be read back out of the way, under a name no other file has.
void moveAside(const QString &path, const QDateTime &now)
{
    const QString base = path + QStringLiteral(".unreadable-") + now.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    QString aside = base;
    // exists() follows symbolic links and says false for a dangling one, so links are tested
    // separately. If the plain name is taken, the next tries end in "-2" and "-3".
    for (int attempt = 2; QFileInfo::exists(aside) || QFileInfo(aside).isSymLink(); ++attempt)
        aside = base + QStringLiteral("-%1").arg(attempt);
    // QFile::rename never replaces an existing file.
    if (!QFile::rename(path, aside))
        throw ReminderStoreError(QStringLiteral("Could not move the unreadable %1 aside").arg(path));
    qCWarning(lcLifeAdmin, "The reminders file could not be read back; moved it to %s", qUtf8Printable(aside));
}

void write(const QString &path, Component calendar)
{
    refreshTimeZones(calendar);
    const QString folder = QFileInfo(path).absolutePath();
    if (!QFileInfo::exists(folder)) {
        if (!QDir().mkpath(folder))
            throw ReminderStoreError(QStringLiteral("Could not create the folder %1").arg(folder));
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // QSaveFile writes to a temporary file and puts it in place of the target in commit(), so a
    // failure before that leaves the old reminders intact. A failed write() also makes commit()
    // return false, which is why its own result is not looked at here.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw ReminderStoreError(QStringLiteral("Could not write %1: %2").arg(path, file.errorString()));
    // Set before any text goes in, so the contents are not readable by other users while they are
    // being written.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(ReminderCalendarFormat::serialize(calendar));
    if (!file.commit())
        throw ReminderStoreError(QStringLiteral("Could not write %1: %2").arg(path, file.errorString()));
}

// Either sign counts: a STATUS of COMPLETED in any letter case, or the mere presence of a
// COMPLETED property, whatever its value.
bool isCompleted(const Component &todo)
{
    const Property *status = todo.property(QStringLiteral("STATUS"));
    return (status && status->value.compare(u"COMPLETED", Qt::CaseInsensitive) == 0)
        || todo.property(QStringLiteral("COMPLETED"));
}

} // namespace

ReminderCalendar &ReminderCalendar::shared()
{
    static ReminderCalendar calendar(DataFolder::library() + u'/' + fileName);
    return calendar;
}

ReminderCalendar::ReminderCalendar(QString filePath)
    : m_filePath(std::move(filePath))
{
}

ReminderStore::Authorization ReminderCalendar::authorizationStatus() const
{
    return canWrite() ? Authorization::fullAccess : Authorization::denied;
}

QCoro::Task<bool> ReminderCalendar::requestFullAccess()
{
    co_return authorizationStatus() == Authorization::fullAccess;
}

std::optional<QString> ReminderCalendar::defaultListForNewReminders() const
{
    return listName;
}

QString ReminderCalendar::save(const Reminder &reminder)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    LoadedCalendar loaded = load(m_filePath);
    // This has to come before write(), which would otherwise replace the file that did not parse.
    // If the move fails it throws, and nothing is written.
    if (loaded.state == FileState::unreadable)
        moveAside(m_filePath, now);
    const QString uid = StoredForms::uuidText(QUuid::createUuid());
    loaded.calendar.children.append(todoFor(reminder, uid, now));
    write(m_filePath, std::move(loaded.calendar));
    return uid;
}

// Loads the file and flattens it to one entry per alarm that can still be raised, past or future;
// a reminder with two open VALARMs gives two entries with the same uid.
QList<ReminderCalendar::Alarm> ReminderCalendar::pendingAlarms() const
{
    LoadedCalendar loaded;
    try {
        loaded = load(m_filePath);
    } catch (const ReminderStoreError &) {
        return {};
    }
    QList<Alarm> alarms;
    for (const Component &todo : std::as_const(loaded.calendar.children)) {
        const Property *uid = todo.property(QStringLiteral("UID"));
        if (todo.name != u"VTODO" || !uid || isCompleted(todo))
            continue;
        const Property *summary = todo.property(QStringLiteral("SUMMARY"));
        const Property *notes = todo.property(QStringLiteral("DESCRIPTION"));
        for (const Component &alarm : todo.children) {
            const Property *trigger = alarm.property(QStringLiteral("TRIGGER"));
            if (alarm.name != u"VALARM" || !trigger || alarm.property(QStringLiteral("ACKNOWLEDGED"))
                || trigger->parameter(QStringLiteral("VALUE")).value_or(QString()).compare(u"DATE-TIME", Qt::CaseInsensitive) != 0)
                continue;
            if (const std::optional<QDateTime> at = ReminderCalendarFormat::fromUtcText(trigger->value)) {
                alarms.append(Alarm{ uid->value,
                    summary ? ReminderCalendarFormat::unescapeText(summary->value) : QString(),
                    notes ? ReminderCalendarFormat::unescapeText(notes->value) : QString(), *at });
            }
        }
    }
    // nextAlarm() relies on this order to stop at its first match. The stable sort keeps alarms of
    // equal time in file order.
    std::stable_sort(alarms.begin(), alarms.end(), [](const Alarm &a, const Alarm &b) { return a.at < b.at; });
    return alarms;
}

QList<ReminderCalendar::Alarm> ReminderCalendar::dueAlarms(const QDateTime &now) const
{
    QList<Alarm> due = pendingAlarms();
    // An alarm at exactly now stays in, while nextAlarm() leaves it out, so for the same file and
    // now no alarm falls in both or in neither.
    due.removeIf([&now](const Alarm &alarm) { return alarm.at > now; });
    return due;
}

std::optional<QDateTime> ReminderCalendar::nextAlarm(const QDateTime &now) const
{
    for (const Alarm &alarm : pendingAlarms()) {
        if (alarm.at > now)
            return alarm.at;
    }
    return std::nullopt;
}

void ReminderCalendar::acknowledge(const QStringList &uids, const QDateTime &now)
{
    LoadedCalendar loaded = load(m_filePath);
    if (loaded.state != FileState::readable)
        return;
    bool changed = false;
    for (Component &todo : loaded.calendar.children) {
        const Property *uid = todo.property(QStringLiteral("UID"));
        if (todo.name != u"VTODO" || !uid || !uids.contains(uid->value))
            continue;
        for (Component &alarm : todo.children) {
            // An alarm marked earlier keeps its first time. If none is left to mark, changed stays
            // false and the file is not rewritten.
            if (alarm.name == u"VALARM" && !alarm.property(QStringLiteral("ACKNOWLEDGED"))) {
                alarm.properties.append(Property{ QStringLiteral("ACKNOWLEDGED"), {}, ReminderCalendarFormat::utcText(now) });
                changed = true;
            }
        }
    }
    if (changed)
        write(m_filePath, std::move(loaded.calendar));
}

bool ReminderCalendar::canWrite() const
{
    // Try it: permission bits say nothing for root or on a read-only mount.
    QString folder = QFileInfo(m_filePath).absolutePath();
    // Climbs to the nearest folder that exists, because write() creates the missing ones below it.
    // The root is its own parent, which ends the loop.
    while (!QFileInfo::exists(folder)) {
        const QString parent = QFileInfo(folder).absolutePath();
        if (parent == folder)
            return false;
        folder = parent;
    }
    if (!QFileInfo(folder).isDir())
        return false;
    // Creating a file in the folder is what QSaveFile has to do too. The probe is deleted when the
    // object goes out of scope.
    QTemporaryFile probe(folder + QStringLiteral("/.reminders-probe-XXXXXX"));
    if (!probe.open())
        return false;
    probe.close();
    QFile existing(m_filePath);
    if (existing.exists()) {
        // Append keeps this test from emptying the file, which WriteOnly alone would do.
        if (!QFileInfo(m_filePath).isFile() || !existing.open(QIODevice::WriteOnly | QIODevice::Append))
            return false;
    }
    return true;
}
