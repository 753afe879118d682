#pragma once

// The system calls behind the file operations of Platform/ (the mover, the trash, the tags and
// the in-flight notes), each made in one place. Tests subclass FileSystemCalls and answer
// intercept() to make a call fail with an errno of their choosing or to stop the process at a
// given call; the plain instance lets every call through. Any thread may use it.

#include <sys/types.h>

#include <cstddef>

struct stat;
struct timespec;

class FileSystemCalls
{
public:
    enum class Call {
        lstat,
        fstat,
        open,
        close,
        read,
        write,
        fsync,
        ftruncate,
        fchmod,
        futimens,
        renameNoReplace, // renameat2 with RENAME_NOREPLACE
        rename, // a plain rename, only ever onto an empty placeholder of our own
        link,
        unlink,
        makeFolder, // mkdir
        listAttributes, // flistxattr
        getAttribute, // fgetxattr or getxattr
        setAttribute, // fsetxattr or setxattr
        removeAttribute, // removexattr
    };

    virtual ~FileSystemCalls() = default;

    // The instance the shared mover, trash, tags and notes use: the plain one unless a test
    // set its own. setShared(nullptr) brings the plain one back.
    static FileSystemCalls &shared();
    static void setShared(FileSystemCalls *calls);

    // Asked before each call with its paths: the second path of a rename or link, the
    // attribute's name for the attribute calls; null for what a call does not have. An errno
    // other than 0 makes the call fail with it without being made.
    virtual int intercept(Call call, const char *path, const char *otherPath);

    int lstat(const char *path, struct stat *status);
    int fstat(int descriptor, struct stat *status);
    int open(const char *path, int flags, mode_t mode = 0);
    int close(int descriptor);
    ssize_t read(int descriptor, void *buffer, size_t size);
    ssize_t write(int descriptor, const void *buffer, size_t size);
    int fsync(int descriptor);
    int ftruncate(int descriptor, off_t length);
    int fchmod(int descriptor, mode_t mode);
    int futimens(int descriptor, const struct timespec times[2]);
    int renameNoReplace(const char *from, const char *to);
    int rename(const char *from, const char *to);
    int link(const char *from, const char *to);
    int unlink(const char *path);
    int makeFolder(const char *path, mode_t mode);

    // User extended attributes.
    ssize_t listAttributes(int descriptor, char *names, size_t size);
    ssize_t getAttribute(int descriptor, const char *name, void *value, size_t size);
    ssize_t getAttribute(const char *path, const char *name, void *value, size_t size);
    int setAttribute(int descriptor, const char *name, const void *value, size_t size);
    int setAttribute(const char *path, const char *name, const void *value, size_t size);
    int removeAttribute(const char *path, const char *name);
};
