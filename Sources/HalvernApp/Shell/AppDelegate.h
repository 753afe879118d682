#pragma once

// The application's delegate: one instance for the run, on the main thread. It brings the
// app up in a fixed order, shuts the core down once when the app quits, answers a later
// launch, handles the app's links, makes and finds its three windows (documents, settings,
// welcome) by identifier, and offers the actions the panels and flows use. It keeps every
// window it made for the whole run: closing one only hides it.

#include "HalvernCore/Database/LibraryOpenError.h"
#include "HalvernApp/Shell/AppActions.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <optional>

class QWidget;
class ScreenshotLocation;
class SettingsStore;
class UserDefaults;
struct AppLink;
struct Screenshot;

class AppDelegate : public QObject, public AppActions
{
    Q_OBJECT

public:
    // What the delegate drives. The app's are the shared services (standard()); tests record
    // calls. A service left empty is skipped. Those that make what reaches back into the app
    // (the tray's panel, the capture card, the welcome) are handed the delegate itself.
    struct Services
    {
        // The core
        std::function<QCoro::Task<>()> initializeEngine;
        std::function<void()> shutdownEngine;
        std::function<QCoro::Task<int>()> processExistingScreenshots;
        // The library's newest record, none when it holds none; throws when it cannot be read.
        std::function<QCoro::Task<std::optional<Screenshot>>()> newestScreenshot;

        // The launch's steps around the core
        std::function<void()> registerFonts;
        std::function<void()> offerMoveToApplications;
        std::function<void()> syncLoginItem;
        std::function<void()> applyAppearance;
        std::function<void(AppDelegate &shell)> setUpMenuBar;
        std::function<void()> startUpdater;
        std::function<void()> startReminderAlarms;

        // What the windows and actions reach
        std::function<void()> showMenuPanel;
        std::function<void()> captureInteractively;
        std::function<void(const Screenshot &record, AppDelegate &shell)> showCapturePreview;
        std::function<void(const QString &title, const QString &body)> showNotification;
        // Whether the build has an update controller (only after the launch started the
        // updater), and its check.
        std::function<bool()> canCheckForUpdates;
        std::function<void()> checkForUpdates;

        // Window contents, each a new parentless widget the delegate then owns
        std::function<QWidget *()> makeDocumentsView;
        std::function<QWidget *()> makeSettingsView;
        std::function<QWidget *(AppDelegate &shell)> makeWelcomeView;

        // State and the desktop
        SettingsStore *settings = nullptr;
        UserDefaults *defaults = nullptr;
        ScreenshotLocation *screenshotLocation = nullptr;
        std::function<QDateTime()> now;
        std::function<bool()> hasXDisplay;
        // Opens a folder in the desktop's file manager.
        std::function<void(const QString &folder)> openFolder;
        // Quits, and starts the app again once this instance has let go of its place.
        std::function<void()> relaunch;

        static Services standard();

        // Calls visit(name, member) for every member above, in order; a member left out here
        // would go unchecked by the test that the app fills them all.
        template <typename Visit>
        void forEach(Visit &&visit) const
        {
            visit("initializeEngine", initializeEngine);
            visit("shutdownEngine", shutdownEngine);
            visit("processExistingScreenshots", processExistingScreenshots);
            visit("newestScreenshot", newestScreenshot);
            visit("registerFonts", registerFonts);
            visit("offerMoveToApplications", offerMoveToApplications);
            visit("syncLoginItem", syncLoginItem);
            visit("applyAppearance", applyAppearance);
            visit("setUpMenuBar", setUpMenuBar);
            visit("startUpdater", startUpdater);
            visit("startReminderAlarms", startReminderAlarms);
            visit("showMenuPanel", showMenuPanel);
            visit("captureInteractively", captureInteractively);
            visit("showCapturePreview", showCapturePreview);
            visit("showNotification", showNotification);
            visit("canCheckForUpdates", canCheckForUpdates);
            visit("checkForUpdates", checkForUpdates);
            visit("makeDocumentsView", makeDocumentsView);
            visit("makeSettingsView", makeSettingsView);
            visit("makeWelcomeView", makeWelcomeView);
            visit("settings", settings);
            visit("defaults", defaults);
            visit("screenshotLocation", screenshotLocation);
            visit("now", now);
            visit("hasXDisplay", hasXDisplay);
            visit("openFolder", openFolder);
            visit("relaunch", relaunch);
        }
    };

