/*
 * Asks a calendar for the alarms that are due and shows each as a desktop notification over D-Bus.
 * start() runs the first check; from then on a check ends by arming the single-shot timer, whose
 * timeout runs the next one, until stop() breaks the chain. A reminder's uid goes into an
 * in-memory set once its notification is sent, and only then is it acknowledged in the calendar,
 * so a failed file write does not bring the banner back during this run.
 */
#include "HalvernCore/Platform/ReminderAlarms.h"

#include "HalvernCore/Platform/ReminderCalendar.h"
#include "HalvernCore/Support/Logging.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QVariantMap>

#include <algorithm>

namespace {

const QString notificationsService = QStringLiteral("org.freedesktop.Notifications");
const QString notificationsPath = QStringLiteral("/org/freedesktop/Notifications");
// The longest wait between two checks: a suspended machine or a changed clock would
// otherwise leave the timer far off the alarm.
constexpr qint64 longestWaitMilliseconds = 5 * 60 * 1000;

}

ReminderAlarms &ReminderAlarms::shared()
{
    // Calling ReminderCalendar::shared() here finishes that static first, so it is destroyed after
    // the alarms that hold a reference to it.
    static ReminderAlarms alarms(ReminderCalendar::shared(), QDBusConnection::sessionBus());
    return alarms;
}

ReminderAlarms::ReminderAlarms(ReminderCalendar &calendar, const QDBusConnection &bus, QObject *parent)
    : QObject(parent)
    , m_calendar(calendar)
    , m_bus(bus)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { check(QDateTime::currentDateTimeUtc()); });
}

void ReminderAlarms::start()
{
    check(QDateTime::currentDateTimeUtc());
}

void ReminderAlarms::stop()
{
    m_timer.stop();
}

void ReminderAlarms::check(const QDateTime &now)
{
    QStringList raised;
    for (const ReminderCalendar::Alarm &alarm : m_calendar.dueAlarms(now)) {
        if (m_raised.contains(alarm.uid))
            continue;
        notify(alarm.title, alarm.notes);
        m_raised.insert(alarm.uid);
        raised.append(alarm.uid);
        emit alarmRaised(alarm.uid);
    }
    // One acknowledge() call for the whole batch, so the file is not read and rewritten for each
    // alarm.
    if (!raised.isEmpty()) {
        try {
            m_calendar.acknowledge(raised, now);
        } catch (const ReminderStoreError &error) {
            qCWarning(lcLifeAdmin, "Could not mark reminder alarms as shown: %s", qUtf8Printable(error.description()));
        }
    }

    qint64 wait = longestWaitMilliseconds;
    // nextAlarm() looks strictly past now, since dueAlarms() covers everything up to it. An alarm
    // 90 seconds off gives 90,000 ms; one an hour off is cut to 300,000 ms and looked at again
    // then.
    if (const std::optional<QDateTime> next = m_calendar.nextAlarm(now))
        wait = std::clamp<qint64>(now.msecsTo(*next), 0, longestWaitMilliseconds);
    m_timer.start(std::chrono::milliseconds(wait));
}

void ReminderAlarms::notify(const QString &title, const QString &body)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        notificationsService, notificationsPath, notificationsService, QStringLiteral("Notify"));
    // The order and the D-Bus types follow the Notify signature, hence uint(0) and int(-1): 0
    // replaces no earlier notification, and -1 leaves the display time to the server.
    call << QStringLiteral("Tallowin") << uint(0) << QStringLiteral("tallowin") << title << body << QStringList()
         << QVariantMap{ { QStringLiteral("desktop-entry"), QStringLiteral("tallowin") },
                { QStringLiteral("category"), QStringLiteral("reminder") } }
         << int(-1);
    // Never wait for the answer on the main thread; a missing service only costs the banner.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [title](QDBusPendingCallWatcher *finished) {
        if (finished->isError()) {
            qCWarning(lcLifeAdmin, "Could not show the reminder \"%s\": %s", qUtf8Printable(title),
                qUtf8Printable(finished->error().message()));
        }
        finished->deleteLater();
    });
}
