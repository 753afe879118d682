#pragma once

// The desktop's actions on a person's files: open one with its default application and
// show files selected in the file manager. Opening never launches downloaded code: a
// desktop entry, a file with an executable bit or an installer package is shown in its
// folder instead. A missing file does nothing. UI thread.

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

class FileActions : public QObject
{
    Q_OBJECT

public:
    // Opens a URL with the desktop (QDesktopServices); tests record instead.
    using Opener = std::function<bool(const QUrl &url)>;

    static FileActions &shared();
    // The file manager is asked over bus for org.freedesktop.FileManager1.ShowItems.
    FileActions(Opener opener, QDBusConnection bus);

    void open(const QString &path);
    // Every existing file, selected together in one file manager window; without a file
    // manager on the bus, the first file's folder is opened.
    void reveal(const QStringList &paths);

    // Desktop entries, executables and installer packages (.deb, .rpm, .AppImage, .run,
    // .sh, .flatpakref, the core's installer kinds, and macOS's .dmg and .pkg, which a
    // desktop may hand to an installer of its own).
    static bool isLaunchable(const QString &path);

signals:
    // The file manager did not answer; the folder was opened instead.
    void revealedByFolder(const QString &folder);

private:
    void openFolderOf(const QString &path);

    Opener m_opener;
    QDBusConnection m_bus;
};
