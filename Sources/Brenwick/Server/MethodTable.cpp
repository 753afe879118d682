/*
 * Maps a method name from a request to the function that answers it, through a fixed table
 * searched from top to bottom.
 */
#include "Brenwick/Server/MethodTable.h"

#include "Brenwick/Server/InitializeMethod.h"
#include "Brenwick/Server/PingMethod.h"
#include "Brenwick/Server/ToolsCallMethod.h"
#include "Brenwick/Server/ToolsListMethod.h"

#include <array>
#include <utility>

namespace Brenwick {

namespace {

// The array size must grow with each new entry.
constexpr std::array<std::pair<std::string_view, MethodHandler>, 4> methods{ {
    { "initialize", &InitializeMethod::handle },
    { "ping", &PingMethod::handle },
    { "tools/list", &ToolsListMethod::handle },
    { "tools/call", &ToolsCallMethod::handle },
} };

} // namespace

// Gives null for an unknown name, so the caller must test the result before calling it.
MethodHandler methodHandler(std::string_view method)
{
    for (const auto &[name, handler] : methods)
        if (name == method)
            return handler;
    return nullptr;
}

} // namespace Brenwick
