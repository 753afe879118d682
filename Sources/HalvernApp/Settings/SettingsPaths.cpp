/*
 * Converts between full paths and their "~" form by comparing text only, without looking at the
 * disk.
 */
#include "HalvernApp/Settings/SettingsPaths.h"

#include "HalvernCore/Models/AppSettings.h"

#include <QDir>

namespace SettingsPaths {

QString abbreviatingHome(const QString &path)
{
    return abbreviatingHome(path, QDir::homePath());
}

QString abbreviatingHome(const QString &path, const QString &home)
{
    QString base = home;
    // "/home/al/" becomes "/home/al", so "/home/al/docs" gives "~/docs". A lone "/" is kept and
    // refused next, as it would shorten every absolute path.
    while (base.size() > 1 && base.endsWith(u'/'))
        base.chop(1);
    if (base.isEmpty() || base == u"/")
        return path;
    if (path == base)
        return QStringLiteral("~");
    if (path.startsWith(base + u'/'))
        return u'~' + path.mid(base.size());
    return path;
}

QString expandingHome(const QString &path)
{
    return AppSettings::expandingTilde(path);
}

}
