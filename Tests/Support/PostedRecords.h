#pragma once

// The records the engine posts as processed, gathered as they come.

#include "HalvernCore/Models/Screenshot.h"
#include "HalvernCore/Platform/NotificationCenter.h"

#include <QList>
#include <QObject>
#include <QVariant>

#include <optional>

struct PostedRecords
{
    QObject context;
    QList<Screenshot> records;

    PostedRecords()
    {
        NotificationCenter::shared().observe(Notifications::screenshotProcessed, &context,
                                             [this](const QVariant &object) { records.append(object.value<Screenshot>()); });
    }

    // The first record posted of a file of that type.
    std::optional<Screenshot> first(const QString &mimeType) const
    {
        for (const Screenshot &record : records) {
            if (record.mimeType == mimeType)
                return record;
        }
        return std::nullopt;
    }
};
