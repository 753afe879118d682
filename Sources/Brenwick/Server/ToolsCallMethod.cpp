/*
 * Checks the tool name before anything runs: one that is missing, not a string or not in
 * Tools::names() is thrown as a ProtocolError. Otherwise the reply is whatever Server::callTool()
 * returns.
 */
#include "Brenwick/Server/ToolsCallMethod.h"

#include "Brenwick/Server/ProtocolError.h"
#include "Brenwick/Server/Server.h"
#include "Brenwick/Tools/Tools.h"

#include <algorithm>

namespace Brenwick::ToolsCallMethod {

nlohmann::json handle(const Server &server, const nlohmann::json &params)
{
    const auto name = params.find("name");
    if (name == params.end() || !name->is_string())
        throw ProtocolError(ErrorCode::invalidParams, "Invalid params: \"name\" is required");
    const std::string &toolName = name->get_ref<const std::string &>();
    const auto &names = Tools::names();
    if (std::find(names.begin(), names.end(), toolName) == names.end())
        throw ProtocolError(ErrorCode::invalidParams, "Unknown tool: " + toolName);

    // Malformed arguments are the tool's to report, in words the person can act on.
    const auto arguments = params.find("arguments");
    // Arguments that are missing or of another type, such as an array, are passed on as {}.
    return server.callTool(toolName,
        arguments != params.end() && arguments->is_object() ? *arguments : nlohmann::json::object());
}

} // namespace Brenwick::ToolsCallMethod