    // Window identifiers; "Tallowin." followed by one is where its frame is kept.
    static inline const QString filesWindow = QStringLiteral("files");
    static inline const QString settingsWindow = QStringLiteral("settings");
    static inline const QString welcomeWindow = QStringLiteral("welcome");

    // User defaults the launch reads.
    static inline const QString welcomeDoneKey = QStringLiteral("welcome.done");
    // Whether the person let the app point the desktop's screenshot tool at its folder.
    static inline const QString locationAgreedKey = QStringLiteral("screenshotLocation.agreed");

    static constexpr int welcomeDelayMilliseconds = 500;
    // A processed record younger than this opens the capture preview.
    static constexpr qint64 previewAgeMilliseconds = 60'000;

    explicit AppDelegate(Services services, QObject *parent = nullptr);
    // Keeps the frames of the windows still open, then deletes every window.
    ~AppDelegate() override;

    // Launch and quit
    // The launch order, once; the engine's start and the folder insertion are queued and run
    // after it returns.
    void launch();
    // Logs the end and shuts the core down; only the first call does anything.
    void terminate();
    // A launch while running without a link: the documents window when no app window is
    // on screen.
    void reopen();
    // What a capture preview would follow: a record made less than a minute ago, or in the
    // future. Anything else, or no record, is ignored.
    void screenshotProcessed(const QVariant &object);
    // The learned filing system did not read (kept aside at the path, when it could be): the
    // person hears that new documents go to the standard folders for now.
    void filingProfileUnreadable(const QString &aside);

    // Links
    // Acts on each link of the app's schemes in turn; any other text is ignored silently.
    void open(const QStringList &links);

    // Whether arrivals wait to be filed: while the welcome, which tells the person that
    // nothing moves while they look, is on its way or open. Once it is closed, finished or
    // not, the person's own filing settings apply.
    bool holdsArrivals() const;

    // Windows
    QWidget *window(const QString &id) const;
    // Whether a window of the app is on screen and not minimised.
    bool hasVisibleWindows() const;

