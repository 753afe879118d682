#pragma once

// The person's paperwork beyond filing: one reminder per document in the reminders store
// (pay what falls due, renew what expires) and the spending export. The app's instance
// lives on the main thread; the plan and the export are pure and may run anywhere.

#include "HalvernCore/Database/FactsRow.h"
#include "HalvernCore/Database/FileFacts.h"

#include <QCoro/QCoroTask>

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

class ReminderStore;

class LifeAdmin
{
public:
    // What a document should be reminded of, and when.
    struct Plan
    {
        QString title;
        QDateTime due;

        bool operator==(const Plan &) const = default;
    };

    // The app's instance over the reminders file in the library folder.
    static LifeAdmin &shared();

    explicit LifeAdmin(ReminderStore &store);
    LifeAdmin(const LifeAdmin &) = delete;
    LifeAdmin &operator=(const LifeAdmin &) = delete;

    // Reminders
    // Adds the document's one reminder and gives its identifier; none when the setting is
    // off, the facts already have a reminder, nothing is due, access is refused, there is
    // no list, or the save fails (logged). filePath is where the document lies now; what is
    // due is judged from now, the caller's clock.
    QCoro::Task<std::optional<QString>> addReminder(
        FileFacts facts, QString filePath, QDateTime now = QDateTime::currentDateTimeUtc());
    // A payment for a due date after now, else a renewal or expiry note for an expiry date
    // after now; none otherwise.
    static std::optional<Plan> reminderPlan(const FileFacts &facts, const QDateTime &now, qint64 daysBefore);
    // The moment a reminder falls on: 09:00 local on the day of due (or the next time that
    // exists on a day a clock change skips 09:00).
    static QDateTime reminderTime(const QDateTime &due);
    // The app may not write reminders: the store refused or forbids it.
    bool remindersBlocked() const;

    // Spending export
    // The receipts, invoices and bills of rows as comma-separated text, oldest first,
    // between the bounds (both inclusive). Every field is guarded, so no document's text can
    // start a formula or break a row.
    static QString spendingCSV(const QList<FactsRow> &rows, const std::optional<QDateTime> &since,
        const std::optional<QDateTime> &until);

private:
    QCoro::Task<bool> ensureAccess();

    ReminderStore &m_store;
    bool m_accessAsked = false; // the one request of this process was made
    bool m_hasAccess = false;
};
