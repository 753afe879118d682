#pragma once

// A place asked for before the documents window exists. The shell sets it to
// "screenshots" before it creates the window; the window reads it once when it comes on
// screen and clears it. Main thread only.

#include <QString>

#include <optional>

namespace FilesNav {

inline std::optional<QString> pending;

}
