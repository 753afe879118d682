#pragma once

// Raises the reminders file's alarms while the app runs: a desktop notification
// (org.freedesktop.Notifications on the session bus) for each alarm that falls due, then
// the alarm is marked as raised in the file, so it is shown once. An alarm that fell due
// while the app was not running is shown at the next check. Lives on the main thread.

#include <QDBusConnection>
#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

class ReminderCalendar;

class ReminderAlarms : public QObject
{
    Q_OBJECT

public:
    // The app's alarms over the app's reminders file and the session bus.
    static ReminderAlarms &shared();

    ReminderAlarms(ReminderCalendar &calendar, const QDBusConnection &bus, QObject *parent = nullptr);

    // Checks now and then whenever an alarm falls due (and at least every few minutes, so
    // reminders added since and a changed clock are seen).
    void start();
    void stop();

    // Raises every alarm due at now that was not raised yet, and sets the timer for the
    // next one. The clock is an argument so tests can stand at an alarm's time.
    void check(const QDateTime &now);

signals:
    void alarmRaised(const QString &uid);

private:
    void notify(const QString &title, const QString &body);

    ReminderCalendar &m_calendar;
    QDBusConnection m_bus;
    QTimer m_timer;
    QSet<QString> m_raised; // shown in this run, whether or not the file took the mark
};
