/*
 * Sends the server single lines that are huge, deeply nested, cut off or full of NUL characters,
 * and checks both the answer and the time it takes. A Case pairs a line with a check of its reply;
 * runCases passes the line to handleLine, measures that call, parses what comes back and hands it
 * to the check. The first test is about parsing and needs no library, while the second searches a
 * small fixture to see how a query is cut and split into words.
 */
#include "Brenwick/Server/Server.h"

#include "TestFolder.h"

#include "Brenwick/Library/Library.h"
#include "Brenwick/SelfTest/FixtureLibrary.h"
#include "Brenwick/Support/Json.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

using namespace Brenwick;

namespace {

// Far above what a linear pass over any of these lines takes, even on a loaded machine, and
// below what a quadratic one does (90 s for the 400,000 empty objects);
// a line the server cannot handle in time holds every request after it.
constexpr auto timeBound = std::chrono::seconds(30);

// The separator goes between the pieces and not after the last, so the text fits inside JSON
// brackets: repeated("{}", 3) gives {},{},{}. The reserved size counts one separator too many,
// which spares the long texts from being moved while they grow.
std::string repeated(const std::string &piece, std::size_t count, const std::string &separator = ",")
{
    std::string text;
    text.reserve((piece.size() + separator.size()) * count);
    for (std::size_t index = 0; index < count; ++index) {
        if (index > 0)
            text += separator;
        text += piece;
    }
    return text;
}

// The parameters are pasted in as raw text, so a caller can pass JSON that is nested too deep. The
// braces around them add one level of nesting of their own.
std::string ping(const std::string &params)
{
    return R"({"jsonrpc":"2.0","id":1,"method":"ping","params":)" + params + "}";
}

std::string search(const std::string &queryJson)
{
    return R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"search_files","arguments":{"query":)"
        + queryJson + "}}}";
}

struct Case
{
    const char *name;
    std::string line;
    // Checks the reply (absent when there is none).
    std::function<void(const std::optional<nlohmann::json> &)> check;
};

void expectPong(const std::optional<nlohmann::json> &reply)
{
    ASSERT_TRUE(reply);
    // The parameters have no effect on a ping, so the empty result shows that the line around them
    // was read to its end.
    EXPECT_EQ((*reply)["result"], nlohmann::json::object());
}

void expectParseError(const std::optional<nlohmann::json> &reply)
{
    ASSERT_TRUE(reply);
    // This is the code JSON-RPC sets aside for a message that cannot be parsed.
    EXPECT_EQ((*reply)["error"]["code"], -32700);
}

// The tool result's own JSON, after checking that it is no error.
nlohmann::json searchResult(const std::optional<nlohmann::json> &reply)
{
    // A fatal assertion needs a function that returns void, so the missing reply is reported here
    // and the early return keeps it from being read.
    EXPECT_TRUE(reply);
    if (!reply)
        return {};
    const nlohmann::json &result = (*reply)["result"];
    EXPECT_EQ(result["isError"], false) << result.dump();
    // The tool's answer is JSON stored as a text inside the reply, so it is parsed a second time;
    // a text that is not JSON gives null.
    return Json::parse(result["content"][0]["text"].get<std::string>()).value_or(nlohmann::json());
}

void runCases(const Server &server, const std::vector<Case> &cases)
{
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const auto started = std::chrono::steady_clock::now();
        // The clock runs around this call alone, leaving out the parsing of the reply and the
        // check.
        const auto line = server.handleLine(testCase.line);
        const auto elapsed = std::chrono::steady_clock::now() - started;

        EXPECT_LT(elapsed, timeBound)
            << std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() << " ms";
        std::optional<nlohmann::json> reply;
        if (line) {
            // Messages are divided by line breaks, so one inside a reply would split it in two for
            // the client.
            EXPECT_EQ(line->find('\n'), std::string::npos);
            reply = Json::parse(*line);
            ASSERT_TRUE(reply) << "the reply is no JSON";
        }
        // The check runs without a reply too, because for some lines silence is the right answer.
        testCase.check(reply);
    }
}

} // namespace

