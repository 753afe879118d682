#pragma once

// Moving one of the app's own files out of the way when it cannot be read, so that what it
// held is kept for the person to look at and a new file can take its place. The file is
// renamed beside itself to "<file>.<label>-<UTC time>" (with "-2", "-3" … when that name is
// taken), never replacing anything and never deleting anything. Any thread.

#include <QDateTime>
#include <QString>

#include <optional>

namespace SetAside {

// The name the file was given, or none when it could not be moved (it stays as it is).
std::optional<QString> moveAside(const QString &path, const QString &label, const QDateTime &now);

// Gives the file at from the name to, never replacing a file that has it (errno EEXIST then);
// false, with errno, when it cannot. Where the file system has no no-replace rename, a second
// link is made and the first removed.
bool moveNoReplace(const QString &from, const QString &to);

// The name moveAside would try first.
QString asideName(const QString &path, const QString &label, const QDateTime &now);

}
