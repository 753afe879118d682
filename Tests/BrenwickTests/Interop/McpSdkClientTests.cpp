// brenwick as the official MCP TypeScript SDK's stdio client sees it. Needs Node.js; without it
// the test is skipped. The pinned client lives in mcp-client/ (installed by scripts/setup).

#include "TestFolder.h"

#include "Brenwick/SelfTest/SelfTest.h"
#include "Brenwick/Support/Json.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace Brenwick;

namespace {

// Single quotes keep the shell from interpreting what is inside, except for the quote itself. That
// one closes the text, adds an escaped quote and opens it again, so it's becomes 'it'\''s'.
std::string quoted(const std::string &text)
{
    std::string result = "'";
    for (const char c : text)
        result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}

// A file that cannot be opened gives an empty text, so a failure message made from it may be
// blank.
std::string contentsOf(const std::string &path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

} // namespace

TEST(BrenwickMcpSdkClient, listsAndCallsEveryToolThroughTheSdk)
{
    const std::string node = NODE_EXECUTABLE;
    if (node.empty() || access(node.c_str(), X_OK) != 0)
        GTEST_SKIP() << "Node.js is not installed";
    const std::filesystem::path client = std::filesystem::path(MCP_CLIENT_FOLDER);
    // With Node.js present, missing packages fail the test instead of skipping it.
    ASSERT_TRUE(std::filesystem::exists(client / "node_modules/@modelcontextprotocol/sdk"))
        << "the MCP SDK client is not installed: run scripts/setup";

    TestFolder folder;
    const std::string library = folder.file("library.sqlite");
    // The fixture is made relative to the present, so a count of days such as the daysLeft of 30
    // below does not depend on when the test runs.
    SelfTest::makeFixture(library, std::chrono::system_clock::now());

    const std::string output = folder.file("client.out");
    const std::string errors = folder.file("client.err");
    // The report and the diagnostics go to separate files so that the first can be parsed as JSON,
    // and the empty input keeps the client from waiting on a terminal.
    const std::string command = quoted(node) + " " + quoted((client / "client.mjs").string()) + " "
        + quoted(BRENWICK_EXECUTABLE) + " " + quoted(library) + " >" + quoted(output) + " 2>" + quoted(errors)
        + " </dev/null";
    const int status = std::system(command.c_str());
    // std::system returns a wait status, and WEXITSTATUS has a meaning only once WIFEXITED holds.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << contentsOf(errors);

    const auto report = Json::parse(contentsOf(output));
    ASSERT_TRUE(report && report->is_object()) << contentsOf(output);
    EXPECT_EQ((*report)["server"]["name"], "tallowin");
    // Arrays compare element by element, so the order of the tools counts as well as their names.
    EXPECT_EQ((*report)["tools"],
        (nlohmann::json{ "search_files", "read_file", "list_documents", "spending_summary", "upcoming" }));
    const nlohmann::json &results = (*report)["results"];
    EXPECT_EQ(results["search_files"]["results"][0]["sender"], "Uber");
    EXPECT_NE(results["read_file"]["text"].get<std::string>().find("Uber"), std::string::npos);
    EXPECT_EQ(results["list_documents"]["count"], 3);
    EXPECT_EQ(results["spending_summary"]["count"], 4);
    EXPECT_EQ(results["upcoming"]["upcoming"][0]["daysLeft"], 30);
}
