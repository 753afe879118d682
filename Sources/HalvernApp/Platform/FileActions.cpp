/*
 * Opens files through an injected opener and shows them in the desktop's file manager over D-Bus.
 * open() drops a missing path, sends a launchable one to reveal(), and hands the rest to the
 * opener. reveal() asks the file manager without blocking and falls back to openFolderOf(), which
 * uses the same opener, when the bus is down or the call ends in an error.
 */
#include "HalvernApp/Platform/FileActions.h"

#include "HalvernCore/Documents/FileKind.h"
#include "HalvernApp/Support/AppLogging.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>

namespace {

const QString fileManagerService = QStringLiteral("org.freedesktop.FileManager1");
const QString fileManagerPath = QStringLiteral("/org/freedesktop/FileManager1");

}

FileActions &FileActions::shared()
{
    static FileActions instance([](const QUrl &url) { return QDesktopServices::openUrl(url); },
                                QDBusConnection::sessionBus());
    return instance;
}

FileActions::FileActions(Opener opener, QDBusConnection bus)
    : m_opener(std::move(opener))
    , m_bus(std::move(bus))
{
}

bool FileActions::isLaunchable(const QString &path)
{
    const QFileInfo info(path);
    static const QStringList launchers{QStringLiteral("desktop"), QStringLiteral("deb"),   QStringLiteral("rpm"),
                                       QStringLiteral("appimage"), QStringLiteral("run"), QStringLiteral("sh"),
                                       QStringLiteral("flatpakref"), QStringLiteral("dmg"), QStringLiteral("pkg"),
                                       QStringLiteral("mpkg")};
    // Judged by the part after the last dot, in lower case, so "Setup.AppImage" matches without
    // the file having to exist.
    if (launchers.contains(info.suffix().toLower()))
        return true;
    if (FileKinds::of(path) == FileKind::installer)
        return true;
    // Folders usually carry the execute bit too, so isFile() keeps them from counting as programs.
    return info.isFile() && info.isExecutable();
}

void FileActions::open(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        qCDebug(lcFileActions) << "Not opened, the file is gone:" << path;
        return;
    }
    if (isLaunchable(path)) {
        qCInfo(lcFileActions) << "Showing rather than running" << path;
        reveal({path});
        return;
    }
    if (!m_opener(QUrl::fromLocalFile(info.absoluteFilePath())))
        qCWarning(lcFileActions) << "The desktop could not open" << path;
}

void FileActions::reveal(const QStringList &paths)
{
    QStringList uris;
    QString first;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        if (!info.exists())
            continue;
        // Only one folder is opened as the fallback, so the first path that exists is kept for it.
        if (first.isEmpty())
            first = info.absoluteFilePath();
        uris.append(QString::fromUtf8(QUrl::fromLocalFile(info.absoluteFilePath()).toEncoded()));
    }
    if (uris.isEmpty())
        return;

    if (!m_bus.isConnected()) {
        openFolderOf(first);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(fileManagerService, fileManagerPath, fileManagerService,
                                                       QStringLiteral("ShowItems"));
    call << uris << QString();
    // The reply is awaited for 3000 ms without holding the UI thread. The lambda copies first
    // because the local is gone by then, and having this as its context drops the callback if the
    // object is destroyed earlier.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, 3000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, first] {
        watcher->deleteLater();
        if (watcher->isError()) {
            qCDebug(lcFileActions) << "No file manager answered:" << watcher->error().message();
            openFolderOf(first);
        }
    });
}

void FileActions::openFolderOf(const QString &path)
{
    // The parent of the path: "/home/a/b.pdf" gives "/home/a".
    const QString folder = QFileInfo(path).absolutePath();
    m_opener(QUrl::fromLocalFile(folder));
    emit revealedByFolder(folder);
}
