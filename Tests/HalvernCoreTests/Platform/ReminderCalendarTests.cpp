/*
 * Saves reminders through ReminderCalendar and reads the file back with libical, so that a mistake
 * shared by the writer and its own reader can't hide. The tests cover time zones, escaping, line
 * length, file mode, damaged files, folders that refuse writing, and the life of an alarm from due
 * to acknowledged. Each test has a temporary folder of its own, and the calendar file carries the
 * state between saves and between calendar objects.
 */
#include "HalvernCore/Platform/ReminderCalendar.h"

#include "QtPrinters.h"
#include "ScopedTimeZone.h"
#include "TestEnvironment.h"
#include "UnwritableFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>
#include <QUuid>

#include <libical/ical.h>

#include <gtest/gtest.h>

#include <memory>
#include <sys/stat.h>

namespace {

// Reads a file back through libical, an iCalendar reader of its own.
struct ParsedCalendar
{
    explicit ParsedCalendar(const QString &path)
    {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            text = file.readAll();
        root.reset(icalparser_parse_string(text.constData()));
    }

    // The pointers belong to root and are valid as long as this object lives. libical keeps the
    // position of the walk inside the component, so two walks over the same root must not be
    // nested.
    QList<icalcomponent *> todos() const
    {
        QList<icalcomponent *> found;
        if (!root)
            return found;
        for (icalcomponent *todo = icalcomponent_get_first_component(root.get(), ICAL_VTODO_COMPONENT); todo;
             todo = icalcomponent_get_next_component(root.get(), ICAL_VTODO_COMPONENT))
            found.append(todo);
        return found;
    }

    struct Free
    {
        void operator()(icalcomponent *component) const { icalcomponent_free(component); }
    };
    QByteArray text;
    std::unique_ptr<icalcomponent, Free> root;
};

QString summary(icalcomponent *todo)
{
    return QString::fromUtf8(icalcomponent_get_summary(todo));
}

// Uses the zone that the time itself carries, so 09:00 in Berlin on a July day becomes 07:00 UTC.
QDateTime utcOf(icaltimetype time)
{
    return QDateTime::fromSecsSinceEpoch(icaltime_as_timet_with_zone(time, time.zone), Qt::UTC);
}

// The same moment serves as due time and as alarm, and the note is built from the file name, which
// is where "Opened from Acme bill.pdf" in the tests below comes from.
Reminder reminderAt(const QDateTime &due, const QString &title = QStringLiteral("Pay Acme bill"),
    const QString &path = QStringLiteral("/home/someone/Documents/Filed/Acme bill.pdf"))
{
    return Reminder{ title, QUrl::fromLocalFile(path), QStringLiteral("Opened from ") + QFileInfo(path).fileName(), due, due };
}

} // namespace

