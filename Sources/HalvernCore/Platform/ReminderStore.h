#pragma once

// Where the person's reminders are kept. ReminderStore is the interface the reminders
// service asks: access, the default list, and saving one reminder with its alarm. On Linux
// the store is ReminderCalendar, an iCalendar file in the library folder (the macOS build
// would use EventKit's store). Calls are made on the main thread.

#include "HalvernCore/Support/Errors.h"

#include <QCoro/QCoroTask>

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <optional>

// A reminder could not be saved; nothing was added to the store.
class ReminderStoreError : public HalvernError
{
public:
    using HalvernError::HalvernError;
};

// One reminder as it is handed to the store.
struct Reminder
{
    QString title;
    QUrl url; // the document's file
    QString notes;
    QDateTime due; // local time, whole minutes
    QDateTime alarm; // the absolute time of its one alarm

    bool operator==(const Reminder &) const = default;
};

class ReminderStore
{
public:
    // Whether the app may write reminders; the cases of the platform's answer.
    enum class Authorization {
        notDetermined, // the person was never asked
        restricted, // a policy forbids it
        denied, // the person refused
        fullAccess,
        writeOnly, // may add reminders but not read them
    };

    virtual ~ReminderStore() = default;

    virtual Authorization authorizationStatus() const = 0;
    // Asks for full access (the platform may ask the person) and gives the answer.
    virtual QCoro::Task<bool> requestFullAccess() = 0;
    // The list new reminders go to; none when the person has none.
    virtual std::optional<QString> defaultListForNewReminders() const = 0;
    // Adds the reminder to the default list and gives its identifier. Throws
    // ReminderStoreError with the store's reason when it cannot be saved.
    virtual QString save(const Reminder &reminder) = 0;
};
