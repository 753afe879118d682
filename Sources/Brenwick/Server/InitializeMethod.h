#pragma once

#include <nlohmann/json.hpp>

namespace Brenwick {

class Server;

// initialize: agrees on a protocol version and describes the server.
namespace InitializeMethod {

nlohmann::json handle(const Server &server, const nlohmann::json &params);

} // namespace InitializeMethod

} // namespace Brenwick
