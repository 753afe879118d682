/*
 * Judges by the executable's resolved location whether this copy is installed, then compares the
 * stored login wish with the login item's reported state and acts only where the two differ. The
 * forms without arguments pass the running program and the real item to the forms that do the
 * work.
 */
#include "HalvernApp/Settings/Journey.h"

#include "HalvernCore/Models/AppSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace Journey {

namespace {

QString canonical(const QString &path)
{
    // Empty when nothing exists at the path, so a missing home is only tidied as text.
    const QString resolved = QFileInfo(path).canonicalFilePath();
    return resolved.isEmpty() ? QDir::cleanPath(path) : resolved;
}

}

bool isInstalled()
{
    return isInstalled(QCoreApplication::applicationFilePath(), QDir::homePath());
}

bool isInstalled(const QString &executable, const QString &home)
{
    const QString path = QFileInfo(executable).canonicalFilePath();
    if (path.isEmpty())
        return false;
    // The closing slashes keep /usrlocal from matching /usr/. Home is resolved as well because the
    // program's path is, and a linked home would otherwise never match.
    const QStringList places{QStringLiteral("/usr/"), QStringLiteral("/opt/"), canonical(home) + QStringLiteral("/.local/")};
    for (const QString &place : places) {
        if (path.startsWith(place))
            return true;
    }
    return false;
}

void offerMoveToApplications()
{
}

void syncLoginItem()
{
    syncLoginItem(LoginItem(), isInstalled());
}

void syncLoginItem(const LoginItem &item, bool installed)
{
    if (!installed)
        return;
    const bool wanted = AppSettings::shared().launchAtLogin;
    const bool enabled = item.status() == LoginItem::Status::enabled;
    try {
        if (wanted && !enabled)
            item.registerItem();
        else if (!wanted && enabled)
            item.unregisterItem();
    } catch (const LoginItemError &) {
        // The next launch tries again.
    }
}

}
