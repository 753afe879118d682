#include "HalvernCore/Platform/ReminderAlarms.h"

#include "HalvernCore/Platform/ReminderCalendar.h"
#include "PrivateSessionBus.h"
#include "QtPrinters.h"
#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

// Set in the child process that runs inside its own session bus.
constexpr const char *privateBusVariable = "TALLOWIN_PRIVATE_NOTIFICATION_BUS";

// Stands in for the desktop's notification service and keeps what it was asked to show.
class TestNotificationService : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    QStringList shown; // "summary | body"

public slots:
    // Qt matches an incoming D-Bus call to a slot by name and argument types, so the unused
    // parameters must stay. The count after appending serves as the id: 1 for the first
    // notification, since 0 is no valid id.
    uint Notify(const QString &, uint, const QString &, const QString &summary, const QString &body,
        const QStringList &, const QVariantMap &, int)
    {
        shown.append(summary + QStringLiteral(" | ") + body);
        return uint(shown.size());
    }
};

// The service lives in this same process and gets its calls through the event loop, so a plain
// sleep would never let them arrive. It gives up after ten seconds and returns the condition's
// last state.
bool waitFor(const std::function<bool()> &condition)
{
    QElapsedTimer waited;
    waited.start();
    while (!condition() && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return condition();
}

Reminder reminderAt(const QDateTime &alarm, const QString &title)
{
    return Reminder{ title, QUrl::fromLocalFile("/home/someone/bill.pdf"), QStringLiteral("Opened from bill.pdf"),
        alarm, alarm };
}

void notifyInsideThePrivateSession()
{
    // The service answers on a connection of its own, as another program would.
    QDBusConnection serviceBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "test-notifications");
    TestNotificationService service;
    // The object is registered before the name, because callers may send as soon as the name has
    // an owner.
    ASSERT_TRUE(serviceBus.registerObject("/org/freedesktop/Notifications", &service, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(serviceBus.registerService("org.freedesktop.Notifications"));

    TestFolder folder;
    ReminderCalendar calendar(folder.filePath("reminders.ics"));
    const QDateTime alarm(QDate(2031, 2, 3), QTime(8, 0), Qt::UTC);
    calendar.save(reminderAt(alarm, "Pay Acme bill"));
    calendar.save(reminderAt(alarm.addDays(1), "Renew ID (9 Jul 2031)"));
    ReminderAlarms alarms(calendar, QDBusConnection::sessionBus());
    QSignalSpy raised(&alarms, &ReminderAlarms::alarmRaised);

    // One second early raises nothing, the exact time raises the alarm, and thirty seconds later
    // it must not be raised again.
    alarms.check(alarm.addSecs(-1));
    alarms.check(alarm);
    alarms.check(alarm.addSecs(30));

    ASSERT_TRUE(waitFor([&] { return !service.shown.isEmpty(); }));
    // One more turn of the event loop gives a wrong second notification a chance to arrive before
    // the list is compared.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
    EXPECT_EQ(service.shown, QStringList{ "Pay Acme bill | Opened from bill.pdf" });
    EXPECT_EQ(raised.count(), 1);

    // A later run of the app does not show it again, and shows the next one when it is due.
    ReminderAlarms nextRun(calendar, QDBusConnection::sessionBus());
    // Both alarms lie in the past by now, so a total of two shows that the first was remembered in
    // the calendar and not in the earlier ReminderAlarms.
    nextRun.check(alarm.addDays(2));
    ASSERT_TRUE(waitFor([&] { return service.shown.size() == 2; }));
    EXPECT_EQ(service.shown.back(), "Renew ID (9 Jul 2031) | Opened from bill.pdf");
    serviceBus.unregisterService("org.freedesktop.Notifications");
}

} // namespace

TEST(ReminderAlarms, showsADueAlarmOnceThroughTheDesktopNotificationService)
{
    if (qEnvironmentVariableIsSet(privateBusVariable)) {
        notifyInsideThePrivateSession();
        return;
    }
    // The string repeats this test's suite and name, so renaming the test means changing it here
    // too.
    rerunUnderPrivateSessionBus(privateBusVariable, QStringLiteral("ReminderAlarms.showsADueAlarmOnceThroughTheDesktopNotificationService"));
}

TEST(ReminderAlarms, anAlarmWithoutANotificationServiceIsStillMarkedShown)
{
    if (qEnvironmentVariableIsSet(privateBusVariable))
        GTEST_SKIP() << "runs outside the private session only";
    TestFolder folder;
    ReminderCalendar calendar(folder.filePath("reminders.ics"));
    const QDateTime alarm(QDate(2031, 2, 3), QTime(8, 0), Qt::UTC);
    calendar.save(reminderAt(alarm, "Pay Acme bill"));
    // No socket exists at that path, so this connection is never established and no notification
    // can be sent through it.
    ReminderAlarms alarms(calendar, QDBusConnection::connectToBus("unix:path=" + folder.filePath("no-bus"), "no-bus"));

    alarms.check(alarm);

    EXPECT_TRUE(calendar.dueAlarms(alarm.addSecs(1)).isEmpty());
}

#include "ReminderAlarmsTests.moc"
