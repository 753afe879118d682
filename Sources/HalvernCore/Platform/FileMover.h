#pragma once

// The one way a person's file changes its name or folder. A move never replaces anything: it
// lands at exactly the path asked for, or fails with a FileOperationError and leaves the file
// where it was. rename(2), std::filesystem::rename and QFile::rename replace a file silently
// and are never used on a person's file. Any thread may move; the shared mover goes through
// FileSystemCalls::shared(), the seam tests use to force each fallback.

#include "HalvernCore/Platform/FileSystemCalls.h"

#include <QString>

#include <functional>

class FileMover
{
public:
    // Told the path of the temporary copy a move across devices is about to make, before the
    // copy exists, so an in-flight note can name it should the process die mid-copy.
    using TemporaryCopyObserver = std::function<void(const QString &temporaryPath)>;

    // The name every temporary copy starts with; the copy lies in the destination's folder.
    static inline const QString temporaryCopyPrefix = QStringLiteral(".tallowin-copy-");

    // Without calls of its own, the mover uses FileSystemCalls::shared() at each move.
    explicit FileMover(FileSystemCalls *calls = nullptr);

    static FileMover &shared();

    // Moves one regular file (a folder, symlink, socket or fifo is refused) to `to`, which must
    // be free; the destination's folder must exist. In order: renameat2 with
    // RENAME_NOREPLACE; where the file system refuses the flag, link then unlink; where it
    // refuses hard links too (vfat, exfat, some FUSE mounts), an empty placeholder reserved
    // with O_EXCL and renamed onto. Across devices the file is copied to a temporary name in
    // the destination's folder (mode, times and user.* attributes kept, file and folder
    // fsynced), put in place the same way, and only then is the source removed; if it cannot
    // be, the copy goes again. Throws FileOperationError.
    void move(const QString &from, const QString &to, const TemporaryCopyObserver &observer = {}) const;

private:
    FileSystemCalls &calls() const;

    FileSystemCalls *m_calls;
};
