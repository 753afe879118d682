/*
 * Feeds Server one text line at a time through handleLine and compares the answer with an expected
 * JSON value. replyTo parses the reply first, so key order and spacing do not count, and a line
 * that gets no answer shows as std::nullopt. errorReply and successReply build the two shapes a
 * reply can take. A server whose library file does not exist is enough for protocol questions; the
 * read_file test alone builds a library in a temporary folder. Line breaks, escaped slashes and
 * key order are lost in parsing, so those are checked on the raw text.
 */
#include "Brenwick/Server/Server.h"

#include "TestFolder.h"

#include "Brenwick/Library/Library.h"
#include "Brenwick/SelfTest/FixtureLibrary.h"
#include "Brenwick/Support/Json.h"

#include <gtest/gtest.h>

using namespace Brenwick;

namespace {

// Building a server on a missing file must succeed: the failure appears only once a tool needs the
// library, as the search_files test below shows.
Server serverWithoutLibrary()
{
    return Server(std::make_shared<Library>("/nonexistent/brenwick/library.sqlite"));
}

// Keeps silence apart from a broken reply: no answer gives std::nullopt, while an answer that does
// not parse becomes a JSON string holding the raw text. That string matches no expected object, so
// the test fails and prints what was sent.
std::optional<nlohmann::json> replyTo(const Server &server, const std::string &line)
{
    const auto reply = server.handleLine(line);
    if (!reply)
        return std::nullopt;
    return Json::parse(*reply).value_or(nlohmann::json("unparsable reply: " + *reply));
}

// The id is a JSON value, not a number, because it must come back as it was sent; nullptr gives
// the null id used when the request's id cannot be known.
nlohmann::json errorReply(nlohmann::json id, int code, const std::string &message)
{
    return { { "jsonrpc", "2.0" }, { "id", std::move(id) },
        { "error", { { "code", code }, { "message", message } } } };
}

// Nested braces follow the rules of nlohmann::json: pairs that begin with a text make an object,
// other lists an array. The id { { "a", { 1, "x" } } } below thus becomes {"a":[1,"x"]}.
nlohmann::json successReply(nlohmann::json id, nlohmann::json result)
{
    return { { "jsonrpc", "2.0" }, { "id", std::move(id) }, { "result", std::move(result) } };
}

} // namespace