TEST(ReminderCalendar, writesAReminderAnotherReaderTakesWhole)
{
    // Has to come before the local times are made, because Qt::LocalTime is worked out with the
    // zone in force.
    ScopedTimeZone zone("Europe/Berlin");
    TestFolder folder;
    // The folder Tallowin does not exist yet, so saving has to create it.
    ReminderCalendar calendar(folder.filePath("Tallowin/reminders.ics"));
    const QDateTime due(QDate(2026, 7, 1), QTime(9, 0), Qt::LocalTime);

    const QString id = calendar.save(reminderAt(due));

    ParsedCalendar parsed(calendar.filePath());
    ASSERT_TRUE(parsed.root);
    // libical goes on after bad lines and records the errors inside the tree, so a root that is
    // not null does not yet prove a well-formed file.
    EXPECT_EQ(icalcomponent_count_errors(parsed.root.get()), 0) << parsed.text.toStdString();
    const QList<icalcomponent *> todos = parsed.todos();
    ASSERT_EQ(todos.size(), 1);
    icalcomponent *todo = todos.front();
    EXPECT_EQ(QString::fromUtf8(icalcomponent_get_uid(todo)), id);
    EXPECT_FALSE(QUuid::fromString(id).isNull());
    EXPECT_EQ(summary(todo), "Pay Acme bill");
    EXPECT_EQ(QString::fromUtf8(icalcomponent_get_description(todo)), "Opened from Acme bill.pdf");
    icalproperty *url = icalcomponent_get_first_property(todo, ICAL_URL_PROPERTY);
    ASSERT_TRUE(url);
    EXPECT_EQ(QString::fromUtf8(icalproperty_get_url(url)), "file:///home/someone/Documents/Filed/Acme%20bill.pdf");
    icalproperty *dueProperty = icalcomponent_get_first_property(todo, ICAL_DUE_PROPERTY);
    ASSERT_TRUE(dueProperty);
    EXPECT_STREQ(icalproperty_get_parameter_as_string(dueProperty, "TZID"), "Europe/Berlin");
    EXPECT_EQ(utcOf(icalcomponent_get_due(todo)), QDateTime(QDate(2026, 7, 1), QTime(7, 0), Qt::UTC));
    ASSERT_EQ(icalcomponent_count_components(todo, ICAL_VALARM_COMPONENT), 1);
    icalcomponent *alarm = icalcomponent_get_first_component(todo, ICAL_VALARM_COMPONENT);
    const icaltriggertype trigger = icalproperty_get_trigger(icalcomponent_get_first_property(alarm, ICAL_TRIGGER_PROPERTY));
    EXPECT_EQ(utcOf(trigger.time), due.toUTC());
    struct stat status = {};
    ASSERT_EQ(stat(QFile::encodeName(calendar.filePath()).constData(), &status), 0);
    // The mask drops the bits for the file type; what is left must be reading and writing for the
    // owner and nothing for anyone else.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST(ReminderCalendar, aDaylightSavingDayKeepsItsLocalTimeInTheFile)
{
    ScopedTimeZone zone("Europe/Berlin");
    TestFolder folder;
    ReminderCalendar calendar(folder.filePath("reminders.ics"));
    // Clocks go forward at 02:00 that night; in winter 09:00 is 08:00 UTC, in summer 07:00.
    calendar.save(reminderAt(QDateTime(QDate(2026, 3, 29), QTime(9, 0), Qt::LocalTime), "Summer"));
    calendar.save(reminderAt(QDateTime(QDate(2026, 3, 28), QTime(9, 0), Qt::LocalTime), "Winter"));

    ParsedCalendar parsed(calendar.filePath());
    const QList<icalcomponent *> todos = parsed.todos();
    ASSERT_EQ(todos.size(), 2);
    EXPECT_EQ(utcOf(icalcomponent_get_due(todos[0])), QDateTime(QDate(2026, 3, 29), QTime(7, 0), Qt::UTC));
    EXPECT_EQ(utcOf(icalcomponent_get_due(todos[1])), QDateTime(QDate(2026, 3, 28), QTime(8, 0), Qt::UTC));
    EXPECT_TRUE(parsed.text.contains("DUE;TZID=Europe/Berlin:20260329T090000\r\n"));
}

TEST(ReminderCalendar, textsFromDocumentsComeBackIntactAndAddNothing)
{
    TestFolder folder;
    ReminderCalendar calendar(folder.filePath("reminders.ics"));
    const QString hostile = QStringLiteral("Acme\r\nBEGIN:VALARM\r\nTRIGGER:-PT1M\r\nEND:VALARM");
    // Comma, semicolon, backslash and line break each need escaping in iCalendar text. The last
    // title has to be folded over several lines: its 40 euro signs alone take 120 bytes in UTF-8,
    // and a fold must not damage a character.
    const QStringList titles{
        QStringLiteral("Pay Acme, Inc; Ltd bill"),
        QStringLiteral("Pay Acme\nsecond line bill"),
        QStringLiteral("Pay back\\slash bill"),
        QStringLiteral("Pay ") + hostile,
        QStringLiteral("Pay Überweisungsträger und Gebührenbescheid der Stadtwerke München GmbH ") + QString(40, u'€'),
    };
    const QString path = QStringLiteral("/tmp/a;b,c\nd/Bill 100%.pdf");
    for (const QString &title : titles)
        calendar.save(reminderAt(QDateTime::currentDateTime().addDays(3), title, path));

    ParsedCalendar parsed(calendar.filePath());
    ASSERT_TRUE(parsed.root);
    EXPECT_EQ(icalcomponent_count_errors(parsed.root.get()), 0);
    const QList<icalcomponent *> todos = parsed.todos();
    ASSERT_EQ(todos.size(), titles.size());
    QString expectedHostile = QStringLiteral("Pay ") + hostile;
    // iCalendar text has a single escape for a line break, so CR LF comes back as a plain LF.
    expectedHostile.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QStringList expected{ titles[0], titles[1], titles[2], expectedHostile, titles[4] };
    for (qsizetype index = 0; index < todos.size(); ++index) {
        EXPECT_EQ(summary(todos[index]), expected[index]);
        EXPECT_EQ(icalcomponent_count_components(todos[index], ICAL_VALARM_COMPONENT), 1);
        const QUrl url(QString::fromUtf8(icalproperty_get_url(icalcomponent_get_first_property(todos[index], ICAL_URL_PROPERTY))));
        EXPECT_EQ(url.toLocalFile(), path);
    }
    for (const QByteArray &line : parsed.text.split('\n'))
        EXPECT_LE(line.size(), 76) << line.toStdString(); // 75 octets and the CR
    // Counts alarms that really start a line: one for each title, and none from the hostile one.
    EXPECT_EQ(parsed.text.count("\r\nBEGIN:VALARM\r\n"), titles.size());
}

TEST(ReminderCalendar, addsToTheRemindersAlreadyThere)
{
    TestFolder folder;
    ReminderCalendar first(folder.filePath("reminders.ics"));
    ReminderCalendar second(folder.filePath("reminders.ics"));

    const QString one = first.save(reminderAt(QDateTime::currentDateTime().addDays(1), "One"));
    // The second object was made before the first one saved, so it has to read the file again when
    // saving, or "One" would be lost.
    const QString two = second.save(reminderAt(QDateTime::currentDateTime().addDays(2), "Two"));

    ParsedCalendar parsed(first.filePath());
    const QList<icalcomponent *> todos = parsed.todos();
    ASSERT_EQ(todos.size(), 2);
    EXPECT_EQ(QString::fromUtf8(icalcomponent_get_uid(todos[0])), one);
    EXPECT_EQ(QString::fromUtf8(icalcomponent_get_uid(todos[1])), two);
    EXPECT_NE(one, two);
}

TEST(ReminderCalendar, movesAFileItCannotReadBackAsideAndStartsANewOne)
{
    TestFolder folder;
    const QByteArray garbage = "BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\nSUMMARY:never closed\r\n";
    const QString path = folder.write("reminders.ics", garbage);
    ReminderCalendar calendar(path);

    calendar.save(reminderAt(QDateTime::currentDateTime().addDays(1), "New"));

    const QStringList aside = QDir(folder.path()).entryList({ "reminders.ics.unreadable-*" }, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    QFile kept(folder.filePath(aside.front()));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The old content must survive byte for byte under its new name, while the new file holds just
    // the new reminder.
    EXPECT_EQ(kept.readAll(), garbage);
    ParsedCalendar parsed(path);
    const QList<icalcomponent *> todos = parsed.todos();
    ASSERT_EQ(todos.size(), 1);
    EXPECT_EQ(summary(todos.front()), "New");
}

TEST(ReminderCalendar, aFolderNoFileCanBeWrittenInDeniesAccess)
{
    TestFolder folder;
    ReminderCalendar blocked(unwritableFolder(folder) + QStringLiteral("/reminders.ics"));
    ReminderCalendar open(folder.filePath("Tallowin/reminders.ics"));

    EXPECT_EQ(blocked.authorizationStatus(), ReminderStore::Authorization::denied);
    EXPECT_FALSE(runTask(blocked.requestFullAccess()));
    EXPECT_THROW(blocked.save(reminderAt(QDateTime::currentDateTime().addDays(1))), ReminderStoreError);
    EXPECT_EQ(open.authorizationStatus(), ReminderStore::Authorization::fullAccess);
    EXPECT_TRUE(runTask(open.requestFullAccess()));
    // Asking for the status or for access must leave no trace: the folder is still missing,
    // although access to it was granted.
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("Tallowin")));
}

