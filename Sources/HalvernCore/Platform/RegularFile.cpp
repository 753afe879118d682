#include "HalvernCore/Platform/RegularFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace RegularFile {

namespace {

std::function<void(const QString &)> &afterFirstLook()
{
    static std::function<void(const QString &)> hook;
    return hook;
}

QString systemReason(int errorNumber)
{
    return QString::fromLocal8Bit(std::strerror(errorNumber));
}

} // namespace

std::unique_ptr<QFile> open(const QString &path)
{
    const QByteArray nativePath = QFile::encodeName(path);
    // A first look spares opening a device at all: opening some has effects of its own.
    struct stat status
    {
    };
    if (nativePath.isEmpty() || ::lstat(nativePath.constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return nullptr;
    if (afterFirstLook())
        afterFirstLook()(path);
    // Non-blocking, so that a pipe put in its place since cannot hold the open; no link
    // put in its place since is followed.
    const int descriptor
        = ::open(nativePath.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0)
        return nullptr;
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        return nullptr;
    }
    // Reads of a regular file never block on O_NONBLOCK, but the flag is no promise for later.
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (flags >= 0)
        ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK);
    auto file = std::make_unique<QFile>();
    if (!file->open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        return nullptr;
    }
    return file;
}

bool isRegular(const QString &path)
{
    struct stat status
    {
    };
    const QByteArray nativePath = QFile::encodeName(path);
    return !nativePath.isEmpty() && ::lstat(nativePath.constData(), &status) == 0 && S_ISREG(status.st_mode);
}

QString failureReason(const QString &path)
{
    const QByteArray nativePath = QFile::encodeName(path);
    struct stat status
    {
    };
    if (nativePath.isEmpty())
        return QStringLiteral("no path");
    if (::lstat(nativePath.constData(), &status) != 0)
        return systemReason(errno);
    if (S_ISLNK(status.st_mode))
        return QStringLiteral("a symbolic link, which is not followed");
    if (!S_ISREG(status.st_mode))
        return QStringLiteral("not a regular file");
    const int descriptor
        = ::open(nativePath.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0)
        return systemReason(errno);
    ::close(descriptor);
    return QStringLiteral("the file changed while it was opened");
}

void setAfterFirstLook(std::function<void(const QString &path)> hook)
{
    afterFirstLook() = std::move(hook);
}

} // namespace RegularFile
