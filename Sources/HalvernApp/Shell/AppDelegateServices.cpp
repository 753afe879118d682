// What the running app's delegate drives: the shared services of the core and the app.

#include "HalvernApp/Shell/AppDelegate.h"

#include "HalvernCore/Database/HalvernDatabase.h"
#include "HalvernCore/Models/Screenshot.h"
#include "HalvernCore/Models/SettingsStore.h"
#include "HalvernCore/Platform/ReminderAlarms.h"
#include "HalvernCore/Platform/ScreenshotLocation.h"
#include "HalvernCore/Platform/UserDefaults.h"
#include "HalvernApp/Platform/DesktopNotifier.h"
#include "HalvernCore/Platform/InteractiveCapture.h"
#include "HalvernCore/Platform/LanguageModel.h"
#include "HalvernCore/Services/Documents/DocumentPipeline.h"
#include "HalvernCore/Services/Intake/HalvernCoreEngine.h"
#include "HalvernApp/Style/Brand.h"
#include "HalvernApp/Shell/HalvernApp.h"
#include "HalvernApp/Shell/Updater.h"
#include "HalvernApp/Platform/DesktopSettings.h"
#include "HalvernApp/Settings/AppAppearance.h"
#include "HalvernApp/Settings/Journey.h"
#include "HalvernCore/Support/Background.h"
#include "HalvernApp/Views/CapturePreview/CapturePreview.h"
#include "HalvernApp/Views/MenuBar/MenuBarManager.h"
#include "HalvernApp/Views/Documents/DocumentsView.h"
#include "HalvernApp/Views/Settings/SettingsView.h"
#include "HalvernApp/Views/Welcome/WelcomeView.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QPointer>
#include <QUrl>

#include <algorithm>
#include <limits>
#include <memory>
#include <mutex>

namespace {

// The delegate's actions while it lives, none after: a card or a panel left behind asks nothing.
std::function<AppActions *()> actionsOf(AppDelegate &shell)
{
    // The QPointer turns null when the delegate is destroyed, so callers must test the result at
    // each call and not keep the pointer.
    return [guarded = QPointer<AppDelegate>(&shell)]() -> AppActions * { return guarded.data(); };
}

WelcomeModel::Services welcomeFlow(AppDelegate &shell)
{
    const QPointer<AppDelegate> guarded(&shell);
    // The window is looked up at each call, not captured: openWelcome registers it only after the
    // view is made, so while the view is being built the answer is null.
    return WelcomeModel::Services::standard(
        [guarded]() -> QWidget * { return guarded ? guarded->window(AppDelegate::welcomeWindow) : nullptr; },
        [guarded] {
            if (guarded)
                guarded->openFiles();
        });
}

}

