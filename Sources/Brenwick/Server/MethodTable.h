#pragma once

#include <nlohmann/json.hpp>

#include <string_view>

namespace Brenwick {

class Server;

// A JSON-RPC method: the request's params (always an object) in, the result object out.
// Throws ProtocolError for a request it refuses.
using MethodHandler = nlohmann::json (*)(const Server &server, const nlohmann::json &params);

// The handler of a method name, or nullptr for a method brenwick does not offer.
MethodHandler methodHandler(std::string_view method);

} // namespace Brenwick
