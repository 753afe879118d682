#include "ToolHarness.h"

#include "Tools/QueryPieces.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace Brenwick;

namespace {

class SearchFilesTool : public testing::Test
{
protected:
    void SetUp() override
    {
        FixtureFile uber = documentFile("uber-receipt.pdf", "receipt",
            "Uber receipt. Trip to the airport. Total $23.50 USD. Thanks for riding with Uber.");
        uber.facts->sender = "Uber";
        uber.facts->amount = 23.5;
        uber.facts->currency = "USD";
        uber.facts->docDate = "2025-03-28 09:00:00.000";
        FixtureFile cafe = documentFile("cafe-receipt.jpg", "receipt", "Café de Flore receipt 12,40 EUR");
        FixtureFile statement
            = documentFile("statement.pdf", "bankStatement", "Monthly statement of account");
        FixtureFile deleted = documentFile("old-deleted.pdf", "receipt", "deleted receipt 500 USD");
        deleted.isDeleted = true;
        FixtureFile screenshot;
        screenshot.fileName = "Screenshot 2025-03-30.png";
        screenshot.filePath = "/Users/test/Desktop/Screenshot 2025-03-30.png";
        screenshot.category = "code";
        screenshot.ocrText = "error: receipt parser failed";
        FixtureFile silent = documentFile("scan.pdf", "receipt");
        harness.library().add({ uber, cafe, statement, deleted, screenshot, silent });
    }

    std::vector<std::string> namesFound(const nlohmann::json &arguments)
    {
        std::vector<std::string> names;
        const nlohmann::json result = harness.result("search_files", arguments);
        for (const auto &item : result["results"])
            names.push_back(item["name"]);
        std::sort(names.begin(), names.end());
        return names;
    }

    ToolHarness harness;
};

} // namespace

TEST_F(SearchFilesTool, findsAFileWithItsFactsAndASnippet)
{
    const nlohmann::json result = harness.result("search_files", { { "query", "  uber  " } });
    EXPECT_EQ(result["query"], "uber");
    EXPECT_EQ(result["count"], 1);
    ASSERT_EQ(result["results"].size(), 1u);
    EXPECT_EQ(result["results"][0],
        (nlohmann::json{ { "name", "uber-receipt.pdf" }, { "path", "/Users/test/Documents/uber-receipt.pdf" },
            { "kind", "receipt" }, { "sender", "Uber" }, { "amount", 23.5 }, { "currency", "USD" },
            { "date", "2025-03-28" },
            { "snippet",
                "Uber receipt. Trip to the airport. Total $23.50 USD. Thanks for riding "
                "with Uber." } }));
}

TEST_F(SearchFilesTool, matchesEveryWordAsAPrefixInAnyOrder)
{
    EXPECT_EQ(namesFound({ { "query", "recei" } }),
        (std::vector<std::string>{ "Screenshot 2025-03-30.png", "cafe-receipt.jpg", "uber-receipt.pdf" }));
    EXPECT_EQ(namesFound({ { "query", "airport uber" } }), (std::vector<std::string>{ "uber-receipt.pdf" }));
    EXPECT_EQ(namesFound({ { "query", "uber airport" } }), (std::vector<std::string>{ "uber-receipt.pdf" }));
    EXPECT_EQ(namesFound({ { "query", "cafe" } }), (std::vector<std::string>{ "cafe-receipt.jpg" }));
    EXPECT_EQ(namesFound({ { "query", "uber flore" } }), (std::vector<std::string>{}));
}

TEST_F(SearchFilesTool, neverReturnsADeletedFile)
{
    EXPECT_EQ(harness.result("search_files", { { "query", "deleted" } })["count"], 0);
    EXPECT_EQ(harness.result("search_files", { { "query", "500" } })["count"], 0);
}

TEST_F(SearchFilesTool, filtersByKindWithSingularsAndTheRecordsLabel)
{
    EXPECT_EQ(namesFound({ { "query", "receipt" }, { "kind", "Receipts" } }),
        (std::vector<std::string>{ "cafe-receipt.jpg", "uber-receipt.pdf" }));
    EXPECT_EQ(namesFound({ { "query", "receipt" }, { "kind", "code" } }),
        (std::vector<std::string>{ "Screenshot 2025-03-30.png" }));
    EXPECT_EQ(namesFound({ { "query", "statement" }, { "kind", "bankStatement" } }),
        (std::vector<std::string>{ "statement.pdf" }));
    EXPECT_EQ(namesFound({ { "query", "receipt" }, { "kind", "   " } }).size(), 3u);
}

