#pragma once

#include "HalvernCore/Platform/ReminderStore.h"

#include <QList>
#include <QStringList>

// A reminders store in memory, scripted by its answers: the access status, what the
// person answers when asked, whether there is a default list, and saves that fail.
class FakeReminderStore : public ReminderStore
{
public:
    Authorization status = Authorization::fullAccess;
    // What the person answers when asked; the status becomes the answer.
    bool grantsWhenAsked = true;
    bool hasDefaultList = true;
    bool failingSaves = false;

    int accessRequests = 0;
    mutable int statusReads = 0;
    QList<Reminder> saved;

    Authorization authorizationStatus() const override
    {
        ++statusReads;
        return status;
    }

    QCoro::Task<bool> requestFullAccess() override
    {
        ++accessRequests;
        if (status == Authorization::notDetermined)
            status = grantsWhenAsked ? Authorization::fullAccess : Authorization::denied;
        co_return status == Authorization::fullAccess;
    }

    std::optional<QString> defaultListForNewReminders() const override
    {
        return hasDefaultList ? std::optional<QString>(QStringLiteral("Reminders")) : std::nullopt;
    }

    QString save(const Reminder &reminder) override
    {
        if (failingSaves)
            throw ReminderStoreError(QStringLiteral("The disk is full."));
        saved.append(reminder);
        return QStringLiteral("reminder-%1").arg(saved.size());
    }

    bool untouched() const { return accessRequests == 0 && statusReads == 0 && saved.isEmpty(); }
};