TEST(ReminderCalendar, givesEachAlarmOnceItFallsDueUntilItIsAcknowledged)
{
    TestFolder folder;
    ReminderCalendar calendar(folder.filePath("reminders.ics"));
    const QDateTime early = QDateTime(QDate(2030, 5, 1), QTime(9, 0), Qt::UTC);
    const QDateTime late = early.addDays(2);
    // The later alarm is saved first, so the order in the file is the reverse of the order in time
    // and nextAlarm can't simply take the first entry.
    const QString lateId = calendar.save(reminderAt(late, "Late"));
    const QString earlyId = calendar.save(reminderAt(early, "Early"));

    EXPECT_TRUE(calendar.dueAlarms(early.addSecs(-1)).isEmpty());
    EXPECT_EQ(calendar.nextAlarm(early.addSecs(-1)), early);
    // An alarm counts as due at its exact time, not just after it.
    const QList<ReminderCalendar::Alarm> due = calendar.dueAlarms(early);
    ASSERT_EQ(due.size(), 1);
    EXPECT_EQ(due.front(), (ReminderCalendar::Alarm{ earlyId, "Early", "Opened from Acme bill.pdf", early }));
    // The early alarm is still unacknowledged and comes up again beside the late one.
    EXPECT_EQ(calendar.dueAlarms(late).size(), 2);

    calendar.acknowledge({ earlyId }, early);

    EXPECT_TRUE(calendar.dueAlarms(early.addSecs(60)).isEmpty());
    ASSERT_EQ(calendar.dueAlarms(late).size(), 1);
    EXPECT_EQ(calendar.dueAlarms(late).front().uid, lateId);
    EXPECT_EQ(calendar.nextAlarm(early), late);
    // Acknowledging rewrites the file, which must still parse without errors. The temporary
    // ParsedCalendar lives to the end of the full expression, so the pointer is valid during the
    // count.
    EXPECT_EQ(icalcomponent_count_errors(ParsedCalendar(calendar.filePath()).root.get()), 0);
}
