// The settings window, one shot per page and state, over a settings store of its own.

#include "ShotRegistry.h"

#include "FakeCredentialStore.h"
#include "Models/SettingsStorage.h"
#include "Platform/UserDefaults.h"
#include "Views/Settings/SettingsView.h"

namespace {

// The settings of every shot start from the defaults; credentials stay in memory.
SettingsStore &shotStore()
{
    static FakeCredentialStore credentials;
    static const bool storesSet = [] {
        SettingsStorage::setStores(UserDefaults::standard(), credentials);
        return true;
    }();
    Q_UNUSED(storesSet);
    static SettingsStore store;
    store.setSettings(AppSettings{});
    return store;
}

QWidget *window(SettingsPage page)
{
    return new SettingsView(page, shotStore(), nullptr);
}

const bool registered = ShotRegistry::add({QStringLiteral("settings"), QStringLiteral("general"), QSize(720, 580),
                                           [](const ShotContext &) { return window(SettingsPage::general); }});

}
