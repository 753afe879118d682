/*
 * Shortens home paths to "~", matching whole folder names: home "/home/ann" leaves "/home/annex"
 * alone.
 */
#include "HalvernCore/Support/HomePath.h"

#include <QDir>

QString HomePath::abbreviated(const QString &path)
{
    const QString home = QDir::homePath();
    if (path == home)
        return QStringLiteral("~");
    if (path.startsWith(home + u'/'))
        return u'~' + path.sliced(home.size());
    return path;
}
