/*
 * Pins the tool catalogue that Tools publishes, meaning names, order, titles, descriptions and
 * argument schemas, and two ways in which a call can fail. The catalogue tests read Tools::names()
 * and Tools::definitions() without opening a library. The last two tests make real calls, one with
 * an unknown name and one against a database that another connection has locked.
 */
#include "Brenwick/Tools/Tools.h"

#include "ToolHarness.h"

#include "Brenwick/Library/Library.h"
#include "Brenwick/Support/ToolError.h"

#include <gtest/gtest.h>

#include <set>

using namespace Brenwick;

TEST(BrenwickToolCatalogue, namesTheFiveToolsInCatalogueOrder)
{
    // The order counts: a test below picks the definitions by position, from tools[0] for
    // search_files to tools[4] for upcoming.
    EXPECT_EQ(Tools::names(),
        (std::vector<std::string>{
            "search_files", "read_file", "list_documents", "spending_summary", "upcoming" }));
}

TEST(BrenwickToolCatalogue, describesEveryToolWithTheSameFiveMembers)
{
    for (const auto &tool : Tools::definitions()) {
        // Collecting the keys in a set makes the check exact, so a missing member fails as much as
        // an extra one.
        std::set<std::string> members;
        for (const auto &[key, value] : tool.items())
            members.insert(key);
        EXPECT_EQ(
            members, (std::set<std::string>{ "annotations", "description", "inputSchema", "name", "title" }))
            << tool["name"];
        EXPECT_EQ(
            tool["annotations"], (nlohmann::json{ { "readOnlyHint", true }, { "openWorldHint", false } }));
        EXPECT_EQ(tool["inputSchema"]["type"], "object");
        // The schema tells clients that arguments it doesn't list are not accepted.
        EXPECT_EQ(tool["inputSchema"]["additionalProperties"], false);
        for (const auto &[name, property] : tool["inputSchema"]["properties"].items())
            EXPECT_TRUE(property["description"].is_string()) << tool["name"] << "." << name;
    }
}

TEST(BrenwickToolCatalogue, holdsEachToolsTitleArgumentsAndBounds)
{
    const auto &tools = Tools::definitions();
    // This has to be an ASSERT: the indexes below are not checked, so a shorter catalogue must end
    // the test here.
    ASSERT_EQ(tools.size(), 5u);

    const auto &search = tools[0];
    EXPECT_EQ(search["title"], "Search files");
    EXPECT_EQ(search["inputSchema"]["required"], nlohmann::json::array({ "query" }));
    EXPECT_EQ(search["inputSchema"]["properties"]["query"]["description"],
        "Words to look for, for example \"uber march\" or \"passport\".");
    // The whole object is compared, so adding a member to this property also means changing the
    // test.
    EXPECT_EQ(search["inputSchema"]["properties"]["limit"],
        (nlohmann::json{ { "type", "integer" }, { "minimum", 1 }, { "maximum", 100 }, { "default", 20 },
            { "description", "How many results to return." } }));

    const auto &read = tools[1];
    EXPECT_EQ(read["title"], "Read a file");
    EXPECT_EQ(read["description"],
        "Read the stored text and the known facts (sender, amount, dates) of one file in the library. Only "
        "paths returned by the other tools work; it never reads other files on disk.");
    EXPECT_EQ(read["inputSchema"]["required"], nlohmann::json::array({ "path" }));

    const auto &list = tools[2];
    EXPECT_EQ(list["title"], "List documents");
    // All arguments of list_documents are optional. The test asks with contains() because reading
    // a missing key from a const JSON object is undefined.
    EXPECT_FALSE(list["inputSchema"].contains("required"));
    EXPECT_EQ(list["inputSchema"]["properties"]["since"],
        (nlohmann::json{
            { "type", "string" }, { "format", "date" }, { "description", "Earliest date, YYYY-MM-DD." } }));
    // This tool allows 200 results with a default of 50, against 100 and 20 for search_files.
    EXPECT_EQ(list["inputSchema"]["properties"]["limit"]["maximum"], 200);
    EXPECT_EQ(list["inputSchema"]["properties"]["limit"]["default"], 50);

    const auto &spending = tools[3];
    EXPECT_EQ(spending["title"], "Spending summary");
    EXPECT_EQ(spending["description"],
        "Add up amounts on receipts, invoices and bills in a date range. Totals are kept separate for each "
        "currency and also shown for the top 10 senders.");
    // The schema names no default kind, although a call without one covers bills, invoices and
    // receipts, as the tests of spending_summary show.
    EXPECT_FALSE(spending["inputSchema"]["properties"]["kind"].contains("default"));

    const auto &upcoming = tools[4];
    EXPECT_EQ(upcoming["title"], "Upcoming dates");
    EXPECT_EQ(upcoming["inputSchema"]["properties"]["days"],
        (nlohmann::json{ { "type", "integer" }, { "minimum", 1 }, { "maximum", 3650 }, { "default", 60 },
            { "description", "How many days ahead to look." } }));
}

TEST(BrenwickTools, refusesANameOutsideTheCatalogue)
{
    // The library path is not meant to exist. The error must still be about the tool's name, not
    // about a library that can't be opened.
    const Tools tools{ std::make_shared<Library>("/nonexistent"), systemClock(), Tools::standardBaseSelect };
    try {
        tools.call("delete_everything", nlohmann::json::object());
        // Reached only if call() returns normally, which would otherwise let the test pass without
        // a check.
        FAIL() << "no error";
    } catch (const ToolError &error) {
        EXPECT_EQ(error.message(), "Unknown tool: delete_everything");
    }
}

TEST(BrenwickToolCall, reportsALibraryThatStaysLockedAsBusy)
{
    ToolHarness harness;
    harness.library().add({ documentFile("a.pdf", "receipt", "uber receipt") });

    SqliteConnection &writer = harness.library().connection();
    // In WAL mode readers carry on beside a writer. With a rollback journal, an exclusive
    // transaction shuts them out, which this test needs.
    writer.executeScript("PRAGMA journal_mode = DELETE");
    // Shows that the search works before the lock, so the error below can only come from the lock.
    ASSERT_EQ(harness.result("search_files", { { "query", "uber" } })["count"], 1);
    // The transaction stays open on purpose and holds its lock until the COMMIT below.
    writer.executeScript("BEGIN EXCLUSIVE; UPDATE screenshots SET fileSize = 1;");

    EXPECT_EQ(harness.error("search_files", { { "query", "uber" } }), Library::busyMessage);
    writer.executeScript("COMMIT");
    // The same harness finds the file again once the lock is gone, so a busy library is not
    // remembered as broken.
    EXPECT_EQ(harness.result("search_files", { { "query", "uber" } })["count"], 1);
}
