#pragma once

// The desktop's Trash: the freedesktop trash that file managers and `gio trash` share (the
// home trash under $XDG_DATA_HOME, or a mount's own "$topdir/.Trash-$uid"). Items go in
// through Qt, which writes the ".trashinfo" a file manager needs to put them back; they come
// out through the no-overwrite mover. Any thread may use it.

#include "HalvernCore/Platform/FileMover.h"

#include <QDateTime>
#include <QString>

#include <optional>

class Trash
{
public:
    // One item in a trash and what its ".trashinfo" says of it.
    struct Entry
    {
        QString itemPath; // the item in the trash's "files" folder
        QString infoPath; // its ".trashinfo" in the "info" folder beside it
        QString originalPath;
        QDateTime deletionDate; // local time, as the file manager writes it

        bool operator==(const Entry &) const = default;
    };

    // Without a mover of its own, the trash puts items back with FileMover::shared().
    explicit Trash(const FileMover *mover = nullptr);

    static Trash &shared();

    // Sends the file at `path` to the Trash and returns the item's path there. Throws
    // FileOperationError; the file stays where it was.
    QString moveToTrash(const QString &path) const;

    // Moves an item of a trash to `to` without replacing anything there, then removes its
    // ".trashinfo". Throws FileOperationError; the item stays in the trash.
    void restore(const QString &pathInTrash, const QString &to) const;

    // The newest item of the trashes `originalPath` would go to whose ".trashinfo" names it.
    std::optional<Entry> entry(const QString &originalPath) const;

private:
    const FileMover &mover() const;

    const FileMover *m_mover;
};
