/*
 * Checks LifeAdmin in three stages: reminderPlan() turns a file's facts into a title and a day,
 * reminderTime() turns that day into a local morning hour, and addReminder() combines them and
 * hands the result to a store. The planning tests pass in a fixed time, while the store tests
 * mostly run on the real clock against FakeReminderStore. The settings are shared by the whole
 * process, so each test that adds reminders first holds a ReminderSettings. The last two tests
 * swap the fake for a ReminderCalendar on disk, one of them parsing the written file with libical.
 */
#include "HalvernCore/Services/Documents/LifeAdmin.h"

#include "CapturedLog.h"
#include "FakeReminderStore.h"
#include "HalvernCore/Models/AppSettings.h"
#include "HalvernCore/Models/SettingsStorage.h"
#include "HalvernCore/Platform/ReminderCalendar.h"
#include "QtPrinters.h"
#include "ScopedTimeZone.h"
#include "TestEnvironment.h"
#include "UnwritableFolder.h"

#include <QFile>

#include <libical/ical.h>

#include <gtest/gtest.h>

namespace {

// Passed to reminderPlan() as the current time, so expected dates can be written out as constants.
// Tests that go through billDueSoon() use the real clock instead.
const QDateTime now(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC);

// Noon UTC falls on the same calendar day in zones from UTC-12 up to just short of UTC+12, so the
// day expected in a title holds across them.
QDateTime noonOn(int year, int month, int day)
{
    return QDateTime(QDate(year, month, day), QTime(12, 0), Qt::UTC);
}

// The kind is plain text, so a test can also pass one that is not known, such as "spaceship". Both
// dates stay unset; a caller has to set dueDate or expiresAt to get a plan.
FileFacts factsOf(const QString &kind, std::optional<QString> sender = QStringLiteral("Acme"))
{
    FileFacts facts;
    facts.docKind = kind;
    facts.sender = std::move(sender);
    return facts;
}

// The process's settings with the reminder settings changed, for one test.
class ReminderSettings
{
public:
    // The snapshot is taken in the initialiser list, before save() replaces the settings. The
    // edited copy starts from it, so the settings not named here keep their values.
    ReminderSettings(bool remind, qint64 daysBefore)
        : m_saved(SettingsStorage::current())
    {
        AppSettings settings = m_saved;
        settings.remindForBills = remind;
        settings.remindBeforeExpiryDays = daysBefore;
        SettingsStorage::save(settings);
    }
    // Runs on an early return from a failed ASSERT too. Two of these must end in reverse order of
    // creation, or the older snapshot is overwritten by the newer one.
    ~ReminderSettings() { SettingsStorage::save(m_saved); }

private:
    AppSettings m_saved;
};

// A bill due in three days, with its path.
FileFacts billDueSoon()
{
    // Three days from the real clock keeps the bill ahead of any addReminder() call that is given
    // no time.
    FileFacts facts = factsOf("bill");
    facts.dueDate = QDateTime::currentDateTimeUtc().addDays(3);
    return facts;
}

// No test creates this file. Its last component is what the reminder's notes are expected to name.
const QString billPath = QStringLiteral("/home/someone/Documents/Filed/Bills/Acme bill.pdf");

} // namespace

