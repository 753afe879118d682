/*
 * Marks folders with an extended attribute, then climbs from a folder towards the root, removing
 * marked ones until a check or rmdir stops it.
 */
#include "HalvernCore/Platform/MadeFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/xattr.h>
#include <unistd.h>

namespace MadeFolders {

namespace {

constexpr char markValue[] = "filing";

}

bool mark(const QString &folder)
{
    const QByteArray path = QFile::encodeName(folder);
    return ::setxattr(path.constData(), attributeName, markValue, sizeof markValue - 1, 0) == 0;
}

bool isMarked(const QString &folder)
{
    const QByteArray path = QFile::encodeName(folder);
    // The buffer is one byte longer than the mark, so a longer value cannot pass for it: "filing"
    // must give exactly 6 of 7.
    char value[sizeof markValue] = {};
    const ssize_t size = ::getxattr(path.constData(), attributeName, value, sizeof value);
    return size == ssize_t(sizeof markValue - 1) && QByteArray(value, int(size)) == markValue;
}

int removeEmpty(const QString &folder)
{
    int removed = 0;
    for (QString current = QDir::cleanPath(folder); current != QLatin1String("/") && !current.isEmpty();
         current = QFileInfo(current).path()) {
        // isDir() follows symbolic links, so a link to a folder has to be ruled out separately.
        const QFileInfo info(current);
        if (info.isSymLink() || !info.isDir() || !isMarked(current))
            break;
        // rmdir takes only an empty folder: whatever came into it meanwhile keeps it.
        if (::rmdir(QFile::encodeName(current).constData()) != 0)
            break;
        ++removed;
    }
    return removed;
}

}
