#pragma once

#include <nlohmann/json.hpp>

namespace Brenwick {

class Server;

// tools/call: runs one tool of the catalogue; failures inside the tool come back as tool results marked as
// errors, not as protocol errors.
namespace ToolsCallMethod {

nlohmann::json handle(const Server &server, const nlohmann::json &params);

} // namespace ToolsCallMethod

} // namespace Brenwick
