#pragma once

// brenwick's diagnostics: one line each on standard error, prefixed "[brenwick] ". Standard
// output carries nothing but reply lines, so nothing else may ever print there.

#include <string_view>

namespace Brenwick {

void diagnostic(std::string_view message);

} // namespace Brenwick
