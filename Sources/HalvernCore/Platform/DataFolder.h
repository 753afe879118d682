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

}