TEST(BrenwickServer, answersEachKindOfLineAsTheProtocolSays)
{
    struct Case
    {
        const char *name;
        std::string line;
        // std::nullopt means that no line is sent at all, which differs from a reply that is JSON
        // null.
        std::optional<nlohmann::json> expected;
    };
    // Spelled out as an object because a default json value is null, which does not equal the {}
    // that ping returns.
    const nlohmann::json empty = nlohmann::json::object();
    // Whether an id is present decides between an answer and silence: {"id":7,"method":5} is
    // refused under id 7, {"method":5} is dropped, and a null id still counts as an id. A message
    // with a result or error and no method is taken as a client's response and is not answered. In
    // a batch the silent entries leave no gap, so ping 1, a notification and ping 2 give an array
    // of two replies, and a batch of silent entries gives no line rather than [].
    const Case cases[] = {
        { "empty line", "", std::nullopt },
        { "blank line", " \t \r", std::nullopt },
        { "no JSON", "{not json", errorReply(nullptr, -32700, "Parse error") },
        // An empty array is no batch: one Invalid Request, not an array of them.
        { "empty batch", "[]", errorReply(nullptr, -32600, "Invalid Request") },
        { "empty batch with spaces", " [ ] ", errorReply(nullptr, -32600, "Invalid Request") },
        { "bare number", "42", errorReply(nullptr, -32600, "Invalid Request") },
        { "bare text", "\"ping\"", errorReply(nullptr, -32600, "Invalid Request") },
        { "batch of a non-object", "[1]",
            nlohmann::json::array({ errorReply(nullptr, -32600, "Invalid Request") }) },
        { "id without method", R"({"jsonrpc":"2.0","id":7})", errorReply(7, -32600, "Invalid Request") },
        { "method that is no text", R"({"id":7,"method":5})", errorReply(7, -32600, "Invalid Request") },
        { "malformed notification", R"({"method":5})", std::nullopt },
        { "client response", R"({"jsonrpc":"2.0","id":7,"result":{}})", std::nullopt },
        { "client error response", R"({"jsonrpc":"2.0","id":7,"error":{"code":1}})", std::nullopt },
        { "text id", R"({"jsonrpc":"2.0","id":"abc","method":"ping"})", successReply("abc", empty) },
        { "null id is a request", R"({"jsonrpc":"2.0","id":null,"method":"ping"})",
            successReply(nullptr, empty) },
        { "object id", R"({"id":{"a":[1,"x"]},"method":"ping"})",
            successReply({ { "a", { 1, "x" } } }, empty) },
        { "fraction id", R"({"id":1.5,"method":"ping"})", successReply(1.5, empty) },
        { "jsonrpc is not examined", R"({"jsonrpc":"1.0","id":9,"method":"ping","params":[1]})",
            successReply(9, empty) },
        { "unknown method", R"({"jsonrpc":"2.0","id":3,"method":"resources/list"})",
            errorReply(3, -32601, "Method not found: resources/list") },
        { "unknown notification", R"({"jsonrpc":"2.0","method":"no/such/thing"})", std::nullopt },
        { "tools/call without params", R"({"id":4,"method":"tools/call"})",
            errorReply(4, -32602, "Invalid params: \"name\" is required") },
        { "tools/call with a number name", R"({"id":4,"method":"tools/call","params":{"name":5}})",
            errorReply(4, -32602, "Invalid params: \"name\" is required") },
        { "tools/call with array params", R"({"id":4,"method":"tools/call","params":["search_files"]})",
            errorReply(4, -32602, "Invalid params: \"name\" is required") },
        { "tools/call of an unknown tool",
            R"({"id":5,"method":"tools/call","params":{"name":"delete_everything"}})",
            errorReply(5, -32602, "Unknown tool: delete_everything") },
        { "batch with a notification",
            R"([{"id":1,"method":"ping"},{"method":"notifications/initialized"},{"id":2,"method":"ping"}])",
            nlohmann::json::array({ successReply(1, empty), successReply(2, empty) }) },
        { "batch of notifications only", R"([{"method":"notifications/initialized"},{"id":1,"result":5}])",
            std::nullopt },
    };
    // One server takes every case in turn, so no case may depend on a fresh one.
    const Server server = serverWithoutLibrary();
    for (const Case &testCase : cases)
        EXPECT_EQ(replyTo(server, testCase.line), testCase.expected) << testCase.name;
}

// A notification never gets a reply, so the diagnostic on standard error is the one visible sign
// that it was ignored. The two notifications a client sends in normal use, initialized and
// cancelled, must leave no such sign.
TEST(BrenwickServer, saysWhichNotificationsItIgnores)
{
    const Server server = serverWithoutLibrary();
    // Each capture has to be ended before the next begins, as googletest allows one at a time.
    // EXPECT is used inside because ASSERT returns without a value, which a lambda returning a
    // string cannot do.
    const auto diagnosticsOf = [&](const std::string &line) {
        testing::internal::CaptureStderr();
        EXPECT_FALSE(server.handleLine(line));
        return testing::internal::GetCapturedStderr();
    };
    EXPECT_EQ(diagnosticsOf(R"({"jsonrpc":"2.0","method":"no/such/thing"})"),
        "[brenwick] ignoring notification no/such/thing\n");
    EXPECT_EQ(diagnosticsOf(R"({"jsonrpc":"2.0","method":"notifications/initialized"})"), "");
    EXPECT_EQ(
        diagnosticsOf(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":1}})"),
        "");
    // Known as a request, but without an id it is a notification like any other and starts
    // nothing.
    EXPECT_EQ(diagnosticsOf(R"({"jsonrpc":"2.0","method":"initialize"})"),
        "[brenwick] ignoring notification initialize\n");
}

