#pragma once

// The reminders store on Linux: an iCalendar file, "reminders.ics" in the library folder,
// with one VTODO per reminder and its VALARM (the macOS build keeps them in EventKit). The
// file is read again for every change and rewritten whole and atomically, 0600, so any
// number of these objects over one path stay in step. Every text that comes from a document
// is escaped, so nothing a document says can add a property or an alarm. Main thread.

#include "HalvernCore/Platform/ReminderStore.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

class ReminderCalendar : public ReminderStore
{
public:
    static inline const QString fileName = QStringLiteral("reminders.ics");
    static inline const QString listName = QStringLiteral("Reminders"); // the file's one list

    // The file in the app's library folder.
    static ReminderCalendar &shared();

    explicit ReminderCalendar(QString filePath);

    QString filePath() const { return m_filePath; }

    // The store's side. Access means the file can be written: the app has full access
    // where it can, and is denied where it cannot (a read-only library folder).
    Authorization authorizationStatus() const override;
    QCoro::Task<bool> requestFullAccess() override;
    std::optional<QString> defaultListForNewReminders() const override;
    // Gives the new reminder's UID, a new UUID. A file that cannot be read back is moved
    // aside ("reminders.ics.unreadable-<time>") and a new one started; it is never
    // overwritten. Throws ReminderStoreError when the file cannot be read or written.
    QString save(const Reminder &reminder) override;

    // Alarms: what falls due, for the desktop notification.
    struct Alarm
    {
        QString uid; // of its reminder
        QString title;
        QString notes;
        QDateTime at;

        bool operator==(const Alarm &) const = default;
    };
    // Alarms at or before now that were not acknowledged yet, of reminders not completed,
    // oldest first. A file that is missing or cannot be read has none.
    QList<Alarm> dueAlarms(const QDateTime &now) const;
    // The earliest alarm after now, if any.
    std::optional<QDateTime> nextAlarm(const QDateTime &now) const;
    // Marks the alarms of these reminders as raised at now. Throws ReminderStoreError.
    void acknowledge(const QStringList &uids, const QDateTime &now);

private:
    bool canWrite() const;
    QList<Alarm> pendingAlarms() const;

    QString m_filePath;
};
