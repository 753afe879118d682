// The settings window, one shot per page and state, over a settings store of its own.

#include "ShotRegistry.h"

#include "FakeCredentialStore.h"
#include "Models/SettingsStorage.h"
#include "Platform/UserDefaults.h"
#include "Views/Settings/LibrarySettingsPage.h"
#include "Views/Settings/SettingsView.h"

#include "Support/Errors.h"

#include <QThread>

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

// The window on the Library page over the demo library; operations on it change nothing.
QWidget *libraryWindow(HalvernDatabase &database, bool loading, bool withResult)
{
    return new SettingsView(SettingsPage::library, shotStore(), [&database, loading, withResult](SettingsPage page) -> QWidget * {
        LibrarySettingsModel::Library library = LibrarySettingsModel::over(database);
        library.tidy = [] {};
        // The demo library is tidy; the picture shows one with entries to clean and hand labels.
        library.health = [&database] {
            HalvernDatabase::LibraryHealth health = database.libraryHealth();
            health.missingFiles += 2;
            health.duplicateRows += 1;
            health.handLabelled += 4;
            return health;
        };
        if (loading) {
            // Still loading when the picture is taken; it never reaches the library, which
            // may be gone by the time it wakes.
            library.health = []() -> HalvernDatabase::LibraryHealth {
                QThread::msleep(1500);
                throw HalvernError(QStringLiteral("Not read in this picture."));
            };
        }
        if (page != SettingsPage::library)
            return SettingsView::makePage(page, shotStore());
        auto *view = new LibrarySettingsPage(new LibrarySettingsModel(library), nullptr);
        if (withResult)
            view->model()->run(QStringLiteral("Cleaned up."), [] {});
        return view;
    });
}

bool libraryShown(QWidget *window)
{
    auto *page = qobject_cast<LibrarySettingsPage *>(static_cast<SettingsView *>(window)->pageView());
    return page && page->model()->health() && !page->model()->working();
}

const bool registered = ShotRegistry::add({QStringLiteral("settings"), QStringLiteral("general"), QSize(720, 580),
                                           [](const ShotContext &) { return window(SettingsPage::general); }})
    && ShotRegistry::add({QStringLiteral("settings"), QStringLiteral("library"), QSize(720, 580),
                          [](const ShotContext &context) { return libraryWindow(context.library.database(), false, true); },
                          60, libraryShown})
    && ShotRegistry::add({QStringLiteral("settings"), QStringLiteral("library-loading"), QSize(720, 580),
                          [](const ShotContext &context) { return libraryWindow(context.library.database(), true, false); }});

}
