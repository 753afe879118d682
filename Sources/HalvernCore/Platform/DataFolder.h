#pragma once

// Where the library lives. The desktop's per-user data folder ($XDG_DATA_HOME, by default
// ~/.local/share) plays the part of Application Support; the library folder is
// "Tallowin" inside it. brenwick computes the same path on its own.

#include <QString>

namespace DataFolder {

// The per-user data folder, without creating it.
QString applicationSupport();
// applicationSupport() + "/Tallowin", without creating it.
QString library();

// Creates folder with every missing parent, each folder it makes readable by its owner only,
// as the XDG base-directory convention asks of a data folder it has to create; folders that
// exist are left as they are. False when a folder cannot be made.
bool makePath(const QString &folder);

} // namespace DataFolder
