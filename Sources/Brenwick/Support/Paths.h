#pragma once

// Path texts, handled as text: nothing here touches the disk except looking up a user's home
// folder.

#include "Brenwick/Support/Environment.h"

#include <string>
#include <string_view>

namespace Brenwick::Paths {

// $HOME when set and not empty, else the user database's home folder of the current user.
std::string homeFolder(const Environment &environment);

// A leading "~" becomes the home folder, a leading "~name" that user's home folder; any other
// text, and a "~name" of an unknown user, comes back unchanged.
std::string expandingTilde(std::string_view path, const Environment &environment);

// Doubled slashes and "." components removed; in an absolute path ".." takes away the
// component before it. A trailing slash is dropped.
std::string standardized(std::string_view path);

// A relative path joined to the current working folder.
std::string absolute(std::string_view path);

} // namespace Brenwick::Paths
