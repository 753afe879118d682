/*
 * Answers ping with an empty object, reading neither server nor params.
 */
#include "Brenwick/Server/PingMethod.h"

namespace Brenwick::PingMethod {

nlohmann::json handle(const Server &, const nlohmann::json &)
{
    return nlohmann::json::object();
}

} // namespace Brenwick::PingMethod
