#pragma once

// The way forward from a library file that cannot be opened (damaged, another program's or a
// newer version's): the file is set aside in its folder, with its write-ahead log and shared
// memory files, under a name of its own, so the next opening starts a new library. Nothing is
// ever deleted. Main thread or any other; the library must not be open.

#include <QDateTime>
#include <QString>

namespace DamagedLibrary {

// The label of the names the files are set aside under: "Tallowin.sqlite.set-aside-<time>".
inline const QString asideLabel = QStringLiteral("set-aside");

// Moves the file at libraryPath, and its "-wal" and "-shm" files when there are any, aside;
// returns the file's new path. Throws LibraryOpenError when the file cannot be moved, and
// then it stays where it is.
QString setAside(const QString &libraryPath, const QDateTime &now);

}
