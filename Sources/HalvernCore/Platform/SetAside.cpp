/*
 * Renames a file beside itself under a free name. moveAside() tries asideName()'s name, then
 * numbered ones, through moveNoReplace(), and errno tells it whether another try makes sense, so
 * errno must survive from the failed call to that check.
 */
#include "HalvernCore/Platform/SetAside.h"

#include "HalvernCore/Platform/FileSystemCalls.h"

#include <QFile>

#include <cerrno>

namespace SetAside {

QString asideName(const QString &path, const QString &label, const QDateTime &now)
{
    return path + u'.' + label + u'-' + now.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
}

bool moveNoReplace(const QString &from, const QString &to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    FileSystemCalls &calls = FileSystemCalls::shared();
    if (calls.renameNoReplace(source.constData(), target.constData()) == 0)
        return true;
    // Only these errors lead to the fallback; others, EEXIST among them, are final.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return false;
    // A file system without the no-replace rename: a second name, then the first let go.
    if (calls.link(source.constData(), target.constData()) != 0)
        return false;
    if (calls.unlink(source.constData()) == 0)
        return true;
    // Taking the second name back can overwrite errno, so the reason the first unlink failed is
    // saved and restored.
    const int failure = errno;
    calls.unlink(target.constData());
    errno = failure;
    return false;
}

std::optional<QString> moveAside(const QString &path, const QString &label, const QDateTime &now)
{
    const QString base = asideName(path, label, now);
    for (int number = 1; number < 100; ++number) {
        const QString candidate = number == 1 ? base : base + u'-' + QString::number(number);
        // No-replace: a file an earlier run set aside under the same name stays.
        if (moveNoReplace(path, candidate))
            return candidate;
        // Only a taken name is worth another number; after "-99" it gives up.
        if (errno != EEXIST)
            return std::nullopt;
    }
    return std::nullopt;
}

}
