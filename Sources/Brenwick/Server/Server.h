#pragma once

// The JSON-RPC side of brenwick: each input line becomes at most one reply line. It speaks the
// server side of MCP as far as a tools-only server needs, holds no state between messages, and
// never stops on a bad one: every refusal becomes one error reply, built in handleMessage().
// Used on the program's one thread.

#include "Brenwick/Tools/Tools.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Brenwick {

class Library;

class Server
{
public:
    explicit Server(std::shared_ptr<Library> library, Clock now = systemClock());

    // One line in (a message or a batch), the reply line out without its newline; nothing for
    // blank lines, notifications and client responses.
    std::optional<std::string> handleLine(std::string_view line) const;
    // One parsed message in, its reply object out.
    std::optional<nlohmann::json> handleMessage(const nlohmann::json &message) const;
    // A tool result; never throws.
    nlohmann::json callTool(const std::string &name, const nlohmann::json &arguments) const;

    static nlohmann::json error(const nlohmann::json &id, int code, const std::string &message);
    // The reply as one compact line, or the fixed -32603 line when it cannot be written.
    static std::string encodeReply(const nlohmann::json &reply);
    // Most recent first; the first is also what a client asking for anything else gets.
    static const std::vector<std::string> &supportedVersions();

    const Tools &tools() const { return m_tools; }

private:
    Tools m_tools;
};

} // namespace Brenwick
