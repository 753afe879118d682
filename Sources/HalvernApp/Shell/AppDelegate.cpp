#include "HalvernApp/Shell/AppDelegate.h"

#include "HalvernCore/Database/DamagedLibrary.h"
#include "HalvernCore/Models/AppSettings.h"
#include "HalvernCore/Models/Screenshot.h"
#include "HalvernCore/Models/SettingsStore.h"
#include "HalvernCore/Platform/DataFolder.h"
#include "HalvernCore/Platform/NotificationCenter.h"
#include "HalvernCore/Platform/ScreenshotLocation.h"
#include "HalvernCore/Platform/UserDefaults.h"
#include "HalvernCore/Services/Screenshots/CaptureService.h"
#include "HalvernCore/Services/Documents/DocumentPipeline.h"
#include "HalvernCore/Services/Migration/LegacyMigration.h"
#include "HalvernApp/Support/ShellLogging.h"
#include "HalvernCore/Support/Background.h"
#include "HalvernCore/Support/Errors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QTimer>
#include <QWidget>

namespace {

// What pointing the desktop's screenshot tool at our folder came to.
struct ToolChange
{
    enum class Outcome { unchanged, set, failed };
    Outcome outcome;
    QString reason; // why it failed
};

// Both ends without "/", so "/a/b/" and "a/b" name the same folder.
QString trimmedSlashes(const QString &path)
{
    qsizetype start = 0;
    qsizetype end = path.size();
    while (start < end && path[start] == u'/')
        ++start;
    while (end > start && path[end - 1] == u'/')
        --end;
    return path.mid(start, end - start);
}

}