TEST(BrenwickServerHostileLines, parsesLongLinesInLinearTime)
{
    constexpr std::size_t tenMegabytes = 10 * 1024 * 1024;
    // The counts come from the length of a piece with its comma: "{}," has 3 bytes, so a third of
    // ten megabytes gives 3,495,253 objects. Nesting may go 128 levels deep, and the message's own
    // braces are the first, so 127 brackets in the parameters pass and 128 are a parse error.
    const std::vector<Case> cases = {
        { "400,000 empty objects in a batch", "[" + repeated("{}", 400000) + "]",
            [](const auto &reply) { EXPECT_FALSE(reply); } },
        { "200,000 pings in a batch", "[" + repeated(R"({"id":1,"method":"ping"})", 200000) + "]",
            [](const auto &reply) {
                ASSERT_TRUE(reply);
                ASSERT_TRUE(reply->is_array());
                EXPECT_EQ(reply->size(), 200000u);
                EXPECT_EQ(reply->back()["result"], nlohmann::json::object());
            } },
        { "10 MB of empty objects in a parameter",
            ping(R"({"list":[)" + repeated("{}", tenMegabytes / 3) + "]}"), &expectPong },
        { "10 MB of nested objects three deep",
            ping(R"({"list":[)" + repeated(R"({"a":{"b":[1]}})", tenMegabytes / 16) + "]}"), &expectPong },
        { "10 MB of numbers", ping("[" + repeated("1", tenMegabytes / 2) + "]"), &expectPong },
        { "a 10 MB text", ping(R"({"text":")" + std::string(tenMegabytes, 'x') + R"("})"), &expectPong },
        { "a 10 MB text of brackets and escaped quotes",
            ping(R"({"text":")" + repeated(R"([{\"})", tenMegabytes / 5, "") + R"("})"), &expectPong },
        { "10 MB of opening brackets", std::string(tenMegabytes, '['), &expectParseError },
        { "nesting one level too deep", ping(std::string(128, '[') + std::string(128, ']')),
            &expectParseError },
        { "nesting as deep as allowed", ping(std::string(127, '[') + std::string(127, ']')), &expectPong },
        { "brackets inside a text do not count as nesting",
            ping(R"({"text":")" + std::string(1000, '[') + R"("})"), &expectPong },
        { "10 MB with no end",
            R"({"id":1,"method":"ping","params":{"text":")" + std::string(tenMegabytes, 'x'),
            &expectParseError },
    };
    // No library is needed at this path, since the lines hold only pings, empty objects and broken
    // JSON.
    runCases(Server(std::make_shared<Library>("/nonexistent/brenwick/library.sqlite")), cases);
}

TEST(BrenwickServerHostileLines, searchesABoundedQueryAndTreatsNulAsASpace)
{
    TestFolder folder;
    FixtureLibrary fixture(folder.file("library.sqlite"));
    std::vector<FixtureFile> files;
    // Only the first text has both "uber" and "march", so a search for the two must find exactly
    // that file.
    for (const char *text : { "uber receipt march airport", "uber invoice april", "water bill march" }) {
        FixtureFile file;
        file.fileName = std::string(text) + ".pdf";
        file.filePath = "/Users/test/" + file.fileName;
        file.ocrText = text;
        files.push_back(file);
    }
    fixture.add(files);
    const Server server(std::make_shared<Library>(folder.file("library.sqlite")));

    const auto names = [](const nlohmann::json &result) {
        std::vector<std::string> found;
        for (const auto &item : result["results"])
            found.push_back(item["name"]);
        // Sorting takes the ranking of the hits out of the comparison.
        std::sort(found.begin(), found.end());
        return found;
    };
    // One "uber" and 31 times "march" make 32 words, the most a query keeps. The 64,000 words
    // after them match nothing, so the file is found only if they are dropped.
    const std::string thirtyTwoWords = "uber " + repeated("march", 31, " ");
    // In the last case the NUL splits "march" into "mar" and "ch", which no file has together.
    // Were it simply left out, the word would match two of the files.
    const std::vector<Case> cases = {
        { "64,000 words",
            search(nlohmann::json(thirtyTwoWords + " " + repeated("nomatch", 64000, " ")).dump()),
            [&](const auto &reply) {
                const nlohmann::json result = searchResult(reply);
                EXPECT_EQ(result["query"], thirtyTwoWords);
                EXPECT_EQ(names(result), std::vector<std::string>{ "uber receipt march airport.pdf" });
            } },
        { "a word of 10 MB", search(nlohmann::json("uber " + std::string(10 * 1024 * 1024, 'x')).dump()),
            [&](const auto &reply) {
                const nlohmann::json result = searchResult(reply);
                // The query is cut to 256 characters: "uber " takes 5 and leaves 251 of the x's.
                EXPECT_EQ(result["query"], "uber " + std::string(251, 'x'));
                EXPECT_EQ(result["count"], 0);
            } },
        { "words between quotes and NUL characters", search(R"("\"uber\"\u0000march\u0000\u0000")"),
            [&](const auto &reply) {
                const nlohmann::json result = searchResult(reply);
                EXPECT_EQ(names(result), std::vector<std::string>{ "uber receipt march airport.pdf" });
            } },
        { "NUL characters only", search(R"("\u0000\u0000")"),
            [](const auto &reply) {
                ASSERT_TRUE(reply);
                // A query without words is an error of the tool, told inside a normal result and
                // not as a protocol error.
                EXPECT_EQ((*reply)["result"]["isError"], true);
                EXPECT_EQ((*reply)["result"]["content"][0]["text"], "\"query\" has no words to search for.");
            } },
        { "a word with a NUL inside", search(R"("mar\u0000ch")"),
            [&](const auto &reply) { EXPECT_EQ(searchResult(reply)["count"], 0); } },
    };
    runCases(server, cases);
}