AppDelegate::Services AppDelegate::Services::standard()
{
    Services services;

    services.initializeEngine = [] {
        // A model server found after the start reads what already waits in Not Sure.
        static std::once_flag watchingModel;
        // Registering again at a second initializeEngine would add another observer, and each
        // would put the same waiting documents to the model.
        std::call_once(watchingModel, [] {
            LanguageModel::shared()->observeAvailability(QCoreApplication::instance(), [](bool available) {
                // The observer is registered before initialize() runs below, so a model may be
                // reported while the engine is not up yet; such a report is dropped.
                if (available && HalvernCoreEngine::shared().isInitialized())
                    DocumentPipeline::shared().askModelAboutUnsure();
            });
        });
        return HalvernCoreEngine::shared().initialize();
    };
    services.shutdownEngine = [] { HalvernCoreEngine::shared().shutdown(); };
    services.processExistingScreenshots = []() -> QCoro::Task<int> {
        const qint64 processed = co_await HalvernCoreEngine::shared().processExistingScreenshots();
        // The count is 64-bit and the service returns int. Capping it first turns 3,000,000,000
        // into 2,147,483,647, where a bare cast would give a negative number.
        co_return int(std::min<qint64>(processed, std::numeric_limits<int>::max()));
    };

    services.newestScreenshot = []() -> QCoro::Task<std::optional<Screenshot>> {
        // The query is a plain callable without captures, so it depends on nothing in this
        // coroutine when runInBackground runs it.
        auto read = []() -> std::optional<Screenshot> {
            HalvernDatabase::ListingQuery query;
            // One row, sorted by creation time downwards, is the newest screenshot. An empty
            // library gives no value, since front() must not be called on an empty list.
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
    services.applyAppearance = [] {
        AppAppearance::apply();
        AppAppearance::followDesktop(DesktopSettings::shared());
    };
    // The tray's item and panel, made at the launch over the delegate's actions; they go
    // with the delegate's services.
    auto menuBar = std::make_shared<std::unique_ptr<MenuBarManager>>();
    // Both tray lambdas hold the same shared slot, which is empty until the first setup fills it.
    // The shared_ptr around the unique_ptr is needed because std::function takes only copyable
    // callables.
    services.setUpMenuBar = [menuBar](AppDelegate &shell) {
        // A repeated call keeps the manager and only runs setup() again, so the actions stay those
        // of the delegate given first.
        if (!*menuBar) {
            *menuBar = std::make_unique<MenuBarManager>(
                [actions = actionsOf(shell)] { return MenuBarPanelModel::Services::standard(actions); });
        }
        (*menuBar)->setup();
    };
    services.showMenuPanel = [menuBar] {
        // Asked before setUpMenuBar has run, this does nothing.
        if (*menuBar)
            (*menuBar)->showPopover();
    };
    services.startUpdater = [] { Updater::shared().start(); };
    // The delegate reads this as it makes each window and hands the answer to
    // AppCommands::install, so a window gets the answer of that moment.
    services.canCheckForUpdates = [] { return Updater::shared().controller() != nullptr; };
    services.checkForUpdates = [] { Updater::shared().checkNow(); };
    services.startReminderAlarms = [] { ReminderAlarms::shared().start(); };
    services.captureInteractively = [] {
        // Where neither the portal nor the screen grab can take one, the person hears why.
        static std::once_flag telling;
        // One connection for the process: a new one at each capture would show the same notice
        // several times. It is made before capture() below, so even a failure reported during the
        // first call is heard.
        std::call_once(telling, [] {
            QObject::connect(&InteractiveCapture::shared(), &InteractiveCapture::unavailable,
                &InteractiveCapture::shared(),
                [](const QString &title, const QString &reason) { DesktopNotifier::shared().show(title, reason); });
        });
        InteractiveCapture::shared().capture();
    };
    // The preview itself reads the Capture page's switch at each show.
    services.showCapturePreview = [](const Screenshot &record, AppDelegate &shell) {
        CapturePreview::shared().show(record, actionsOf(shell));
    };
    services.showNotification = [](const QString &title, const QString &body) {
        DesktopNotifier::shared().show(title, body);
    };

    // Each call makes a new view without a parent. The delegate calls these makers only when it
    // finds no window under that identifier.
    services.makeDocumentsView = [] { return new DocumentsView; };
    // The view starts on the general page; a page named by a link arrives afterwards as a
    // notification from openSettingsFor.
    services.makeSettingsView = [] { return new SettingsView(SettingsView::SettingsPage::general); };
    services.makeWelcomeView = [](AppDelegate &shell) {
        WelcomeView::Setup setup;
        setup.services = welcomeFlow(shell);
        return new WelcomeView(std::move(setup));
    };

    // These are addresses of shared objects, not copies: a window frame the delegate saves through
    // defaults lands in the store the rest of the app uses.
    services.settings = &SettingsStore::shared();
    services.defaults = &UserDefaults::standard();
    services.screenshotLocation = &ScreenshotLocation::shared();
    // UTC keeps the difference between two readings right when the time zone or daylight saving
    // changes in between.
    services.now = [] { return QDateTime::currentDateTimeUtc(); };
    // An unset and an empty DISPLAY both count as no X display. Under Wayland the answer is still
    // true when XWayland has set the variable.
    services.hasXDisplay = [] { return !qEnvironmentVariableIsEmpty("DISPLAY"); };
    // fromLocalFile takes the text as a path, so a folder named "shots #1" stays whole; read as a
    // URL, the part from "#" on would become a fragment.
    services.openFolder = [](const QString &folder) { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); };
    // This only sets a flag and ends the event loop; run() starts the new process after exec() has
    // returned.
    services.relaunch = [] { HalvernApp::relaunch(); };
    return services;
}
