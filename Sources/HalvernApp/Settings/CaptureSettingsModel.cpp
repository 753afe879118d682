/*
 * Backs a settings page with live reads of the settings store and edits made through its update(),
 * so only the tool state and the accessibility answer are kept here. Folders are compared by their
 * cleaned full path but stored in the form they were picked in. The two slow jobs, asking about
 * accessibility and writing the screenshot tool's folder, run through runInBackground in static
 * coroutines. These hold the model by QPointer and check it after the wait, before they store a
 * result and emit changed().
 */
#include "HalvernApp/Settings/CaptureSettingsModel.h"

#include "HalvernCore/Platform/AtspiBrowserAddressReader.h"
#include "HalvernCore/Platform/UserDefaults.h"
#include "HalvernCore/Services/Screenshots/CaptureService.h"
#include "HalvernCore/Services/Intake/FileWatcher.h"
#include "HalvernApp/Settings/SettingsPaths.h"
#include "HalvernCore/Support/Background.h"
#include "HalvernCore/Support/Logging.h"

#include <QDir>
#include <QPointer>

#include <algorithm>
#include <chrono>

// m_toolState is worked out from m_seams, because the parameter has been moved from by then. This
// relies on m_seams being declared before m_toolState in the class. A null location counts as
// unsupported.
CaptureSettingsModel::CaptureSettingsModel(SettingsStore &store, Seams seams, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_seams(std::move(seams))
    , m_toolState(m_seams.location && m_seams.location->isSupported() ? ToolState::offered : ToolState::unsupported)
{
    connect(&m_store, &SettingsStore::settingsChanged, this, &CaptureSettingsModel::changed);
    auto check = m_seams.accessibility;
    if (!check)
        check = [] {
            // The deadline is computed inside the lambda, so the 500 ms start when the check runs,
            // not when it is queued.
            return AtspiBrowserAddressReader().accessibility(std::chrono::steady_clock::now()
                                                             + std::chrono::milliseconds(500));
        };
    // The task frees itself when it ends; the model may be gone by then.
    checkAccessibility(this, std::move(check));
}

namespace {

// The folder a stored path names: "~" expanded, "." and ".." resolved, no trailing "/".
QString folderOf(const QString &path)
{
    // cleanPath works on the text alone: with the home /home/me, "~/Pictures" and
    // "/home/me/Pictures/" both become "/home/me/Pictures", but a symbolic link and its target
    // stay two folders.
    return QDir::cleanPath(SettingsPaths::expandingHome(path));
}

bool listsFolder(const QStringList &paths, const QString &path)
{
    const QString folder = folderOf(path);
    return std::any_of(paths.begin(), paths.end(), [&folder](const QString &listed) { return folderOf(listed) == folder; });
}

}

QStringList CaptureSettingsModel::watchedFolders() const
{
    // The launch adds the inbox in its full form beside a "~" form already there: the
    // watcher watches it once, and the page lists it once, in its first form.
    QStringList shown;
    for (const QString &path : m_store.settings().watchedFolders) {
        // Compares with the entries kept so far, so "~/Pictures", "/home/me/Pictures", "~/Scans"
        // is shown as "~/Pictures", "~/Scans".
        if (!listsFolder(shown, path))
            shown.append(path);
    }
    return shown;
}

void CaptureSettingsModel::removeWatched(const QString &path)
{
    const QString folder = folderOf(path);
    m_store.update([&folder](AppSettings &settings) {
        // Uses the same comparison as watchedFolders(). Removing just the exact text would leave a
        // second form of the folder in the store, and the row would come back in that form.
        settings.watchedFolders.removeIf([&folder](const QString &listed) { return folderOf(listed) == folder; });
    });
    m_seams.restartWatching();
}

void CaptureSettingsModel::addWatched()
{
    const std::optional<QString> chosen = m_seams.chooseFolder(QStringLiteral("Watch"));
    // A cancelled picker and a folder listed in any form both leave the store and the running
    // watcher alone.
    if (!chosen || listsFolder(m_store.settings().watchedFolders, *chosen))
        return;
    m_store.update([&chosen](AppSettings &settings) { settings.watchedFolders.append(*chosen); });
    // The callback is given no folders, so the store has to hold the new list before it is called.
    m_seams.restartWatching();
}

QString CaptureSettingsModel::inbox() const
{
    return m_store.settings().screenshotLocation;
}

void CaptureSettingsModel::changeInbox()
{
    const std::optional<QString> chosen = m_seams.chooseFolder(QStringLiteral("Use"));
    if (!chosen)
        return;
    // Stored before the watched folders are looked at, so picking a folder that is already watched
    // still moves the inbox, without a restart. The former inbox stays among the watched folders.
    m_store.update([&chosen](AppSettings &settings) { settings.screenshotLocation = *chosen; });
    if (listsFolder(m_store.settings().watchedFolders, *chosen))
        return;
    m_store.update([&chosen](AppSettings &settings) { settings.watchedFolders.prepend(*chosen); });
    m_seams.restartWatching();
}

void CaptureSettingsModel::revealInbox() const
{
    if (m_seams.revealer)
        reveal(inbox(), m_seams.revealer);
    else
        reveal(inbox());
}

QString CaptureSettingsModel::toolName() const
{
    return m_seams.location ? m_seams.location->toolName() : QString();
}

void CaptureSettingsModel::saveSystemScreenshotsHere()
{
    // Turns away a second press while the tool is being written, and one after it is done. A null
    // location gives the unsupported state, so past this check the pointer is set.
    if (m_toolState != ToolState::offered && m_toolState != ToolState::failed)
        return;
    const QString folder = SettingsPaths::expandingHome(inbox());
    // mkpath also succeeds when the folder exists already. On failure the state becomes failed,
    // which the check above lets through, so the button can be pressed again.
    if (!QDir().mkpath(folder)) {
        qCWarning(lcSettings).noquote() << "Could not make the screenshot inbox" << folder;
        setToolState(ToolState::failed);
        return;
    }
    setToolState(ToolState::working);
    // The task frees itself when it ends; the model may be gone by then.
    pointTool(this, m_seams.location, folder);
}

// The parameters are taken by value because the coroutine outlives the call that starts it. The
// location is a plain pointer without a guard, so it must live until the background job ends.
QCoro::Task<> CaptureSettingsModel::pointTool(QPointer<CaptureSettingsModel> model, ScreenshotLocation *location,
                                              QString folder)
{
    // The tool's program is waited for on a pool thread, never on the main thread.
    auto work = [location, folder]() -> std::optional<QString> {
        // The error is turned into its text within the job; an empty optional means the folder was
        // set.
        try {
            location->set(folder);
            return std::nullopt;
        } catch (const HalvernError &error) {
            return error.description();
        }
    };
    auto setting = runInBackground(std::move(work));
    const std::optional<QString> failure = co_await std::move(setting);
    if (failure)
        qCWarning(lcSettings).noquote() << "The screenshot tool's folder was not changed:" << *failure;
    if (!model)
        co_return;
    // Written only after set() succeeded; a failed attempt leaves an earlier agreement as it was.
    if (!failure && model->m_seams.defaults)
        model->m_seams.defaults->setBoolean(agreedKey, true);
    model->setToolState(failure ? ToolState::failed : ToolState::done);
}

void CaptureSettingsModel::setToolState(ToolState state)
{
    m_toolState = state;
    emit changed();
}

QString CaptureSettingsModel::failureLine()
{
    return QStringLiteral("Couldn't change the screenshot tool's folder.");
}

QString CaptureSettingsModel::unsupportedLine()
{
    return QStringLiteral("Your desktop's screenshot tool has no folder setting Tallowin can change.");
}

bool CaptureSettingsModel::notesSourceContext() const
{
    // Missing defaults and a key never written both read as no consent.
    return m_seams.defaults && m_seams.defaults->boolean(CaptureService::consentKey).value_or(false);
}

void CaptureSettingsModel::setNotesSourceContext(bool on)
{
    if (!m_seams.defaults)
        return;
    m_seams.defaults->setBoolean(CaptureService::consentKey, on);
    // The consent lies in the user defaults, not in the settings store, so settingsChanged does
    // not report it and the signal is sent from here.
    emit changed();
}

QCoro::Task<> CaptureSettingsModel::checkAccessibility(QPointer<CaptureSettingsModel> model,
                                                       std::function<BrowserAddressReader::Accessibility()> check)
{
    auto asking = runInBackground(std::move(check));
    const BrowserAddressReader::Accessibility found = co_await std::move(asking);
    if (!model)
        co_return;
    model->m_accessibility = found;
    emit model->changed();
}

QString CaptureSettingsModel::addressLine() const
{
    // An empty optional equals neither value, so until the check has answered both tests fail and
    // the line stays empty.
    if (m_accessibility == BrowserAddressReader::Accessibility::off)
        return accessibilityOffLine();
    if (m_accessibility == BrowserAddressReader::Accessibility::absent)
        return accessibilityAbsentLine();
    return QString();
}

QString CaptureSettingsModel::accessibilityOffLine()
{
    return QStringLiteral("A browser's address is noted only while the desktop's accessibility is on. To turn it on, "
                          "run gsettings set org.gnome.desktop.interface toolkit-accessibility true, then restart the "
                          "browser.");
}

QString CaptureSettingsModel::accessibilityAbsentLine()
{
    return QStringLiteral("A browser's address is noted only where the desktop's accessibility service (at-spi2-core) "
                          "runs.");
}

std::optional<QString> CaptureSettingsModel::notWatchedText(const QString &folder)
{
    // The problem is placed in the middle of a sentence, so it has to read on after "Not watched:"
    // and bring no full stop of its own.
    const std::optional<QString> problem = FileWatcher::watchProblem(SettingsPaths::expandingHome(folder));
    if (!problem)
        return std::nullopt;
    return QStringLiteral("Not watched: %1.").arg(*problem);
}