// A version the server knows is echoed; anything else falls back to 2025-06-18. So "2024-11-05"
// comes back as it is, while "1999-01-01", the number 20250326 and params that are no object all
// give the fallback instead of an error.
TEST(BrenwickServer, agreesOnAProtocolVersion)
{
    struct Case
    {
        // Raw JSON text spliced into the request, so that params of the wrong type can be sent
        // too.
        const char *params;
        const char *version;
    };
    const Case cases[] = {
        { R"({"protocolVersion":"2025-03-26"})", "2025-03-26" },
        { R"({"protocolVersion":"2024-11-05"})", "2024-11-05" },
        { R"({"protocolVersion":"2025-06-18"})", "2025-06-18" },
        { R"({"protocolVersion":"1999-01-01"})", "2025-06-18" },
        { R"({"protocolVersion":20250326})", "2025-06-18" },
        { R"({})", "2025-06-18" },
        { R"("not an object")", "2025-06-18" },
    };
    const Server server = serverWithoutLibrary();
    for (const Case &testCase : cases) {
        const auto reply = replyTo(server,
            std::string(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":)") + testCase.params
                + "}");
        // Stops here on silence, since the next line dereferences the optional.
        ASSERT_TRUE(reply) << testCase.params;
        EXPECT_EQ((*reply)["result"]["protocolVersion"], testCase.version) << testCase.params;
    }
    // Leaving params out altogether is a separate path from empty params and must end at the same
    // fallback.
    EXPECT_EQ(replyTo(server, R"({"jsonrpc":"2.0","id":1,"method":"initialize"})")
                  .value()["result"]["protocolVersion"],
        "2025-06-18");
}

TEST(BrenwickServer, describesItselfInTheInitializeResult)
{
    const auto reply = replyTo(serverWithoutLibrary(),
        R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-03-26","capabilities":{},"clientInfo":{"name":"t","version":"1"}}})");
    // The whole reply is compared, so an added or missing field fails as well as a changed one.
    // The version comes from the build's macro and must be the one the server was compiled with.
    const nlohmann::json expected = {
        { "protocolVersion", "2025-03-26" },
        { "capabilities", { { "tools", nlohmann::json::object() } } },
        { "serverInfo", { { "name", "tallowin" }, { "version", TALLOWIN_PROJECT_VERSION } } },
        { "instructions",
            "Read-only access to the user's file library: receipts, bills, IDs, PDFs and screenshots the app "
            "has indexed. "
            "Use search_files to find things, read_file for full text, list_documents, spending_summary and "
            "upcoming for "
            "documents and dates. Nothing on disk is changed." },
    };
    EXPECT_EQ(reply, successReply(1, expected));
}

TEST(BrenwickServer, listsTheWholeCatalogueAndIgnoresPaging)
{
    const auto reply = replyTo(
        serverWithoutLibrary(), R"({"jsonrpc":"2.0","id":4,"method":"tools/list","params":{"cursor":"x"}})");
    // Exact equality also rules out a nextCursor beside the tools: the cursor is neither refused
    // nor followed.
    EXPECT_EQ(reply, successReply(4, { { "tools", Tools::definitions() } }));
}

// The call itself was valid, so the failure travels as a result with isError set, under the
// request's id. An unknown tool name, by contrast, is a protocol error with code -32602.
TEST(BrenwickServer, reportsAToolFailureAsAToolResultNotAProtocolError)
{
    const auto missing = replyTo(serverWithoutLibrary(),
        R"({"id":6,"method":"tools/call","params":{"name":"search_files","arguments":{"query":"x"}}})");
    // The extra pair of braces makes content an array holding one object.
    const nlohmann::json expected
        = { { "content",
                { { { "type", "text" },
                    { "text", "Library not found. Open the app once so it can build its library." } } } },
              { "isError", true } };
    EXPECT_EQ(missing, successReply(6, expected));
}