TEST_F(SearchFilesTool, limitsTheResultsBestMatchFirst)
{
    const nlohmann::json result = harness.result("search_files", { { "query", "receipt" }, { "limit", 1 } });
    EXPECT_EQ(result["count"], 1);
    EXPECT_EQ(harness.result("search_files", { { "query", "receipt" }, { "limit", 500 } })["count"], 3);
    EXPECT_EQ(harness.error("search_files", { { "query", "receipt" }, { "limit", 0 } }),
        "\"limit\" must be 1 or more.");
}

TEST_F(SearchFilesTool, leavesOutTheSnippetOfAFileWithoutText)
{
    const nlohmann::json result = harness.result("search_files", { { "query", "scan" } });
    ASSERT_EQ(result["count"], 1);
    EXPECT_FALSE(result["results"][0].contains("snippet"));
}

TEST_F(SearchFilesTool, runsQueriesMadeOfQueryLanguageSyntax)
{
    for (const char *query : { "\"AND ( OR * NEAR", "uber)", "NOT", "col:uber", "a-b", "\"uber" })
        EXPECT_FALSE(harness.call("search_files", { { "query", query } }).isError) << query;
}

TEST_F(SearchFilesTool, saysWhatIsWrongWithTheArguments)
{
    EXPECT_EQ(harness.error("search_files"), "\"query\" is required.");
    EXPECT_EQ(harness.error("search_files", { { "query", " \n " } }), "\"query\" is required.");
    EXPECT_EQ(
        harness.error("search_files", { { "query", "\" \"" } }), "\"query\" has no words to search for.");
    EXPECT_EQ(harness.error("search_files", { { "query", 5 } }), "\"query\" must be a string.");
    EXPECT_EQ(
        harness.error("search_files", { { "query", "x" }, { "kind", 5 } }), "\"kind\" must be a string.");
    EXPECT_FALSE(harness.call("search_files", { { "query", "x" }, { "unknown", 1 } }).isError);
}

TEST(SearchFilesToolLibrary, checksArgumentsBeforeOpeningTheLibrary)
{
    const Server server(std::make_shared<Library>("/nonexistent/library.sqlite"));
    const nlohmann::json reply = server.callTool("search_files", { { "query", "x" }, { "limit", "many" } });
    EXPECT_EQ(reply["content"][0]["text"], "\"limit\" must be a whole number.");
}

TEST(SearchFilesToolLibrary, saysWhenTheLibraryHasNoSearchIndex)
{
    ToolHarness harness;
    harness.library().connection().executeScript("DROP TABLE screenshots_fts");
    EXPECT_EQ(harness.error("search_files", { { "query", "x" } }),
        "The library has no search index yet. Open the app once so it can build it.");
}

TEST(SearchFilesToolLibrary, searchesALibraryWithoutDocumentFacts)
{
    ToolHarness harness(FixtureLibrary::Schema::WithoutFacts);
    FixtureFile shot;
    shot.fileName = "shot.png";
    shot.filePath = "/Users/test/Desktop/shot.png";
    shot.category = "terminal";
    shot.ocrText = "make: receipt target failed";
    harness.library().add({ shot });

    const nlohmann::json result
        = harness.result("search_files", { { "query", "receipt" }, { "kind", "terminal" } });
    ASSERT_EQ(result["count"], 1);
    EXPECT_EQ(result["results"][0]["kind"], "terminal");
    EXPECT_EQ(result["results"][0]["date"], "2025-01-01");
    EXPECT_FALSE(result["results"][0].contains("sender"));
}

TEST(SearchFilesToolLibrary, joinsTheIndexAndTheRecordsThroughTheStoredIdentifier)
{
    ToolHarness harness;
    FixtureFile file = documentFile("a.pdf", "invoice", "invoice from Acme");
    harness.library().add({ file });
    harness.library().connection().execute("UPDATE screenshots_fts SET uuid = lower(uuid)");
    EXPECT_EQ(harness.result("search_files", { { "query", "acme" } })["count"], 1);
    harness.library().connection().execute("UPDATE screenshots_fts SET uuid = 'not-a-uuid'");
    EXPECT_EQ(harness.result("search_files", { { "query", "acme" } })["count"], 0);
}

