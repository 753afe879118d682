#pragma once

// What the Capture settings page shows and does: the watched folders (each change restarts
// watching), the screenshot inbox, pointing the desktop's screenshot tool at the inbox, the
// capture preview, the consent to note where each screenshot came from, and whether the
// desktop's accessibility lets a browser's address be read. The engine's restart, the folder
// picker, the screenshot tool, the user defaults and the accessibility check are seams. Main
// thread.

#include "HalvernCore/Models/SettingsStore.h"
#include "HalvernCore/Platform/BrowserAddressReader.h"
#include "HalvernCore/Platform/ScreenshotLocation.h"
#include "HalvernApp/Settings/Reveal.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class UserDefaults;

class CaptureSettingsModel : public QObject
{
    Q_OBJECT

public:
    // Set in the user defaults once the person had the screenshot tool pointed at the inbox;
    // only then does a launch point it there again.
    static inline const QString agreedKey = QStringLiteral("screenshotLocation.agreed");

    // The modal picker of one folder with its accept button's title; the path in its "~"
    // form, or none.
    using FolderChooser = std::function<std::optional<QString>(const QString &prompt)>;

    struct Seams
    {
        std::function<void()> restartWatching;
        FolderChooser chooseFolder;
        ScreenshotLocation *location = nullptr; // set() runs on a pool thread
        UserDefaults *defaults = nullptr;
        Revealer revealer; // none: the desktop's file manager
        // Asked once on a pool thread; none: the desktop's accessibility bus.
        std::function<BrowserAddressReader::Accessibility()> accessibility;
    };

    // Where the desktop's screenshot tool stands with the inbox.
    enum class ToolState {
        offered, // the button can be pressed
        working, // the tool's setting is being written
        done, // pointed at the inbox; stays until the page is made anew
        failed, // the button stays, with the failure line
        unsupported, // no button, the line that says why
    };

    CaptureSettingsModel(SettingsStore &store, Seams seams, QObject *parent = nullptr);

    // Watching. Folders are told apart by their full, clean paths: "~/Pictures" and
    // "/home/me/Pictures/" are one folder.
    // Each watched folder once, in the form it was first listed in.
    QStringList watchedFolders() const;
    // The line shown under a folder the watcher cannot watch ("Not watched: it is a link to
    // /media/disk/Downloads, which is missing."); none for a folder it can.
    static std::optional<QString> notWatchedText(const QString &folder);
    // Removes every entry naming that folder: one save, one restart.
    void removeWatched(const QString &path);
    // Picks a folder ("Watch") and appends it unless it is listed already.
    void addWatched();

    // The inbox
    QString inbox() const;
    // Picks a folder ("Use") and stores it, also when it is the inbox already; a folder not
    // watched (in any form) goes first in the watched folders and watching restarts.
    void changeInbox();
    void revealInbox() const;

    // The desktop's screenshot tool
    ToolState toolState() const { return m_toolState; }
    QString toolName() const;
    // Makes the inbox folder with its parents, then points the tool there in the background.
    void saveSystemScreenshotsHere();
    static QString failureLine();
    static QString unsupportedLine();

    // The consent to note the app and window of each screenshot; off until turned on.
    bool notesSourceContext() const;
    void setNotesSourceContext(bool on);
    // What a browser's address needs that the desktop lacks; empty while that is not known
    // or nothing is lacking. The app never turns accessibility on by itself.
    QString addressLine() const;
    static QString accessibilityOffLine();
    static QString accessibilityAbsentLine();

signals:
    void changed();

private:
    static QCoro::Task<> pointTool(QPointer<CaptureSettingsModel> model, ScreenshotLocation *location, QString folder);
    static QCoro::Task<> checkAccessibility(QPointer<CaptureSettingsModel> model,
                                            std::function<BrowserAddressReader::Accessibility()> check);
    void setToolState(ToolState state);

    SettingsStore &m_store;
    Seams m_seams;
    ToolState m_toolState;
    std::optional<BrowserAddressReader::Accessibility> m_accessibility;
};
