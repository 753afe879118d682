/*
 * Answers initialize with the protocol version to use, the server's capabilities and name, and a
 * hint for the assistant on which tool to use when.
 */
#include "Brenwick/Server/InitializeMethod.h"

#include "Brenwick/Server/Server.h"

#include <algorithm>

namespace Brenwick::InitializeMethod {

nlohmann::json handle(const Server &, const nlohmann::json &params)
{
    const auto &versions = Server::supportedVersions();
    // The first supported version is the fallback, so the list must not be empty and its order
    // matters.
    std::string version = versions.front();
    // The type test comes before get, which throws on anything but a string.
    if (const auto asked = params.find("protocolVersion"); asked != params.end() && asked->is_string()
        && std::find(versions.begin(), versions.end(), asked->get<std::string>()) != versions.end())
        version = asked->get<std::string>();

    return {
        { "protocolVersion", version },
        { "capabilities", { { "tools", nlohmann::json::object() } } },
        { "serverInfo", { { "name", "tallowin" }, { "version", BRENWICK_VERSION } } },
        { "instructions",
            "Read-only access to the user's file library: receipts, bills, IDs, PDFs and screenshots the app "
            "has "
            "indexed. Use search_files to find things, read_file for full text, list_documents, "
            "spending_summary "
            "and upcoming for documents and dates. Nothing on disk is changed." },
    };
}

} // namespace Brenwick::InitializeMethod
