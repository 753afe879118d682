#include "SetAside.h"

#include "Platform/FileSystemCalls.h"

#include <QFile>

#include <cerrno>

namespace SetAside {

QString asideName(const QString &path, const QString &label, const QDateTime &now)
{
    return path + u'.' + label + u'-' + now.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
}

std::optional<QString> moveAside(const QString &path, const QString &label, const QDateTime &now)
{
    const QString base = asideName(path, label, now);
    for (int number = 1; number < 100; ++number) {
        const QString candidate = number == 1 ? base : base + u'-' + QString::number(number);
        const QByteArray from = QFile::encodeName(path);
        const QByteArray to = QFile::encodeName(candidate);
        FileSystemCalls &calls = FileSystemCalls::shared();
        // No-replace: a file an earlier run set aside under the same name stays.
        if (calls.renameNoReplace(from.constData(), to.constData()) == 0)
            return candidate;
        if (errno == EINVAL || errno == ENOSYS) {
            // A file system without the no-replace rename: a second name, then the first let go.
            if (calls.link(from.constData(), to.constData()) == 0) {
                if (calls.unlink(from.constData()) == 0)
                    return candidate;
                calls.unlink(to.constData());
                return std::nullopt;
            }
        }
        if (errno != EEXIST)
            return std::nullopt;
    }
    return std::nullopt;
}

}
