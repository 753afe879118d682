#pragma once

#include <nlohmann/json.hpp>

namespace Brenwick {

class Server;

// tools/list: the whole tool catalogue at once; paging is ignored.
namespace ToolsListMethod {

nlohmann::json handle(const Server &server, const nlohmann::json &params);

} // namespace ToolsListMethod

} // namespace Brenwick