AppDelegate::AppDelegate(Services services, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
{
}

AppDelegate::~AppDelegate()
{
    for (const QPointer<QWidget> &window : std::as_const(m_windows)) {
        if (!window)
            continue;
        if (window->isVisible())
            saveFrame(window);
        window->removeEventFilter(this);
        delete window.data();
    }
}

void AppDelegate::launch()
{
    if (m_launched)
        return;
    m_launched = true;
    qCInfo(lcAppDelegate, "Tallowin launching");
    qCInfo(lcAppDelegate, "Tallowin version %s from %s", qPrintable(QCoreApplication::applicationVersion()),
           qPrintable(QCoreApplication::applicationFilePath()));

    // The instance server already listens: HalvernApp::run claims it before the launch.
    for (const std::function<void()> *step : { &m_services.registerFonts, &m_services.offerMoveToApplications,
             &m_services.syncLoginItem, &m_services.applyAppearance }) {
        if (*step)
            (*step)();
    }

    NotificationCenter::shared().observe(Notifications::screenshotProcessed, this,
        [this](const QVariant &object) { screenshotProcessed(object); });
    // The library posts it once per run.
    NotificationCenter::shared().observe(Notifications::libraryDamaged, this,
        [this](const QVariant &object) { showDamagedLibrary(object.toString()); });
    NotificationCenter::shared().observe(Notifications::filingProfileUnreadable, this,
        [this](const QVariant &aside) { filingProfileUnreadable(aside.toString()); });

    if (m_services.setUpMenuBar)
        m_services.setUpMenuBar(*this);
    if (m_services.startUpdater)
        m_services.startUpdater();

    const std::optional<QString> settingsNotice = unreadableSettingsNotice();
    const bool welcomeDone = m_services.defaults->boolean(welcomeDoneKey).value_or(false);
    interceptSystemScreenshots();
    // The gate is the app's: this delegate decides while it lives, and nothing holds after it.
    DocumentPipeline::setFilingOnArrivalGate(
        [guarded = QPointer<AppDelegate>(this)] { return !guarded || !guarded->holdsArrivals(); });
    m_welcomeDue = !welcomeDone;
    if (!welcomeDone) {
        // The delegate is the timer's context: a delegate gone by then opens nothing. A notice
        // comes after the welcome, so it is not hidden behind it.
        QTimer::singleShot(welcomeDelayMilliseconds, this, [this, settingsNotice] {
            openWelcome();
            m_welcomeDue = false;
            if (settingsNotice)
                showErrorAlert(*settingsNotice);
        });
    } else if (settingsNotice) {
        showErrorAlert(*settingsNotice);
    }

    // Queued behind the folder insertion, so the engine starts watching the full list.
    QMetaObject::invokeMethod(this, [this] { initializeEngine(); }, Qt::QueuedConnection);
    if (m_services.startReminderAlarms)
        m_services.startReminderAlarms();
    checkSourceContext();
}

void AppDelegate::terminate()
{
    if (m_terminated)
        return;
    m_terminated = true;
    qCInfo(lcAppDelegate, "Tallowin terminating");
    for (const QPointer<QWidget> &window : std::as_const(m_windows)) {
        if (window && window->isVisible()) {
            saveFrame(window);
            // Shutting down compacts the library on this thread, for seconds in a large one:
            // no window stays on screen, frozen, meanwhile.
            window->hide();
        }
    }
    if (m_services.shutdownEngine)
        m_services.shutdownEngine();
}

void AppDelegate::reopen()
{
    if (!hasVisibleWindows())
        openFiles();
}

void AppDelegate::filingProfileUnreadable(const QString &aside)
{
    if (!m_services.showNotification)
        return;
    QString body = QStringLiteral("New documents go to the standard folders until Tallowin has learned how you file again.");
    if (!aside.isEmpty())
        body += QStringLiteral(" The unreadable file is kept as %1.").arg(aside);
    m_services.showNotification(QStringLiteral("Tallowin could not read how you file"), body);
}

void AppDelegate::screenshotProcessed(const QVariant &object)
{
    if (object.metaType() != QMetaType::fromType<Screenshot>())
        return;
    const Screenshot record = object.value<Screenshot>();
    if (!record.createdAt.isValid())
        return;
    const qint64 age = record.createdAt.msecsTo(m_services.now());
    if (age < previewAgeMilliseconds && m_services.showCapturePreview)
        m_services.showCapturePreview(record, *this);
}

void AppDelegate::interceptSystemScreenshots()
{
    const QString folder = AppSettings::expandingTilde(m_services.settings->settings().screenshotLocation);
    // An empty or relative setting, or one naming a file, names no folder of ours.
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder)) {
        qCWarning(lcAppDelegate, "The screenshots folder setting names no folder: \"%s\"", qUtf8Printable(folder));
        return;
    }
    const QFileInfo existing(folder);
    if (existing.exists() && !existing.isDir()) {
        qCWarning(lcAppDelegate, "The screenshots folder setting names a file: %s", qUtf8Printable(folder));
        return;
    }
    // A folder that cannot be made is no reason to stop: the watcher reports what it lacks.
    QDir().mkpath(folder);
    pointDesktopScreenshotsAt(folder);
    QMetaObject::invokeMethod(this, [this, folder] { insertWatchedFolder(folder); }, Qt::QueuedConnection);
}

QCoro::Task<> AppDelegate::pointDesktopScreenshotsAt(QString folder)
{
    // Another program's setting is changed only with the person's word, given on the Capture page.
    if (!m_services.defaults->boolean(locationAgreedKey).value_or(false))
        co_return;
    ScreenshotLocation *location = m_services.screenshotLocation;
    if (!location->isSupported())
        co_return;
    // The tool answers through a program it runs; the launch goes on meanwhile.
    QPointer<AppDelegate> self(this);
    auto pointTool = [location, folder]() -> ToolChange {
        const std::optional<QString> current = location->current();
        if (current && trimmedSlashes(AppSettings::expandingTilde(*current)) == trimmedSlashes(folder))
            return { ToolChange::Outcome::unchanged, {} };
        try {
            location->set(folder);
            return { ToolChange::Outcome::set, {} };
        } catch (const HalvernError &error) {
            return { ToolChange::Outcome::failed, error.description() };
        }
    };
    const ToolChange change = co_await runInBackground(std::move(pointTool));
    if (!self)
        co_return;
    if (change.outcome == ToolChange::Outcome::set)
        qCInfo(lcAppDelegate, "System screenshot location set to: %s", qUtf8Printable(folder));
    else if (change.outcome == ToolChange::Outcome::failed)
        qCWarning(lcAppDelegate, "Could not set the system screenshot location to %s: %s", qUtf8Printable(folder),
            qUtf8Printable(change.reason));
}

