/*
 * Wraps the tool definitions in an object under "tools", whatever the params say.
 */
#include "Brenwick/Server/ToolsListMethod.h"

#include "Brenwick/Tools/Tools.h"

namespace Brenwick::ToolsListMethod {

nlohmann::json handle(const Server &, const nlohmann::json &)
{
    return { { "tools", Tools::definitions() } };
}

} // namespace Brenwick::ToolsListMethod
