// What the running app's delegate drives: the shared services of the core and the app.

#include "AppDelegate.h"

#include "Database/HalvernDatabase.h"
#include "Models/Screenshot.h"
#include "Models/SettingsStore.h"
#include "Platform/ReminderAlarms.h"
#include "Platform/ScreenshotLocation.h"
#include "Platform/UserDefaults.h"
#include "Platform/DesktopNotifier.h"
#include "Platform/InteractiveCapture.h"
#include "Services/HalvernCoreEngine.h"
#include "Shell/Brand.h"
#include "Shell/Updater.h"
#include "Settings/AppAppearance.h"
#include "Settings/Journey.h"
#include "Support/Background.h"
#include "Views/MenuBar/MenuBarManager.h"
#include "Views/PlaceholderView.h"
#include "Views/Settings/SettingsView.h"
#include "Views/Welcome/WelcomeView.h"

AppDelegate::Services AppDelegate::Services::standard()
{
    Services services;

    services.initializeEngine = [] { return HalvernCoreEngine::shared().initialize(); };
    services.shutdownEngine = [] { HalvernCoreEngine::shared().shutdown(); };

    services.newestScreenshot = []() -> QCoro::Task<std::optional<Screenshot>> {
        auto read = []() -> std::optional<Screenshot> {
            HalvernDatabase::ListingQuery query;
            query.limit = 1;
            query.sortBy = SortField::createdAt;
            query.sortOrder = SortOrder::descending;
            const QList<Screenshot> newest = HalvernDatabase::shared().allScreenshots(query);
            if (newest.isEmpty())
                return std::nullopt;
            return newest.front();
        };
        co_return co_await runInBackground(std::move(read));
    };

    services.registerFonts = [] { Brand::registerFonts(); };
    services.offerMoveToApplications = [] { Journey::offerMoveToApplications(); };
    services.syncLoginItem = [] { Journey::syncLoginItem(); };
    services.applyAppearance = [] { AppAppearance::apply(); };
    services.setUpMenuBar = [] { MenuBarManager::shared().setup(); };
    services.showMenuPanel = [] { MenuBarManager::shared().showPopover(); };
    services.startUpdater = [] { Updater::shared().start(); };
    services.canCheckForUpdates = [] { return Updater::shared().controller() != nullptr; };
    services.checkForUpdates = [] { Updater::shared().checkNow(); };
    services.startReminderAlarms = [] { ReminderAlarms::shared().start(); };
    services.captureInteractively = [] { InteractiveCapture::shared().capture(); };
    services.showNotification = [](const QString &title, const QString &body) {
        DesktopNotifier::shared().show(title, body);
    };

    services.makeDocumentsView = [] {
        return new PlaceholderView(QStringLiteral("Tallowin"),
            QObject::tr("Your documents and screenshots will be listed here."));
    };
    services.makeSettingsView = [] { return new SettingsView(SettingsView::SettingsPage::general); };
    services.makeWelcomeView = [] { return new WelcomeView; };

    services.settings = &SettingsStore::shared();
    services.defaults = &UserDefaults::standard();
    services.screenshotLocation = &ScreenshotLocation::shared();
    services.now = [] { return QDateTime::currentDateTimeUtc(); };
    services.hasXDisplay = [] { return !qEnvironmentVariableIsEmpty("DISPLAY"); };

    // Still to come into this build: the engine's existing-image pass and the capture preview.
    // Their services stay empty, so those steps are skipped.
    return services;
}
