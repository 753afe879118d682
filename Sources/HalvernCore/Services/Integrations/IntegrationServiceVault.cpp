/*
 * Resolves a vault path, checks names and folders inside it, and reads, writes and copies files
 * there. makeInnerFolder relies on entryAt and requireInside at each level, so a link is resolved
 * before anything is made beneath it. copyWithoutReplacing fills a temporary file through the
 * FileSystemCalls seam and leaves the final naming to FileMover. System errors go through fail,
 * which turns an errno value into an IntegrationFileError. The only state kept here is the table
 * of mutexes behind lockFor, and the file functions do not take those locks themselves.
 */
#include "HalvernCore/Services/Integrations/IntegrationServiceVault.h"

#include "HalvernCore/Platform/FileMover.h"
#include "HalvernCore/Platform/FileOperationError.h"
#include "HalvernCore/Platform/FileSystemCalls.h"
#include "HalvernCore/Services/Integrations/IntegrationService.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutexLocker>
#include <QSaveFile>
#include <QScopeGuard>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

using IntegrationError = IntegrationService::IntegrationError;

constexpr qsizetype copyChunkSize = 64 * 1024;

// Callers pass errno as an argument, so it is read before building the exception or closing a
// descriptor can change it.
[[noreturn]] void fail(const QString &path, int errorNumber)
{
    throw IntegrationFileError(path, IntegrationVault::systemReason(errorNumber));
}

// Appending the slash keeps a sibling out: with the vault /a/notes, /a/notes/x is inside but
// /a/notes2 is not. A vault at "/" needs its own case, since adding a slash would make "//". Both
// paths must already be canonical.
bool isInside(const QString &canonicalPath, const QString &canonicalVault)
{
    return canonicalPath == canonicalVault || canonicalPath.startsWith(canonicalVault + QLatin1Char('/'))
        || canonicalVault == QLatin1String("/");
}

QByteArray sha256(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw IntegrationFileError(path, file.errorString());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // The hash reads the device to its end by itself, and false means that a read failed.
    if (!hash.addData(&file))
        throw IntegrationFileError(path, file.errorString());
    return hash.result();
}

// Closes its descriptor through the seam when it goes.
class Descriptor
{
public:
    Descriptor(FileSystemCalls &calls, int descriptor)
        : m_calls(calls)
        , m_descriptor(descriptor)
    {
    }
    ~Descriptor()
    {
        if (m_descriptor >= 0)
            m_calls.close(m_descriptor);
    }
    // Not copyable, because two owners would close the same descriptor twice.
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;

    int get() const { return m_descriptor; }
    // Lets the caller see the result of closing, which the destructor drops. The descriptor is
    // forgotten even on failure, so the destructor does not close a number that may by then belong
    // to another file.
    int close()
    {
        const int result = m_calls.close(m_descriptor);
        m_descriptor = -1;
        return result;
    }

private:
    FileSystemCalls &m_calls;
    int m_descriptor;
};

// Copies until a read returns 0, the end of the file. A call interrupted by a signal (EINTR) is
// repeated. Read errors name the source path, write errors the copy's.
void copyContents(FileSystemCalls &calls, int source, int copy, const QString &sourcePath, const QString &copyPath)
{
    QByteArray buffer(copyChunkSize, Qt::Uninitialized);
    for (;;) {
        const ssize_t count = calls.read(source, buffer.data(), size_t(buffer.size()));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            fail(sourcePath, errno);
        if (count == 0)
            return;
        // A write may take fewer bytes than offered: if 40000 of 65536 are written, the next call
        // starts at offset 40000 with the remaining 25536.
        for (ssize_t written = 0; written < count;) {
            const ssize_t step = calls.write(copy, buffer.constData() + written, size_t(count - written));
            if (step < 0 && errno == EINTR)
                continue;
            if (step < 0)
                fail(copyPath, errno);
            written += step;
        }
    }
}

}

namespace IntegrationVault {

QString expandedVault(const QString &vaultPath)
{
    if (vaultPath == QLatin1String("~"))
        return QDir::homePath();
    // With the home folder /home/a, "~/Notes" loses its first character and becomes /home/a/Notes.
    // A form such as "~b" is not expanded.
    if (vaultPath.startsWith(QLatin1String("~/")))
        return QDir::cleanPath(QDir::homePath() + vaultPath.mid(1));
    return QDir::cleanPath(vaultPath);
}

bool isInnerFolder(const QString &relative)
{
    if (relative.startsWith(QLatin1Char('/')) || relative.contains(QChar(0)))
        return false;
    // Whole parts are compared, so "a..b/c" passes while "a/../b" is refused.
    const QStringList parts = relative.split(QLatin1Char('/'));
    return !parts.contains(QStringLiteral(".."));
}

bool isPlainFileName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    return std::none_of(name.begin(), name.end(), [](QChar character) {
        return character == u'/' || character.unicode() < 0x20 || character.unicode() == 0x7f;
    });
}

QString canonicalVault(const QString &vault)
{
    // Existence comes first because canonicalFilePath gives an empty string for a path that does
    // not exist.
    const QFileInfo info(vault);
    if (!info.exists())
        fail(vault, ENOENT);
    if (!info.isDir())
        fail(vault, ENOTDIR);
    return info.canonicalFilePath();
}

