#include "HalvernCore/Platform/FileMover.h"

#include "HalvernCore/Platform/FileOperationError.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Case = FileOperationError::Case;

const QString moveAction = QStringLiteral("move");

// A file system that does not know RENAME_NOREPLACE says so in one of these ways.
bool refusesNoReplaceFlag(int errorNumber)
{
    return errorNumber == EINVAL || errorNumber == ENOSYS || errorNumber == EOPNOTSUPP;
}

bool refusesHardLinks(int errorNumber)
{
    return errorNumber == EPERM || errorNumber == EOPNOTSUPP;
}

bool sameFile(const struct stat &first, const struct stat &second)
{
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool sameContentsStamp(const struct stat &first, const struct stat &second)
{
    return sameFile(first, second) && first.st_size == second.st_size
        && first.st_mtim.tv_sec == second.st_mtim.tv_sec && first.st_mtim.tv_nsec == second.st_mtim.tv_nsec;
}

enum class Placement { placed, taken, crossDevice };

// Closes its descriptor when it goes, unless it was closed (and checked) before.
class Descriptor
{
public:
    Descriptor(FileSystemCalls &calls, int descriptor)
        : m_calls(calls)
        , m_descriptor(descriptor)
    {
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    ~Descriptor()
    {
        if (m_descriptor >= 0)
            m_calls.close(m_descriptor);
    }

    bool isOpen() const { return m_descriptor >= 0; }
    int get() const { return m_descriptor; }
    // The errno of a failed close, else 0.
    int close()
    {
        const int result = m_calls.close(m_descriptor);
        m_descriptor = -1;
        return result == 0 ? 0 : errno;
    }

private:
    FileSystemCalls &m_calls;
    int m_descriptor;
};

// One move in progress: its paths in both forms and the calls, so that every step fails with
// the move's own error.
class Move
{
public:
    Move(FileSystemCalls &calls, const QString &from, const QString &to)
        : m_calls(calls)
        , m_fromText(from)
        , m_toText(to)
        , m_from(QFile::encodeName(from))
        , m_to(QFile::encodeName(to))
    {
    }

    void run(const FileMover::TemporaryCopyObserver &observer);

private:
    [[noreturn]] void fail(Case errorCase, int errorNumber) const
    {
        throw FileOperationError(errorCase, errorNumber, moveAction, m_fromText, m_toText);
    }

    Placement place(const QByteArray &source, const QByteArray &target);
    Placement placeOntoPlaceholder(const QByteArray &source, const QByteArray &target);
    void moveAcrossDevices(const FileMover::TemporaryCopyObserver &observer);
    int openTemporaryCopy(
        const QString &folder, const FileMover::TemporaryCopyObserver &observer, QByteArray &path);
    void copyContents(int source, int copy);
    void copyUserAttributes(int source, int copy);
    void syncFolder(const QByteArray &folder);
    void removeIfStill(const QByteArray &path, const struct stat &status);

    FileSystemCalls &m_calls;
    QString m_fromText;
    QString m_toText;
    QByteArray m_from;
    QByteArray m_to;
};

void Move::run(const FileMover::TemporaryCopyObserver &observer)
{
    struct stat status;
    if (m_calls.lstat(m_from.constData(), &status) != 0) {
        const int errorNumber = errno;
        fail(errorNumber == ENOENT ? Case::sourceMissing : Case::failed, errorNumber);
    }
    if (!S_ISREG(status.st_mode))
        fail(Case::notARegularFile, 0);

    switch (place(m_from, m_to)) {
    case Placement::placed:
        return;
    case Placement::taken:
        fail(Case::destinationTaken, EEXIST);
    case Placement::crossDevice:
        moveAcrossDevices(observer);
        return;
    }
}

// The no-replace step on one file system, with its two fallbacks.
Placement Move::place(const QByteArray &source, const QByteArray &target)
{
    if (m_calls.renameNoReplace(source.constData(), target.constData()) == 0)
        return Placement::placed;
    int errorNumber = errno;
    if (errorNumber == EEXIST)
        return Placement::taken;
    if (errorNumber == EXDEV)
        return Placement::crossDevice;
    if (!refusesNoReplaceFlag(errorNumber)) {
        struct stat status;
        if (errorNumber == ENOENT && m_calls.lstat(source.constData(), &status) != 0)
            fail(Case::sourceMissing, ENOENT);
        fail(Case::failed, errorNumber);
    }

    if (m_calls.link(source.constData(), target.constData()) == 0) {
        if (m_calls.unlink(source.constData()) == 0)
            return Placement::placed;
        errorNumber = errno;
        m_calls.unlink(target.constData()); // our own second name of the file, nothing else
        fail(Case::failed, errorNumber);
    }
    errorNumber = errno;
    if (errorNumber == EEXIST)
        return Placement::taken;
    if (errorNumber == EXDEV)
        return Placement::crossDevice;
    if (!refusesHardLinks(errorNumber))
        fail(Case::failed, errorNumber);

    return placeOntoPlaceholder(source, target);
}

// Where neither the flag nor hard links work, the exclusive create is what reserves the name:
// the plain rename that follows can only replace the empty file made here.
Placement Move::placeOntoPlaceholder(const QByteArray &source, const QByteArray &target)
{
    Descriptor placeholder(m_calls,
        m_calls.open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!placeholder.isOpen()) {
        const int errorNumber = errno;
        if (errorNumber == EEXIST)
            return Placement::taken;
        fail(Case::failed, errorNumber);
    }
    struct stat placeholderStatus;
    const bool known = m_calls.fstat(placeholder.get(), &placeholderStatus) == 0;
    placeholder.close();

    if (m_calls.rename(source.constData(), target.constData()) == 0)
        return Placement::placed;
    const int errorNumber = errno;
    if (known)
        removeIfStill(target, placeholderStatus);
    if (errorNumber == EXDEV)
        return Placement::crossDevice;
    fail(Case::failed, errorNumber);
}

// Removes what we made at `path`, and only that: a file someone else put there stays.
void Move::removeIfStill(const QByteArray &path, const struct stat &status)
{
    struct stat current;
    if (m_calls.lstat(path.constData(), &current) == 0 && sameFile(current, status))
        m_calls.unlink(path.constData());
}

void Move::moveAcrossDevices(const FileMover::TemporaryCopyObserver &observer)
{
    Descriptor source(m_calls, m_calls.open(m_from.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!source.isOpen()) {
        const int errorNumber = errno;
        if (errorNumber == ELOOP)
            fail(Case::notARegularFile, 0);
        fail(errorNumber == ENOENT ? Case::sourceMissing : Case::failed, errorNumber);
    }
    struct stat sourceStatus;
    if (m_calls.fstat(source.get(), &sourceStatus) != 0)
        fail(Case::failed, errno);
    if (!S_ISREG(sourceStatus.st_mode))
        fail(Case::notARegularFile, 0);

    const QString folderText = QFileInfo(m_toText).path();
    const QByteArray folder = QFile::encodeName(folderText);
    QByteArray copyPath;
    Descriptor copy(m_calls, openTemporaryCopy(folderText, observer, copyPath));

    // Until it is in place, the copy goes again whatever ends the move early.
    bool copyPlaced = false;
    struct stat copyStatus
    {
    };
    struct CopyRemover
    {
        Move &move;
        const QByteArray &path;
        const bool &placed;
        ~CopyRemover()
        {
            if (!placed)
                move.m_calls.unlink(path.constData());
        }
    } remover{ *this, copyPath, copyPlaced };

    copyContents(source.get(), copy.get());
    copyUserAttributes(source.get(), copy.get());
    // What the destination cannot hold (a mode on vfat) is dropped, as a file manager does.
    m_calls.fchmod(copy.get(), sourceStatus.st_mode & 07777);
    const struct timespec times[2] = { sourceStatus.st_atim, sourceStatus.st_mtim };
    m_calls.futimens(copy.get(), times);
    if (m_calls.fsync(copy.get()) != 0)
        fail(Case::failed, errno);
    if (m_calls.fstat(copy.get(), &copyStatus) != 0)
        fail(Case::failed, errno);
    if (const int errorNumber = copy.close())
        fail(Case::failed, errorNumber);
    syncFolder(folder);

    switch (place(copyPath, m_to)) {
    case Placement::placed:
        copyPlaced = true;
        break;
    case Placement::taken:
        fail(Case::destinationTaken, EEXIST);
    case Placement::crossDevice:
        fail(Case::failed, EXDEV);
    }

    // From here the copy has the destination's name; a failure takes it away again, so the
    // person's file is never in two places, nor in none.
    try {
        syncFolder(folder);
        struct stat current;
        if (m_calls.lstat(m_from.constData(), &current) != 0) {
            const int errorNumber = errno;
            fail(errorNumber == ENOENT ? Case::sourceChanged : Case::failed, errorNumber);
        }
        if (!sameContentsStamp(current, sourceStatus))
            fail(Case::sourceChanged, 0);
        if (m_calls.unlink(m_from.constData()) != 0)
            fail(Case::failed, errno);
    } catch (...) {
        removeIfStill(m_to, copyStatus);
        throw;
    }
    try {
        syncFolder(QFile::encodeName(QFileInfo(m_fromText).path()));
    } catch (const FileOperationError &) {
        // The file has moved; only the source folder's entry may not be on disk yet.
    }
}

// Makes the copy's file under a fresh name; the observer hears each name before it exists.
int Move::openTemporaryCopy(
    const QString &folder, const FileMover::TemporaryCopyObserver &observer, QByteArray &path)
{
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString name = FileMover::temporaryCopyPrefix
            + QString::number(QRandomGenerator::system()->generate64(), 16)
                  .rightJustified(16, QLatin1Char('0'));
        const QString pathText = folder + QLatin1Char('/') + name;
        if (observer)
            observer(pathText);
        path = QFile::encodeName(pathText);
        const int descriptor
            = m_calls.open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (descriptor >= 0)
            return descriptor;
        if (errno != EEXIST)
            fail(Case::failed, errno);
    }
    fail(Case::failed, EEXIST);
}

void Move::copyContents(int source, int copy)
{
    std::vector<char> buffer(256 * 1024);
    for (;;) {
        const ssize_t count = m_calls.read(source, buffer.data(), buffer.size());
        if (count < 0)
            fail(Case::failed, errno);
        if (count == 0)
            return;
        for (ssize_t written = 0; written < count;) {
            const ssize_t step = m_calls.write(copy, buffer.data() + written, size_t(count - written));
            if (step < 0)
                fail(Case::failed, errno);
            written += step;
        }
    }
}

// Tags and other user.* attributes travel with the file; the destination may hold none.
void Move::copyUserAttributes(int source, int copy)
{
    const ssize_t size = m_calls.listAttributes(source, nullptr, 0);
    if (size <= 0)
        return;
    std::vector<char> names(size_t(size) + 1, '\0');
    const ssize_t listed = m_calls.listAttributes(source, names.data(), size_t(size));
    if (listed <= 0)
        return;
    std::vector<char> value;
    for (const char *name = names.data(); name < names.data() + listed; name += std::strlen(name) + 1) {
        if (std::strncmp(name, "user.", 5) != 0)
            continue;
        const ssize_t valueSize = m_calls.getAttribute(source, name, nullptr, 0);
        if (valueSize < 0)
            continue;
        value.resize(size_t(valueSize) + 1);
        const ssize_t read = m_calls.getAttribute(source, name, value.data(), size_t(valueSize));
        if (read >= 0)
            m_calls.setAttribute(copy, name, value.data(), size_t(read));
    }
}

void Move::syncFolder(const QByteArray &folder)
{
    Descriptor descriptor(m_calls, m_calls.open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!descriptor.isOpen())
        fail(Case::failed, errno);
    // Some file systems cannot sync a folder at all; their entries are as durable as they get.
    if (m_calls.fsync(descriptor.get()) != 0 && errno != EINVAL && errno != EOPNOTSUPP)
        fail(Case::failed, errno);
}

} // namespace

FileMover::FileMover(FileSystemCalls *calls)
    : m_calls(calls)
{
}

FileMover &FileMover::shared()
{
    static FileMover mover;
    return mover;
}

FileSystemCalls &FileMover::calls() const
{
    return m_calls ? *m_calls : FileSystemCalls::shared();
}

void FileMover::move(const QString &from, const QString &to, const TemporaryCopyObserver &observer) const
{
    Move(calls(), from, to).run(observer);
}