TEST(LifeAdmin, titlesEachKindOfReminder)
{
    // Pins the zone so that the dates in the titles do not depend on the machine running the test.
    ScopedTimeZone zone("Europe/Berlin");
    // Each row builds its facts in a lambda called on the spot, because the dates are set after
    // factsOf() returns. Together the rows cover the wording per kind, with and without a sender,
    // and the fallback to "other" for an unknown kind.
    const struct {
        const char *name;
        FileFacts facts;
        QString title;
    } cases[] = {
        { "bill with an amount",
            [] {
                FileFacts facts = factsOf("bill");
                facts.dueDate = now.addDays(7);
                facts.amount = 1234.5;
                facts.currency = "USD";
                return facts;
            }(),
            "Pay Acme bill ($1,234.50)" },
        { "invoice without an amount", [] { FileFacts facts = factsOf("invoice"); facts.dueDate = now.addDays(1); return facts; }(),
            "Pay Acme invoice" },
        { "insurance", [] { FileFacts facts = factsOf("insurance"); facts.expiresAt = noonOn(2027, 3, 5); return facts; }(),
            "Renew Acme insurance (5 Mar 2027)" },
        { "identity without a sender",
            [] { FileFacts facts = factsOf("identity", std::nullopt); facts.expiresAt = noonOn(2030, 7, 9); return facts; }(),
            "Renew ID (9 Jul 2030)" },
        { "warranty", [] { FileFacts facts = factsOf("warranty"); facts.expiresAt = noonOn(2026, 12, 1); return facts; }(),
            "Acme warranty ends (1 Dec 2026)" },
        { "contract without a sender",
            [] { FileFacts facts = factsOf("contract", std::nullopt); facts.expiresAt = noonOn(2027, 1, 15); return facts; }(),
            "contract expires (15 Jan 2027)" },
        { "invoice without a sender",
            [] { FileFacts facts = factsOf("invoice", std::nullopt); facts.dueDate = now.addDays(1); return facts; }(),
            "Pay invoice" },
        { "statement with its name word", [] { FileFacts facts = factsOf("bankStatement"); facts.dueDate = now.addDays(1); return facts; }(),
            "Pay Acme statement" },
        { "insurance without a sender",
            [] { FileFacts facts = factsOf("insurance", std::nullopt); facts.expiresAt = noonOn(2027, 3, 5); return facts; }(),
            "Renew insurance (5 Mar 2027)" },
        { "no known kind due", [] { FileFacts facts = factsOf("spaceship", std::nullopt); facts.dueDate = now.addDays(1); return facts; }(),
            "Pay other" },
        { "no known kind expiring",
            [] { FileFacts facts = factsOf("spaceship", std::nullopt); facts.expiresAt = noonOn(2027, 1, 15); return facts; }(),
            "other expires (15 Jan 2027)" },
    };
    for (const auto &test : cases) {
        // The 30 days' notice does not show in the titles: they carry the expiry date itself, 5
        // Mar 2027 for the insurance, not the earlier day of the reminder.
        const auto plan = LifeAdmin::reminderPlan(test.facts, now, 30);
        ASSERT_TRUE(plan) << test.name;
        EXPECT_EQ(plan->title, test.title) << test.name;
    }
}

TEST(LifeAdmin, aDueDateAheadWinsOverTheExpiryAndFallsOnTheDueDay)
{
    FileFacts facts = factsOf("insurance");
    facts.dueDate = now.addDays(5);
    facts.expiresAt = now.addDays(40);

    // The due date, 6 June, is taken as it is: the 30 days' notice applies to expiries only.
    EXPECT_EQ(LifeAdmin::reminderPlan(facts, now, 30), (LifeAdmin::Plan{ "Pay Acme insurance", now.addDays(5) }));

    // A due date in the past gives way to the expiry, 40 days after 1 June, which is 11 July.
    facts.dueDate = now.addDays(-1);
    EXPECT_EQ(LifeAdmin::reminderPlan(facts, now, 30)->title, "Renew Acme insurance (11 Jul 2026)");

    // A due date equal to now no longer counts as ahead, so the expiry still decides.
    facts.dueDate = now;
    EXPECT_TRUE(LifeAdmin::reminderPlan(facts, now, 30)->title.startsWith("Renew "));

    // The same limit holds for the expiry. With neither date later than now there is no plan, just
    // as for the facts below that have no date at all.
    facts.expiresAt = now;
    EXPECT_EQ(LifeAdmin::reminderPlan(facts, now, 30), std::nullopt);
    EXPECT_EQ(LifeAdmin::reminderPlan(factsOf("bill"), now, 30), std::nullopt);
}

