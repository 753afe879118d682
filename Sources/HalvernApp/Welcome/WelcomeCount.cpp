#include "HalvernApp/Welcome/WelcomeCount.h"

#include "HalvernCore/Documents/FileKind.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <memory>

namespace WelcomeCount {

namespace {

struct DirectoryCloser
{
    void operator()(DIR *directory) const { closedir(directory); }
};

// Whether the entry is a regular file, not following a link; the directory's own type
// field spares a stat call where the file system fills it in.
bool isRegularFile(DIR *directory, const dirent &entry)
{
    if (entry.d_type == DT_REG)
        return true;
    if (entry.d_type != DT_UNKNOWN)
        return false;
    struct stat status {};
    if (fstatat(dirfd(directory), entry.d_name, &status, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    return S_ISREG(status.st_mode);
}

}

qint64 files(const QString &folder)
{
    const QByteArray path = QFile::encodeName(folder);
    if (path.isEmpty())
        return 0;
    const std::unique_ptr<DIR, DirectoryCloser> directory(opendir(path.constData()));
    if (!directory)
        return 0;
    qint64 count = 0;
    while (const dirent *entry = readdir(directory.get())) {
        // Hidden entries, "." and ".." among them.
        if (entry->d_name[0] == '.')
            continue;
        if (!isRegularFile(directory.get(), *entry))
            continue;
        if (FileKinds::isIncomplete(QFile::decodeName(entry->d_name)))
            continue;
        ++count;
    }
    return count;
}

}
