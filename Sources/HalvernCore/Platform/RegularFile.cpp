#include "Platform/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace RegularFile {

std::unique_ptr<QFile> open(const QString &path)
{
    const QByteArray nativePath = QFile::encodeName(path);
    // A first look spares opening a device at all: opening some has effects of its own.
    struct stat status
    {
    };
    if (nativePath.isEmpty() || ::stat(nativePath.constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return nullptr;
    // Non-blocking, so that a pipe put in its place since cannot hold the open.
    const int descriptor = ::open(nativePath.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0)
        return nullptr;
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        return nullptr;
    }
    auto file = std::make_unique<QFile>();
    if (!file->open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        return nullptr;
    }
    return file;
}

} // namespace RegularFile