TEST(SearchFilesToolLibrary, givesTheSameRowsInTheSameRankAsTheJoinOnTheIdentifierText)
{
    ToolHarness harness;
    std::vector<FixtureFile> files;
    const char *kinds[] = { "receipt", "invoice", "bill" };
    for (int index = 0; index < 300; ++index) {
        std::string text = "record " + std::to_string(index);
        for (int repeat = 0; repeat <= index % 9; ++repeat)
            text += " total";
        text += index % 4 == 0 ? " uber trip" : " taxi";
        text += std::string(static_cast<std::size_t>(index % 13), 'x');
        // Lengths that vary apart from the word counts, so a score that weighs the two wrongly
        // ranks otherwise.
        for (int pad = 0; pad < (index * 7) % 23; ++pad)
            text += " pad" + std::to_string(pad);
        if (index % 5 == 0)
            text += " café";
        FixtureFile file = documentFile("file-" + std::to_string(index) + ".pdf", kinds[index % 3], text);
        file.isDeleted = index % 10 == 0;
        if (index % 7 == 0)
            file.facts.reset();
        files.push_back(file);
    }
    harness.library().add(files);

    struct Case
    {
        std::string query;
        std::string kind;
        int limit;
    };
    const Case cases[] = { { "total", "", 20 }, { "total", "", 100 }, { "uber total", "", 100 },
        { "total", "bills", 15 }, { "tota", "document", 100 }, { "record 12", "", 100 },
        { "file total", "", 100 }, { "TOTAL pad1", "", 30 }, { "café total", "", 100 } };
    for (const Case &testCase : cases) {
        nlohmann::json arguments{ { "query", testCase.query }, { "limit", testCase.limit } };
        if (!testCase.kind.empty())
            arguments["kind"] = testCase.kind;
        const nlohmann::json result = harness.result("search_files", arguments);

        const std::string pattern = *ftsPattern(testCase.query);
        std::vector<SqlValue> parameters{ pattern };
        std::string kindFilter;
        if (!testCase.kind.empty()) {
            auto clause = Tools::kindClause(kindCandidates(testCase.kind), "coalesce(f.docKind, s.category)");
            kindFilter = clause.first;
            parameters.insert(parameters.end(), clause.second.begin(), clause.second.end());
        }
        parameters.emplace_back(std::int64_t{ testCase.limit });
        const auto expected = harness.library().connection().fetchAll(
            "SELECT s.fileName AS name, bm25(screenshots_fts) AS score FROM screenshots_fts\n"
            "JOIN screenshots s ON hex(s.uuid) = replace(upper(screenshots_fts.uuid), '-', '')\n"
            "LEFT JOIN file_facts f ON f.uuid = s.uuid\n"
            "WHERE screenshots_fts MATCH ? AND s.isDeleted = 0"
                + kindFilter + "\nORDER BY bm25(screenshots_fts)\nLIMIT ?",
            parameters);

        ASSERT_EQ(result["results"].size(), expected.size()) << testCase.query;
        ASSERT_FALSE(expected.empty()) << testCase.query;
        // Equal scores may come in either order; the rank of every score must match.
        std::map<std::string, double> scores;
        for (const Row &row :
            harness.library().connection().fetchAll("SELECT s.fileName AS name, bm25(screenshots_fts) AS "
                                                    "score FROM screenshots_fts JOIN screenshots s "
                                                    "ON hex(s.uuid) = replace(upper(screenshots_fts.uuid), "
                                                    "'-', '') WHERE screenshots_fts MATCH ?",
                { pattern }))
            scores[*row.string("name")] = *row.real("score");
        std::multiset<std::string> expectedNames, foundNames;
        for (std::size_t index = 0; index < expected.size(); ++index) {
            const std::string found = result["results"][index]["name"];
            EXPECT_EQ(scores[found], *expected[index].real("score")) << testCase.query << " rank " << index;
            expectedNames.insert(*expected[index].string("name"));
            foundNames.insert(found);
        }
        if (static_cast<int>(expected.size()) < testCase.limit) {
            EXPECT_EQ(foundNames, expectedNames) << testCase.query;
        }
    }
}
