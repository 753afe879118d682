#pragma once

// Runs an action each time one value drawn from the settings changes, never for the value
// the settings hold when the reaction is made: a page reacts to the person's later changes,
// not to being shown. Lives as long as its parent; main thread.

#include "HalvernCore/Models/AppSettings.h"
#include "HalvernCore/Models/SettingsStore.h"

#include <QObject>

#include <functional>

template <typename Value>
void reactToChanges(SettingsStore &store, QObject *context, std::function<Value(const AppSettings &)> read,
                    std::function<void()> action)
{
    auto last = std::make_shared<Value>(read(store.settings()));
    QObject::connect(&store, &SettingsStore::settingsChanged, context, [&store, read, action, last] {
        Value now = read(store.settings());
        if (now == *last)
            return;
        *last = std::move(now);
        action();
    });
}
