/*
 * Both field setters pass through update() into setSettings(), so there is one path for a change:
 * the first signal goes out while settings() still returns the old record, the second once the new
 * one is in place and handed to storage.
 */
#include "HalvernCore/Models/SettingsStore.h"

#include "HalvernCore/Models/SettingsStorage.h"

#include <QThread>

SettingsStore &SettingsStore::shared()
{
    static SettingsStore store;
    return store;
}

SettingsStore::SettingsStore(QObject *parent)
    : QObject(parent)
    , m_settings(SettingsStorage::current())
{
}

void SettingsStore::setSettings(const AppSettings &settings)
{
    Q_ASSERT(QThread::currentThread() == thread());
    emit settingsAboutToChange();
    m_settings = settings;
    SettingsStorage::save(m_settings);
    emit settingsChanged();
}

void SettingsStore::setWatchedFolders(const QStringList &folders)
{
    update([&](AppSettings &settings) { settings.watchedFolders = folders; });
}

void SettingsStore::setOrganizeEnabled(bool enabled)
{
    update([&](AppSettings &settings) { settings.organizeEnabled = enabled; });
}
