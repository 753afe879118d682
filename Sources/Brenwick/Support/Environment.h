#pragma once

// The process environment as brenwick reads it, behind a function so that tests can hand in
// their own variables instead of changing the real ones.

#include <functional>
#include <optional>
#include <string>

namespace Brenwick {

// Gives a variable's value (possibly empty), or nothing when it is not set.
using Environment = std::function<std::optional<std::string>(const std::string &name)>;

Environment processEnvironment();

} // namespace Brenwick
