#pragma once

// The one place through which the interface reads and changes the settings. It holds the
// record as an observable value: every change, however small and even to an equal value,
// is saved at once through SettingsStorage and announced. Core code never uses the store;
// it reads SettingsStorage's snapshot. Main thread only.

#include "HalvernCore/Models/AppSettings.h"

#include <QObject>
#include <QStringList>

class SettingsStore : public QObject
{
    Q_OBJECT
    Q_PROPERTY(AppSettings settings READ settings WRITE setSettings NOTIFY settingsChanged)
    Q_PROPERTY(QStringList watchedFolders READ watchedFolders WRITE setWatchedFolders NOTIFY settingsChanged)
    Q_PROPERTY(bool organizeEnabled READ organizeEnabled WRITE setOrganizeEnabled NOTIFY settingsChanged)

public:
    static SettingsStore &shared();

    // Starts from the process-wide snapshot (loading it if nothing has read it yet) and
    // never reloads. The app uses shared(); tests make their own.
    explicit SettingsStore(QObject *parent = nullptr);

    AppSettings settings() const { return m_settings; }
    void setSettings(const AppSettings &settings);
    // Changes the record in place, as a control bound to one field does:
    // store.update([](AppSettings &settings) { settings.theme = "dark"; }).
    template <typename Change> void update(Change &&change)
    {
        AppSettings changed = m_settings;
        change(changed);
        setSettings(changed);
    }

    // Fields of settings, saved and announced like any other change. Setting them does
    // nothing else: restarting the watcher or organising is the caller's to ask for.
    QStringList watchedFolders() const { return m_settings.watchedFolders; }
    void setWatchedFolders(const QStringList &folders);
    bool organizeEnabled() const { return m_settings.organizeEnabled; }
    void setOrganizeEnabled(bool enabled);

signals:
    void settingsAboutToChange();
    void settingsChanged();

private:
    AppSettings m_settings;
};