// Does not look for ".." itself, so relative must have passed isInnerFolder. Empty and "." parts
// add nothing: "a//./b" makes a, then a/b.
QString makeInnerFolder(const QString &vault, const QString &canonicalVault, const QString &relative)
{
    QString folder = vault;
    for (const QString &part : relative.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        folder += QLatin1Char('/') + part;
        switch (entryAt(folder)) {
        case Entry::missing:
            // The level above is inside the vault, so a folder made in it is too.
            if (::mkdir(QFile::encodeName(folder).constData(), 0777) != 0 && errno != EEXIST)
                fail(folder, errno);
            // Also covers EEXIST, where something else took the name after entryAt looked:
            // whatever is there now must be a folder inside the vault.
            requireInside(folder, canonicalVault);
            break;
        case Entry::link:
            requireInside(folder, canonicalVault);
            break;
        // A real directory arrives here, as entryAt has no value of its own for one.
        case Entry::other:
            break;
        case Entry::file:
            fail(folder, ENOTDIR);
        }
    }
    return folder;
}

void requireInside(const QString &folder, const QString &canonicalVault)
{
    // QFileInfo follows links, so a link with no target fails as ENOENT. A folder outside the
    // vault throws IntegrationError instead, which carries no path.
    const QFileInfo info(folder);
    if (!info.exists())
        fail(folder, ENOENT);
    if (!info.isDir())
        fail(folder, ENOTDIR);
    if (!isInside(info.canonicalFilePath(), canonicalVault))
        throw IntegrationError(IntegrationError::Case::fileError);
}

Entry entryAt(const QString &path)
{
    struct stat status;
    // lstat describes a link itself, where stat would report its target and hide that a link is
    // there.
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return Entry::missing;
    if (S_ISLNK(status.st_mode))
        return Entry::link;
    return S_ISREG(status.st_mode) ? Entry::file : Entry::other;
}

bool sameContents(const QString &first, const QString &second)
{
    // Files of different sizes are told apart without reading either one.
    return QFileInfo(first).size() == QFileInfo(second).size() && sha256(first) == sha256(second);
}

bool copyWithoutReplacing(const QString &source, const QString &destination)
{
    FileSystemCalls &calls = FileSystemCalls::shared();
    Descriptor input(calls, calls.open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC));
    if (input.get() < 0)
        fail(source, errno);
    // Asks about the open descriptor, so the file checked is the one read, even if the path is
    // changed in between.
    struct stat status;
    if (calls.fstat(input.get(), &status) != 0)
        fail(source, errno);
    if (!S_ISREG(status.st_mode))
        fail(source, S_ISDIR(status.st_mode) ? EISDIR : EINVAL);

    // Staying in the destination's folder means the final move need not cross file systems.
    const QString temporary = QFileInfo(destination).path() + QLatin1Char('/') + FileMover::temporaryCopyPrefix
        + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QByteArray temporaryName = QFile::encodeName(temporary);
    // O_EXCL makes the open fail if the name exists, so the copy never writes into somebody else's
    // file. The mode 0666 is narrowed by the process's umask.
    Descriptor output(calls, calls.open(temporaryName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (output.get() < 0)
        fail(destination, errno);
    // Until the copy has the destination's name, it goes again whatever ends the work.
    bool placed = false;
    const auto removeCopy = qScopeGuard([&] {
        if (!placed)
            calls.unlink(temporaryName.constData());
    });

    copyContents(calls, input.get(), output.get(), source, destination);
    // The contents are flushed before the move, so the final name does not appear on data still
    // waiting to be written. Closing is checked too, since some file systems report a write error
    // only then.
    if (calls.fsync(output.get()) != 0)
        fail(destination, errno);
    if (output.close() != 0)
        fail(destination, errno);
    try {
        FileMover::shared().move(temporary, destination);
    } catch (const FileOperationError &error) {
        // Returning here leaves placed false, so the guard deletes the temporary copy.
        if (error.errorCase() == FileOperationError::Case::destinationTaken)
            return false;
        throw IntegrationFileError(destination, error.errorNumber() != 0 ? systemReason(error.errorNumber())
                                                                         : error.description());
    }
    placed = true;
    return true;
}

void writeAtomically(const QString &path, const QByteArray &bytes)
{
    // QSaveFile writes beside the target and replaces it in commit. Leaving by an exception before
    // that discards the new data and keeps the old file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw IntegrationFileError(path, file.errorString());
    if (file.write(bytes) != bytes.size())
        throw IntegrationFileError(path, file.errorString());
    if (!file.commit())
        throw IntegrationFileError(path, file.errorString());
}

QByteArray readWhole(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw IntegrationFileError(path, file.errorString());
    QByteArray bytes = file.readAll();
    // readAll has no failure result of its own, so without this check a broken read would pass for
    // a shorter file.
    if (file.error() != QFileDevice::NoError)
        throw IntegrationFileError(path, file.errorString());
    return bytes;
}

// Keys are compared as plain strings, so callers must spell a path the same way to share its lock.
QMutex &lockFor(const QString &key)
{
    static QMutex guard;
    // The mutexes live on the heap because the hash may move its entries as it grows. Entries are
    // not removed, so a returned reference stays valid.
    static QHash<QString, std::shared_ptr<QMutex>> locks;
    QMutexLocker locker(&guard);
    std::shared_ptr<QMutex> &lock = locks[key];
    if (!lock)
        lock = std::make_shared<QMutex>();
    return *lock;
}

QString systemReason(int errorNumber)
{
    return QString::fromStdString(std::generic_category().message(errorNumber));
}

}
