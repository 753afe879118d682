/*
 * Puts each system call behind a check that can make it fail without being made. Every wrapper
 * passes its Call value to intercept() and hands the answer to refused(), which sets errno, so a
 * forced failure and a real one look alike to callers: -1 with errno set. The only state is the
 * atomic pointer behind shared(), which falls back to a plain instance while it is null.
 */
#include "HalvernCore/Platform/FileSystemCalls.h"

#include <atomic>
#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// Not owned: an instance set here must outlive every thread still using it, since nothing counts
// the references shared() has given out.
std::atomic<FileSystemCalls *> sharedCalls{ nullptr };

FileSystemCalls &plainCalls()
{
    // Built on first use, which C++ guarantees happens once even when several threads arrive
    // together.
    static FileSystemCalls calls;
    return calls;
}

// Each wrapper asks intercept() first; a refused call fails with errno set, as the real one would.
bool refused(int errorNumber)
{
    if (errorNumber == 0)
        return false;
    errno = errorNumber;
    return true;
}

} // namespace

FileSystemCalls &FileSystemCalls::shared()
{
    // Loaded once, so the null test and the dereference see the same pointer even if setShared()
    // runs in between.
    FileSystemCalls *calls = sharedCalls.load();
    return calls ? *calls : plainCalls();
}

void FileSystemCalls::setShared(FileSystemCalls *calls)
{
    sharedCalls.store(calls);
}

int FileSystemCalls::intercept(Call, const char *, const char *)
{
    // 0 lets the call through; an override returning EXDEV for Call::link, say, makes link()
    // return -1 with errno EXDEV.
    return 0;
}

int FileSystemCalls::lstat(const char *path, struct stat *status)
{
    if (refused(intercept(Call::lstat, path, nullptr)))
        return -1;
    // Reports on a symlink itself rather than on its target, so callers can tell a link from a
    // regular file.
    return ::lstat(path, status);
}

int FileSystemCalls::fstat(int descriptor, struct stat *status)
{
    // Calls on a descriptor have no path to pass, so an override can tell them apart only by the
    // Call value.
    if (refused(intercept(Call::fstat, nullptr, nullptr)))
        return -1;
    return ::fstat(descriptor, status);
}

int FileSystemCalls::open(const char *path, int flags, mode_t mode)
{
    // Asked once, outside the retry loop: an EINTR from intercept() reaches the caller, while a
    // real one is retried.
    if (refused(intercept(Call::open, path, nullptr)))
        return -1;
    int descriptor;
    do
        descriptor = ::open(path, flags, mode);
    while (descriptor < 0 && errno == EINTR);
    return descriptor;
}

int FileSystemCalls::close(int descriptor)
{
    // A refused close leaves the descriptor open, because the real call is not made.
    if (refused(intercept(Call::close, nullptr, nullptr)))
        return -1;
    // Never retried: on Linux the descriptor is gone even when close reports EINTR.
    return ::close(descriptor);
}

ssize_t FileSystemCalls::read(int descriptor, void *buffer, size_t size)
{
    if (refused(intercept(Call::read, nullptr, nullptr)))
        return -1;
    ssize_t count;
    do
        count = ::read(descriptor, buffer, size);
    while (count < 0 && errno == EINTR);
    // May be less than size, and 0 means end of file; the loop repeats only interrupted calls, so
    // reading on is up to the caller.
    return count;
}

ssize_t FileSystemCalls::write(int descriptor, const void *buffer, size_t size)
{
    if (refused(intercept(Call::write, nullptr, nullptr)))
        return -1;
    ssize_t count;
    do
        count = ::write(descriptor, buffer, size);
    while (count < 0 && errno == EINTR);
    // A short write is returned as it is: with 3000 of 4096 bytes written, the caller must send
    // the other 1096.
    return count;
}

int FileSystemCalls::fsync(int descriptor)
{
    if (refused(intercept(Call::fsync, nullptr, nullptr)))
        return -1;
    return ::fsync(descriptor);
}

int FileSystemCalls::ftruncate(int descriptor, off_t length)
{
    if (refused(intercept(Call::ftruncate, nullptr, nullptr)))
        return -1;
    return ::ftruncate(descriptor, length);
}

int FileSystemCalls::fchmod(int descriptor, mode_t mode)
{
    if (refused(intercept(Call::fchmod, nullptr, nullptr)))
        return -1;
    return ::fchmod(descriptor, mode);
}

int FileSystemCalls::futimens(int descriptor, const struct timespec times[2])
{
    if (refused(intercept(Call::futimens, nullptr, nullptr)))
        return -1;
    return ::futimens(descriptor, times);
}

int FileSystemCalls::renameNoReplace(const char *from, const char *to)
{
    if (refused(intercept(Call::renameNoReplace, from, to)))
        return -1;
    // Fails with EEXIST when `to` exists, and typically with EINVAL where the file system does not
    // know the flag. AT_FDCWD resolves relative paths against the working directory, as rename()
    // does.
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

int FileSystemCalls::rename(const char *from, const char *to)
{
    if (refused(intercept(Call::rename, from, to)))
        return -1;
    // Replaces an existing file at `to` without a word, so the caller must know what lies there.
    return ::rename(from, to);
}

int FileSystemCalls::link(const char *from, const char *to)
{
    if (refused(intercept(Call::link, from, to)))
        return -1;
    // Fails with EEXIST rather than replacing. On success both names lead to the same file until
    // one is unlinked.
    return ::link(from, to);
}

int FileSystemCalls::unlink(const char *path)
{
    if (refused(intercept(Call::unlink, path, nullptr)))
        return -1;
    return ::unlink(path);
}

int FileSystemCalls::makeFolder(const char *path, mode_t mode)
{
    if (refused(intercept(Call::makeFolder, path, nullptr)))
        return -1;
    // The process umask still clears bits from mode.
    return ::mkdir(path, mode);
}

ssize_t FileSystemCalls::listAttributes(int descriptor, char *names, size_t size)
{
    if (refused(intercept(Call::listAttributes, nullptr, nullptr)))
        return -1;
    // Fills names with NUL-terminated strings back to back; a size of 0 only returns the room
    // needed.
    return ::flistxattr(descriptor, names, size);
}

ssize_t FileSystemCalls::getAttribute(int descriptor, const char *name, void *value, size_t size)
{
    if (refused(intercept(Call::getAttribute, nullptr, name)))
        return -1;
    return ::fgetxattr(descriptor, name, value, size);
}

ssize_t FileSystemCalls::getAttribute(const char *path, const char *name, void *value, size_t size)
{
    if (refused(intercept(Call::getAttribute, path, name)))
        return -1;
    return ::getxattr(path, name, value, size);
}

int FileSystemCalls::setAttribute(int descriptor, const char *name, const void *value, size_t size)
{
    if (refused(intercept(Call::setAttribute, nullptr, name)))
        return -1;
    // Flags of 0 create the attribute or replace its value, whichever applies.
    return ::fsetxattr(descriptor, name, value, size, 0);
}

int FileSystemCalls::setAttribute(const char *path, const char *name, const void *value, size_t size)
{
    if (refused(intercept(Call::setAttribute, path, name)))
        return -1;
    // The path forms follow a symlink to its target.
    return ::setxattr(path, name, value, size, 0);
}

int FileSystemCalls::removeAttribute(const char *path, const char *name)
{
    if (refused(intercept(Call::removeAttribute, path, name)))
        return -1;
    return ::removexattr(path, name);
}
