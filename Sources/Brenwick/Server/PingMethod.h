#pragma once

#include <nlohmann/json.hpp>

namespace Brenwick {

class Server;

// ping: an empty result, to show the server is alive.
namespace PingMethod {

nlohmann::json handle(const Server &server, const nlohmann::json &params);

} // namespace PingMethod

} // namespace Brenwick