// The library is missing here too, yet the complaint is about the query: arguments are checked
// before the library is needed. Each wrong type is treated like {}, so the text "query=uber" is
// not read as a query.
TEST(BrenwickServer, runsAToolWithArgumentsThatAreNoObjectAsIfNoneWereGiven)
{
    for (const char *arguments : { R"("query=uber")", "[1]", "null", "3" }) {
        const auto reply = replyTo(serverWithoutLibrary(),
            std::string(R"({"id":6,"method":"tools/call","params":{"name":"search_files","arguments":)")
                + arguments + "}}");
        ASSERT_TRUE(reply);
        EXPECT_EQ((*reply)["result"]["content"][0]["text"], "\"query\" is required.") << arguments;
        EXPECT_EQ((*reply)["result"]["isError"], true);
    }
}

// The tool result is JSON text inside a JSON reply, so it is encoded twice. The client splits its
// input at line breaks, and one raw break in the reply would cut the message in two.
TEST(BrenwickServer, keepsMultiLineToolResultsOnOneReplyLineWithPlainSlashes)
{
    // Declared first and so destroyed last, after the server and the fixture that use the library
    // in it.
    TestFolder folder;
    FixtureLibrary fixture(folder.file("library.sqlite"));
    FixtureFile file;
    file.fileName = "a/b.pdf";
    file.filePath = "/Users/test/Documents/a.pdf";
    // Holds both \n and \r\n, so that neither may be lost or changed into the other on the way.
    file.ocrText = "first line\nsecond line\r\nthird";
    fixture.add({ file });
    const Server server(std::make_shared<Library>(folder.file("library.sqlite")));

    const auto line = server.handleLine(
        R"({"id":1,"method":"tools/call","params":{"name":"read_file","arguments":{"path":"/Users/test/Documents/a.pdf"}}})");
    ASSERT_TRUE(line);
    // Finds either character anywhere, the end included: handleLine returns the line without its
    // terminator.
    EXPECT_EQ(line->find_first_of("\r\n"), std::string::npos);
    EXPECT_EQ(line->find("\\/"), std::string::npos);
    const auto reply = Json::parse(*line);
    ASSERT_TRUE(reply);
    const std::string text = (*reply)["result"]["content"][0]["text"];
    // One parse undoes the outer encoding only. The breaks found here come from the layout of the
    // inner JSON, as those of ocrText are still escaped until the second parse.
    EXPECT_NE(text.find('\n'), std::string::npos);
    EXPECT_EQ(Json::parse(text).value()["text"], "first line\nsecond line\r\nthird");
    EXPECT_EQ(Json::parse(text).value()["path"], "/Users/test/Documents/a.pdf");
}

TEST(BrenwickServer, sendsTheFixedInternalErrorLineWhenAReplyCannotBeWritten)
{
    // The byte FF is never valid in UTF-8, so writing the reply fails and a fixed line takes its
    // place. Its id is null even though the reply had id 1.
    EXPECT_EQ(Server::encodeReply(successReply(1, { { "text", "\xFF" } })),
        R"({"jsonrpc":"2.0","id":null,"error":{"code":-32603,"message":"Internal error: could not encode reply"}})");
    // Compared as text, which fixes the sorted key order: id, jsonrpc, result.
    EXPECT_EQ(Server::encodeReply(successReply(1, nlohmann::json::object())),
        R"({"id":1,"jsonrpc":"2.0","result":{}})");
}

// No handshake is demanded: tools/list is answered before initialize, and initialize must not
// change the answer.
TEST(BrenwickServer, answersTheSameBeforeAndAfterInitialize)
{
    const Server server = serverWithoutLibrary();
    const std::string list = R"({"id":4,"method":"tools/list"})";
    const auto before = replyTo(server, list);
    replyTo(server, R"({"id":1,"method":"initialize","params":{}})");
    EXPECT_EQ(replyTo(server, list), before);
}
