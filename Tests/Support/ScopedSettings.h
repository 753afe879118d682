/*
 * Copies the stored settings when constructed and saves that copy when destroyed, undoing whatever
 * was saved in between.
 */
#pragma once

#include "HalvernCore/Models/AppSettings.h"
#include "HalvernCore/Models/SettingsStorage.h"

#include <functional>

// Settings the test changes, put back as they were when it ends.
class ScopedSettings
{
public:
    ScopedSettings()
        : m_saved(SettingsStorage::current())
    {
    }
    ~ScopedSettings() { SettingsStorage::save(m_saved); }
    ScopedSettings(const ScopedSettings &) = delete;
    ScopedSettings &operator=(const ScopedSettings &) = delete;

    // Starts from the current settings, so successive changes add up; if edit throws, nothing is
    // saved.
    void change(const std::function<void(AppSettings &)> &edit)
    {
        AppSettings settings = SettingsStorage::current();
        edit(settings);
        SettingsStorage::save(settings);
    }

private:
    AppSettings m_saved;
};