void AppDelegate::insertWatchedFolder(const QString &folder)
{
    QStringList folders = m_services.settings->watchedFolders();
    if (folders.contains(folder))
        return;
    folders.prepend(folder);
    m_services.settings->setWatchedFolders(folders);
}

std::optional<QString> AppDelegate::unreadableSettingsNotice() const
{
    // The copy is kept once per run, and the next save writes a readable file over the
    // original, so the person hears of it once.
    const std::optional<QString> copy = m_services.defaults->unreadableCopy();
    if (!copy)
        return std::nullopt;
    return settingsResetNotice(!m_services.defaults->wasMalformed(), *copy);
}

QString AppDelegate::settingsResetNotice(bool partly, const QString &copy)
{
    if (partly)
        return QStringLiteral("Tallowin could not read some of its settings; those were reset and the others "
                              "kept. The old file is kept as %1.")
            .arg(copy);
    return QStringLiteral("Tallowin could not read its settings; they were reset. The old file is kept as %1.")
        .arg(copy);
}

void AppDelegate::checkSourceContext()
{
    if (!m_services.hasXDisplay || !m_services.hasXDisplay())
        qCInfo(lcAppDelegate, "Source context is not available: no X display");
    else if (!m_services.defaults->boolean(CaptureService::consentKey).value_or(false))
        qCInfo(lcAppDelegate, "Source context is not available: capture is off on the Capture page");
}

QCoro::Task<> AppDelegate::initializeEngine()
{
    if (!m_services.initializeEngine)
        co_return;
    QPointer<AppDelegate> self(this);
    std::exception_ptr failure;
    try {
        QCoro::Task<> starting = m_services.initializeEngine();
        co_await std::move(starting);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (!failure) {
        qCInfo(lcAppDelegate, "HalvernCore initialized");
        co_return;
    }
    try {
        std::rethrow_exception(failure);
    } catch (const LibraryOpenError &error) {
        qCCritical(lcAppDelegate, "Failed to initialize HalvernCore: %s", error.what());
        showStartFailure(error.description(), error.reason());
    } catch (const HalvernError &error) {
        qCCritical(lcAppDelegate, "Failed to initialize HalvernCore: %s", error.what());
        showStartFailure(error.description());
    } catch (const std::exception &error) {
        qCCritical(lcAppDelegate, "Failed to initialize HalvernCore: %s", error.what());
        showStartFailure(QString::fromUtf8(error.what()));
    } catch (...) {
        qCCritical(lcAppDelegate, "Failed to initialize HalvernCore: an unknown error");
        showStartFailure(tr("An unknown error."));
    }
}

void AppDelegate::showStartFailure(const QString &reason, LibraryOpenError::Reason kind)
{
    const QString folder = DataFolder::library();
    QPointer<AppDelegate> self(this);
    StartFailureActions actions;
    actions.openLibraryFolder = [self, folder] {
        if (self && self->m_services.openFolder)
            self->m_services.openFolder(folder);
    };
    actions.startNewLibrary = [self] {
        if (self)
            self->startNewLibrary();
    };
    // Shown from the event loop, never inside the caller.
    QMetaObject::invokeMethod(this, [reason, folder, kind, actions] {
        makeStartFailureAlert(reason, folder, kind, actions)->show();
        qCInfo(lcAppDelegate, "The library alert is shown");
    }, Qt::QueuedConnection);
}

void AppDelegate::showDamagedLibrary(const QString &reason)
{
    const QString folder = DataFolder::library();
    QPointer<AppDelegate> self(this);
    const std::function<void()> openFolder = [self, folder] {
        if (self && self->m_services.openFolder)
            self->m_services.openFolder(folder);
    };
    makeDamagedLibraryAlert(reason, folder, openFolder)->show();
    qCInfo(lcAppDelegate, "The damaged library alert is shown");
}

void AppDelegate::startNewLibrary()
{
    const QString library = DataFolder::library() + u'/' + LegacyMigration::libraryFileName;
    try {
        DamagedLibrary::setAside(library, m_services.now());
    } catch (const HalvernError &error) {
        showErrorAlert(error.description());
        return;
    }
    // The library failed to open for this run; a new run opens the new one.
    if (m_services.relaunch)
        m_services.relaunch();
}