    // The error alert: a warning box with "OK", shown once the caller has returned.
    void showErrorAlert(const std::exception &error);
    void showErrorAlert(const QString &message);
    // The alert's box: a warning titled "Tallowin" with the message and "OK", application
    // modal, deleted when closed.
    static QWidget *makeErrorAlert(const QString &message);
    // The alert when the core could not start: what failed as its heading, one sentence of
    // what it means and what to do, the library folder on a line of its own (never wrapped,
    // selectable), and the error's own words behind "Show Details…". Modal like the other.
    // A library file that is damaged, another program's or a newer version's gets a heading
    // that says so, and two ways forward: opening the library folder, and moving the file aside
    // to start a new library. The alert stays open after the first.
    struct StartFailureActions
    {
        std::function<void()> openLibraryFolder;
        std::function<void()> startNewLibrary;
    };
    static QWidget *makeStartFailureAlert(const QString &reason, const QString &libraryFolder,
        LibraryOpenError::Reason kind = LibraryOpenError::Reason::other, StartFailureActions actions = {});
    static inline const QString startFailureHeading = QStringLiteral("Tallowin could not open its library");
    static inline const QString startFailureAdvice = QStringLiteral(
        "Until it can, no folder is watched and nothing is filed: check that you can write to the folder below, "
        "then quit Tallowin and open it again.");
    static inline const QString damagedHeading = QStringLiteral("The library file is damaged");
    static inline const QString notALibraryHeading = QStringLiteral("The library file is not a Tallowin library");
    static inline const QString newerVersionHeading
        = QStringLiteral("The library file was written by a newer version of Tallowin");
    static inline const QString fileKeptAdvice = QStringLiteral(
        "Tallowin has left the file as it is. Until a library opens, no folder is watched and nothing is filed. "
        "You can open the library folder below, or move the file aside (it is kept there, nothing is deleted) "
        "and start a new library.");
    static inline const QString newerVersionAdvice = QStringLiteral(
        "Tallowin has left the file as it is. Open it with the newer version, or move the file aside (it is kept "
        "in the folder below, nothing is deleted) and start a new library with this one.");
    // The alert when SQLite finds the open library damaged: the same heading, what goes on and
    // what the person can do, the folder and the error's words as the start's alert has them,
    // "Open Library Folder" and "OK". Setting the file aside waits for a quit: the running
    // connection would take the new library's log for its own as it closes.
    static QWidget *makeDamagedLibraryAlert(
        const QString &reason, const QString &libraryFolder, const std::function<void()> &openLibraryFolder);
    static inline const QString damagedWhileOpenAdvice = QStringLiteral(
        "Tallowin goes on with what it can still read. New documents stay where they arrive and are tried "
        "again later. To start a new library, quit Tallowin and move the library file out of the folder below.");
    static inline const QString openLibraryFolderButton = QStringLiteral("Open Library Folder");
    static inline const QString startNewLibraryButton = QStringLiteral("Move Aside and Start a New Library");
    void showNotification(const QString &title, const QString &body);
    // What the launch tells the person when the settings file, or some settings in it, could
    // not be read and the file as it was was kept as the copy.
    static QString settingsResetNotice(bool partly, const QString &copy);

public slots:
    // The actions, each also an operation the app's views call.
    void openMainWindow() override;
    void openSearchWindow();
    void triggerScreenshot() override;
    void toggleOrganization();
    void redactLastScreenshot();
    void openWelcome();
    void openFiles() override;
    void checkForUpdates();
    void openSettings() override;
    void processExisting();
    void quit();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct WindowKind;
    using HostAction = void (AppDelegate::*)(const AppLink &link);
    static const QHash<QString, HostAction> &hostActions();

    // Links by host
    void openMainWindowFor(const AppLink &link);
    void openInbox(const AppLink &link);
    void openSettingsFor(const AppLink &link);
    void openMenuPanel(const AppLink &link);
    void openFilesFor(const AppLink &link);
    void openWelcomeFor(const AppLink &link);
    void triggerScreenshotFor(const AppLink &link);

    // Windows
    QWidget *showWindow(const WindowKind &kind);
    // The documents window as it was left, at whichever place.
    void showFilesWindow();
    void bringForward(QWidget *window, bool restoreMinimised);
    void saveFrame(QWidget *window);
    void centre(QWidget *window);
    bool canCheckForUpdates() const;

    // Launch steps
    void interceptSystemScreenshots();
    QCoro::Task<> pointDesktopScreenshotsAt(QString folder);
    void insertWatchedFolder(const QString &folder);
    void checkSourceContext();
    std::optional<QString> unreadableSettingsNotice() const;
    QCoro::Task<> initializeEngine();
    void showStartFailure(const QString &reason, LibraryOpenError::Reason kind = LibraryOpenError::Reason::other);
    void startNewLibrary();
    void showDamagedLibrary(const QString &reason);
    QCoro::Task<> runProcessExisting();
    QCoro::Task<> runRedactLastScreenshot();

    Services m_services;
    QHash<QString, QPointer<QWidget>> m_windows;
    bool m_launched = false;
    bool m_terminated = false;
    bool m_welcomeDue = false; // the launch opens the welcome after its pause
};