TEST(LifeAdmin, anExpiryReminderComesItsNoticeBeforeButNeverBeforeTomorrow)
{
    // The expected day is the later of expiry minus notice and now plus one day. Ten days ahead
    // with 30 days' notice gives -20, so tomorrow wins; 60 minus 30 gives day 30; 31 minus 30
    // gives day 1, where both agree. For an expiry two hours away, tomorrow is already after it.
    const struct {
        const char *name;
        qint64 expiresInSeconds;
        qint64 daysBefore;
        QDateTime due;
    } cases[] = {
        { "10 days ahead, 30 days' notice", 10 * 86'400, 30, now.addDays(1) },
        { "60 days ahead, 30 days' notice", 60 * 86'400, 30, now.addDays(30) },
        { "no notice", 60 * 86'400, 0, now.addDays(60) },
        { "no notice, less than a day ahead", 2 * 3'600, 0, now.addDays(1) },
        { "exactly the notice plus a day", 31 * 86'400, 30, now.addDays(1) },
    };
    for (const auto &test : cases) {
        FileFacts facts = factsOf("warranty");
        facts.expiresAt = now.addSecs(test.expiresInSeconds);
        EXPECT_EQ(LifeAdmin::reminderPlan(facts, now, test.daysBefore)->due, test.due) << test.name;
    }
}

TEST(LifeAdmin, aReminderFallsAtNineInTheMorningLocalTime)
{
    {
        ScopedTimeZone zone("Europe/Berlin");
        // The clocks go forward that night: 09:00 is 07:00 UTC, the day before 08:00 UTC.
        EXPECT_EQ(LifeAdmin::reminderTime(noonOn(2026, 3, 29)), QDateTime(QDate(2026, 3, 29), QTime(7, 0), Qt::UTC));
        // Berlin is still on winter time, UTC+1, on this day and moves to UTC+2 in the night that
        // follows.
        EXPECT_EQ(LifeAdmin::reminderTime(noonOn(2026, 3, 28)), QDateTime(QDate(2026, 3, 28), QTime(8, 0), Qt::UTC));
        // The local day decides, not the UTC one.
        EXPECT_EQ(LifeAdmin::reminderTime(QDateTime(QDate(2026, 7, 1), QTime(23, 30), Qt::UTC)),
            QDateTime(QDate(2026, 7, 2), QTime(7, 0), Qt::UTC));
    }
    {
        // A made-up zone whose clocks jump from 09:00 to 10:00 on the last Sunday of March.
        ScopedTimeZone zone("XST-8XDT,M3.5.0/9,M10.5.0/3");
        // This is 04:00 UTC, 13:00 in the made-up zone after its jump, so the local date is still
        // 29 March.
        const QDateTime reminder = LifeAdmin::reminderTime(noonOn(2026, 3, 29).addSecs(-8 * 3600));
        EXPECT_EQ(reminder.toLocalTime().date(), QDate(2026, 3, 29));
        // 09:00 does not exist on that day, so the reminder lands on 10:00, the first time after
        // the gap.
        EXPECT_EQ(reminder.toLocalTime().time(), QTime(10, 0));
    }
}

TEST(LifeAdmin, addsNoReminderWhereNoneIsWantedAndAsksNothing)
{
    FakeReminderStore store;
    LifeAdmin lifeAdmin(store);
    FileFacts reminded = billDueSoon();
    reminded.reminderID = QStringLiteral("earlier");
    {
        // The inner block restores the settings before the next ReminderSettings takes its
        // snapshot.
        ReminderSettings settings(false, 30);
        EXPECT_EQ(runTask(lifeAdmin.addReminder(billDueSoon(), billPath)), std::nullopt);
    }
    ReminderSettings settings(true, 30);

    // With reminders switched on, two reasons are left to add none: the facts already hold a
    // reminder's identifier, or they have no date.
    EXPECT_EQ(runTask(lifeAdmin.addReminder(reminded, billPath)), std::nullopt);
    EXPECT_EQ(runTask(lifeAdmin.addReminder(factsOf("bill"), billPath)), std::nullopt);
    EXPECT_TRUE(store.untouched());
}

TEST(LifeAdmin, addsTheReminderToTheStoreAtNineOnTheDueDay)
{
    ReminderSettings settings(true, 30);
    FakeReminderStore store;
    LifeAdmin lifeAdmin(store);
    FileFacts facts = billDueSoon();

    const auto id = runTask(lifeAdmin.addReminder(facts, billPath));

    EXPECT_EQ(id, "reminder-1");
    ASSERT_EQ(store.saved.size(), 1);
    const Reminder &reminder = store.saved.front();
    EXPECT_EQ(reminder.title, "Pay Acme bill");
    EXPECT_EQ(reminder.url, QUrl::fromLocalFile(billPath));
    EXPECT_EQ(reminder.notes, "Opened from Acme bill.pdf");
    // The day is compared in local time because the hour is local too; in UTC the two could fall
    // on different dates.
    EXPECT_EQ(reminder.due.toLocalTime().date(), facts.dueDate->toLocalTime().date());
    EXPECT_EQ(reminder.due.toLocalTime().time(), QTime(9, 0));
    EXPECT_EQ(reminder.alarm, reminder.due);
}

TEST(LifeAdmin, judgesWhatIsDueFromTheTimeItIsGiven)
{
    ReminderSettings settings(true, 30);
    FileFacts facts = factsOf("bill");
    // Both rows lie far from the real clock. If addReminder() read that clock instead of its
    // argument, the second row would still see the bill as ahead and add a reminder.
    facts.dueDate = noonOn(2040, 5, 10);
    const struct {
        const char *name;
        QDateTime now;
        bool reminded;
    } cases[] = {
        { "before the due date", noonOn(2040, 5, 1), true },
        { "after it", noonOn(2040, 6, 1), false },
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        FakeReminderStore store;
        LifeAdmin lifeAdmin(store);

        const std::optional<QString> id = runTask(lifeAdmin.addReminder(facts, billPath, test.now));

        EXPECT_EQ(id.has_value(), test.reminded);
        EXPECT_EQ(store.saved.size(), test.reminded ? 1 : 0);
    }
}

TEST(LifeAdmin, anExpirySoonIsRemindedTomorrowAtNine)
{
    ReminderSettings settings(true, 30);
    FakeReminderStore store;
    LifeAdmin lifeAdmin(store);
    FileFacts facts = factsOf("warranty");
    // Ten days is less than the 30 days' notice, so the reminder is held to tomorrow rather than
    // put in the past.
    facts.expiresAt = QDateTime::currentDateTimeUtc().addDays(10);

    runTask(lifeAdmin.addReminder(facts, billPath));

    ASSERT_EQ(store.saved.size(), 1);
    EXPECT_EQ(store.saved.front().due.toLocalTime().date(), QDateTime::currentDateTime().addDays(1).date());
    EXPECT_EQ(store.saved.front().due.toLocalTime().time(), QTime(9, 0));
}

TEST(LifeAdmin, asksForAccessOnceAndReadsTheStatusAfterwards)
{
    ReminderSettings settings(true, 30);
    FakeReminderStore store;
    // Nothing has been decided yet and the request will be refused, so the first call has to ask
    // and the second must not ask again.
    store.status = ReminderStore::Authorization::notDetermined;
    store.grantsWhenAsked = false;
    LifeAdmin lifeAdmin(store);

    EXPECT_EQ(runTask(lifeAdmin.addReminder(billDueSoon(), billPath)), std::nullopt);
    EXPECT_EQ(runTask(lifeAdmin.addReminder(billDueSoon(), billPath)), std::nullopt);
    EXPECT_EQ(store.accessRequests, 1);

    // The person grants access later in the desktop's settings.
    store.status = ReminderStore::Authorization::fullAccess;
    // The same LifeAdmin now succeeds without another request: having asked once stops further
    // questions, not a fresh look at the status.
    EXPECT_EQ(runTask(lifeAdmin.addReminder(billDueSoon(), billPath)), "reminder-1");
    EXPECT_EQ(store.accessRequests, 1);
}

TEST(LifeAdmin, addsNothingWithoutADefaultList)
{
    ReminderSettings settings(true, 30);
    FakeReminderStore store;
    store.hasDefaultList = false;
    LifeAdmin lifeAdmin(store);

    // Access alone is not enough: without a default list the call gives no identifier and leaves
    // the store empty.
    EXPECT_EQ(runTask(lifeAdmin.addReminder(billDueSoon(), billPath)), std::nullopt);
    EXPECT_TRUE(store.saved.isEmpty());
}

TEST(LifeAdmin, aFailedSaveIsLoggedAndGivesNoIdentifier)
{
    ReminderSettings settings(true, 30);
    FakeReminderStore store;
    store.failingSaves = true;
    LifeAdmin lifeAdmin(store);
    CapturedLog log;

    // The caller gets the same empty result as when no reminder was wanted; the log line is what
    // tells the two apart.
    EXPECT_EQ(runTask(lifeAdmin.addReminder(billDueSoon(), billPath)), std::nullopt);

    EXPECT_EQ(log.matching("Could not save reminder: The disk is full."),
        QStringList{ "com.halvern.app.LifeAdmin: Could not save reminder: The disk is full." });
}

TEST(LifeAdmin, remindersAreBlockedOnlyWhenRefusedOrForbidden)
{
    using Authorization = ReminderStore::Authorization;
    // An undecided status does not block, since access can still be asked for, and write-only
    // access is enough to add a reminder.
    const struct {
        Authorization status;
        bool blocked;
    } cases[] = {
        { Authorization::notDetermined, false },
        { Authorization::restricted, true },
        { Authorization::denied, true },
        { Authorization::fullAccess, false },
        { Authorization::writeOnly, false },
    };
    for (const auto &test : cases) {
        FakeReminderStore store;
        store.status = test.status;
        EXPECT_EQ(LifeAdmin(store).remindersBlocked(), test.blocked) << int(test.status);
    }
}

TEST(LifeAdmin, writesTheReminderFileWithOneAlarmWhateverTheSenderHolds)
{
    ReminderSettings settings(true, 30);
    TestFolder folder;
    ReminderCalendar calendar(folder.filePath("Tallowin/reminders.ics"));
    LifeAdmin lifeAdmin(calendar);
    FileFacts facts = billDueSoon();
    // Commas, semicolons and line breaks have a meaning in iCalendar text. Written unescaped,
    // these lines would open a second alarm inside the task.
    facts.sender = QStringLiteral("Acme, Inc; Ltd\r\nBEGIN:VALARM\r\nTRIGGER:-PT5M");

    const auto id = runTask(lifeAdmin.addReminder(facts, billPath));

    ASSERT_TRUE(id);
    QFile file(calendar.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    icalcomponent *root = icalparser_parse_string(text.constData());
    ASSERT_TRUE(root);
    icalcomponent *todo = icalcomponent_get_first_component(root, ICAL_VTODO_COMPONENT);
    ASSERT_TRUE(todo);
    // The identifier given back is the UID of the written task, which ties the two together.
    EXPECT_EQ(QString::fromUtf8(icalcomponent_get_uid(todo)), *id);
    // After parsing, the sender's text is back inside the summary as plain content, with each CR
    // LF pair reduced to a single line feed.
    EXPECT_EQ(QString::fromUtf8(icalcomponent_get_summary(todo)), "Pay Acme, Inc; Ltd\nBEGIN:VALARM\nTRIGGER:-PT5M bill");
    EXPECT_EQ(icalcomponent_count_components(todo, ICAL_VALARM_COMPONENT), 1);
    // Counts real content lines in the raw bytes, independently of the parser: the sender's
    // BEGIN:VALARM must not stand on a line of its own.
    EXPECT_EQ(text.count("\r\nBEGIN:VALARM\r\n"), 1);
    EXPECT_EQ(icalcomponent_count_errors(root), 0);
    icalcomponent_free(root);
    EXPECT_FALSE(lifeAdmin.remindersBlocked());
}

TEST(LifeAdmin, aLibraryFolderNoFileCanBeWrittenInBlocksReminders)
{
    TestFolder folder;
    ReminderCalendar calendar(unwritableFolder(folder) + QStringLiteral("/reminders.ics"));

    // Blocking shows without any attempt to save: the state of the folder alone decides, in
    // contrast to the writable calendar of the test before.
    EXPECT_TRUE(LifeAdmin(calendar).remindersBlocked());
}
