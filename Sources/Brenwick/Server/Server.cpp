/*
 * Turns one input line into at most one reply line. handleLine() parses the text and passes a
 * single message, or each element of a batch, to handleMessage(), which checks its shape, looks up
 * a handler by method name and wraps the handler's result or exception in a reply with the
 * request's id. Tool requests come back into this class through callTool(), which reports failures
 * as results marked isError. Replies leave through encodeReply(), which has a fixed line to fall
 * back on.
 */
#include "Brenwick/Server/Server.h"

#include "Brenwick/Server/MethodTable.h"
#include "Brenwick/Server/ProtocolError.h"
#include "Brenwick/Support/Diagnostics.h"
#include "Brenwick/Support/Json.h"
#include "Brenwick/Support/Text.h"
#include "Brenwick/Support/ToolError.h"

namespace Brenwick {

namespace {

// Kept as finished text, so that reporting an encoding failure cannot itself fail to encode. It
// stands in for the whole reply, batch or single, hence the null id.
const std::string encodingFailureLine
    = R"({"jsonrpc":"2.0","id":null,"error":{"code":-32603,"message":"Internal error: could not encode reply"}})";

// nlohmann makes the braced list an object because each entry is a pair that starts with a string.
nlohmann::json success(const nlohmann::json &id, nlohmann::json result)
{
    return { { "jsonrpc", "2.0" }, { "id", id }, { "result", std::move(result) } };
}

nlohmann::json toolResult(const std::string &text, bool isError)
{
    return { { "content", nlohmann::json::array({ { { "type", "text" }, { "text", text } } }) },
        { "isError", isError } };
}

bool isQuietNotification(const std::string &method)
{
    return method == "notifications/initialized" || method == "notifications/cancelled";
}

} // namespace

Server::Server(std::shared_ptr<Library> library, Clock now)
    : m_tools{ std::move(library), std::move(now), Tools::standardBaseSelect }
{
}

const std::vector<std::string> &Server::supportedVersions()
{
    static const std::vector<std::string> versions{ "2025-06-18", "2025-03-26", "2024-11-05" };
    return versions;
}

nlohmann::json Server::error(const nlohmann::json &id, int code, const std::string &message)
{
    return { { "jsonrpc", "2.0" }, { "id", id }, { "error", { { "code", code }, { "message", message } } } };
}

std::optional<std::string> Server::handleLine(std::string_view line) const
{
    const std::string trimmed = Text::trimmedWhitespace(line);
    if (trimmed.empty())
        return std::nullopt;

    nlohmann::json reply;
    const auto message = Json::parse(trimmed);
    if (!message) {
        reply = error(nullptr, ErrorCode::parseError, "Parse error");
    } else if (message->is_array() && message->empty()) {
        // JSON-RPC 2.0: an array with no value is no batch, and gets one error, not an array.
        reply = error(nullptr, ErrorCode::invalidRequest, "Invalid Request");
    } else if (message->is_array()) {
        reply = nlohmann::json::array();
        // Elements are handled in order and only those with an answer add to the array: one
        // request and two notifications give an array of one reply.
        for (const auto &element : *message)
            if (auto elementReply = handleMessage(element))
                reply.push_back(std::move(*elementReply));
        // A batch that asks for nothing gets silence rather than an empty array.
        if (reply.empty())
            return std::nullopt;
    } else {
        auto single = handleMessage(*message);
        if (!single)
            return std::nullopt;
        reply = std::move(*single);
    }

    return encodeReply(reply);
}

std::string Server::encodeReply(const nlohmann::json &reply)
{
    try {
        return Json::compact(reply);
    } catch (const nlohmann::json::exception &) {
        return encodingFailureLine;
    }
}

std::optional<nlohmann::json> Server::handleMessage(const nlohmann::json &message) const
{
    if (!message.is_object())
        return error(nullptr, ErrorCode::invalidRequest, "Invalid Request");

    const auto idMember = message.find("id");
    // Only a missing id makes a notification; an explicit null id is a request and gets an answer.
    const bool isNotification = idMember == message.end();
    const nlohmann::json id = isNotification ? nlohmann::json(nullptr) : *idMember;

    const auto methodMember = message.find("method");
    if (methodMember == message.end() || !methodMember->is_string()) {
        // A notification or a client's response: nothing to answer, however malformed.
        if (isNotification || message.contains("result") || message.contains("error"))
            return std::nullopt;
        // {"id":7} ends here and gets -32600 with id 7, while {"id":7,"result":{}} was taken for a
        // response above and gets nothing.
        return error(id, ErrorCode::invalidRequest, "Invalid Request");
    }
    const std::string &method = methodMember->get_ref<const std::string &>();

    if (isNotification) {
        if (!isQuietNotification(method))
            diagnostic("ignoring notification " + method);
        return std::nullopt;
    }

    const MethodHandler handler = methodHandler(method);
    if (!handler)
        return error(id, ErrorCode::methodNotFound, "Method not found: " + method);

    const auto paramsMember = message.find("params");
    // Not copied: a request's parameters may be megabytes.
    static const nlohmann::json noParams = nlohmann::json::object();
    // Params that are missing or not an object, such as an array, become {}, so handlers can call
    // find() without checking the type. noParams is a named constant because a temporary here
    // would turn both branches into copies.
    const nlohmann::json &params
        = paramsMember != message.end() && paramsMember->is_object() ? *paramsMember : noParams;
    // ProtocolError has to be caught first: it is a std::exception too, and the general branch
    // would lose its code.
    try {
        return success(id, handler(*this, params));
    } catch (const ProtocolError &refusal) {
        return error(id, refusal.code(), refusal.what());
    } catch (const std::exception &failure) {
        // Nothing a handler does should get here; if it does, the client still gets an answer.
        diagnostic(std::string("request failed: ") + failure.what());
        return error(id, ErrorCode::internalError, "Internal error");
    }
}

nlohmann::json Server::callTool(const std::string &name, const nlohmann::json &arguments) const
{
    try {
        const nlohmann::json value = m_tools.call(name, arguments);
        // Encoding has its own try, so that a text that cannot be written is not reported as
        // trouble reading the library.
        try {
            return toolResult(Json::indented(value), false);
        } catch (const nlohmann::json::exception &failure) {
            diagnostic("tool " + name + " result could not be encoded: " + failure.what());
            return toolResult("The result could not be encoded.", true);
        }
    } catch (const ToolError &failure) {
        return toolResult(failure.message(), true);
    } catch (const std::exception &failure) {
        diagnostic("tool " + name + " failed: " + failure.what());
        return toolResult(std::string("Something went wrong reading the library: ") + failure.what(), true);
    }
}

} // namespace Brenwick
