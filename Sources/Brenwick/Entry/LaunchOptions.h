#pragma once

// What brenwick's command line and environment ask for: the self test, or which library file
// to serve. TALLOWIN_DB wins over BRENWICK_DB (even when empty), and the first "--db" with a
// path after it wins over both.

#include "Brenwick/Support/Environment.h"

#include <optional>
#include <string>
#include <vector>

namespace Brenwick::LaunchOptions {

bool wantsSelfTest(const std::vector<std::string> &arguments);

// The library path asked for, before tilde expansion; nothing when neither the environment
// nor "--db" names one.
std::optional<std::string> requestedPath(
    const std::vector<std::string> &arguments, const Environment &environment);

// The path to serve: the requested one with "~" expanded, else the default library.
std::string resolvedPath(const std::vector<std::string> &arguments, const Environment &environment);

} // namespace Brenwick::LaunchOptions
