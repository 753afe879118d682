/*
 * Runs search_files through the harness, over a small library of six records for matching, filters
 * and messages, and over special libraries for the harder cases. Those are a library whose index
 * is halfway through a rebuild, ones without index or facts, and one of 300 records. For the
 * rebuild the helpers alter the fixture's file through a connection of their own before the
 * search. The 300 records are searched both by the tool and by a plain join written out in the
 * test, and the two must agree in rows and rank.
 */
#include "ToolHarness.h"

#include "Brenwick/Tools/QueryPieces.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <fstream>
#include <iterator>
#include <map>
#include <set>

using namespace Brenwick;

namespace {

// The Uber receipt given, then the library's other files: another receipt, a statement, a
// deleted receipt, a screenshot and a document without text.
std::vector<FixtureFile> withTheOthers(const FixtureFile &uber)
{
    // The accent lets a search for "cafe" show that accents don't matter.
    FixtureFile cafe = documentFile("cafe-receipt.jpg", "receipt", "Café de Flore receipt 12,40 EUR");
    FixtureFile statement = documentFile("statement.pdf", "bankStatement", "Monthly statement of account");
    FixtureFile deleted = documentFile("old-deleted.pdf", "receipt", "deleted receipt 500 USD");
    // Its words "deleted" and "500" appear in no other record, so a search for either finds
    // something only if deleted records leak through.
    deleted.isDeleted = true;
    FixtureFile screenshot;
    screenshot.fileName = "Screenshot 2025-03-30.png";
    screenshot.filePath = "/Users/test/Desktop/Screenshot 2025-03-30.png";
    screenshot.category = "code";
    // Holds the word "receipt" without being one, to tell a match in the text from a match of the
    // kind.
    screenshot.ocrText = "error: receipt parser failed";
    // No text, so only its file name can match.
    FixtureFile silent = documentFile("scan.pdf", "receipt");
    // The order matters: in a fresh library the records get the ids 1 to 6 from it, and the
    // rebuild cases count on the screenshot being 5 and scan.pdf being 6.
    return { uber, cafe, statement, deleted, screenshot, silent };
}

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
        harness.library().add(withTheOthers(uber));
    }

    // Gives the names sorted, for tests that care about which files are found and not about rank.
    // The order is by byte, so expected lists put the capital "Screenshot" before the lower-case
    // names.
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
    // The query is echoed without the spaces around it.
    EXPECT_EQ(result["query"], "uber");
    EXPECT_EQ(result["count"], 1);
    ASSERT_EQ(result["results"].size(), 1u);
    // The whole entry is compared, so an unexpected key fails too. "date" is the day part of
    // docDate.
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
    // A prefix is enough, and the file's kind plays no part without a filter: the screenshot is
    // found for the "receipt" in its error text.
    EXPECT_EQ(namesFound({ { "query", "recei" } }),
        (std::vector<std::string>{ "Screenshot 2025-03-30.png", "cafe-receipt.jpg", "uber-receipt.pdf" }));
    EXPECT_EQ(namesFound({ { "query", "airport uber" } }), (std::vector<std::string>{ "uber-receipt.pdf" }));
    EXPECT_EQ(namesFound({ { "query", "uber airport" } }), (std::vector<std::string>{ "uber-receipt.pdf" }));
    EXPECT_EQ(namesFound({ { "query", "cafe" } }), (std::vector<std::string>{ "cafe-receipt.jpg" }));
    // Both words are in the library but in different files. A file has to hold all of them.
    EXPECT_EQ(namesFound({ { "query", "uber flore" } }), (std::vector<std::string>{}));
}

TEST_F(SearchFilesTool, neverReturnsADeletedFile)
{
    EXPECT_EQ(harness.result("search_files", { { "query", "deleted" } })["count"], 0);
    EXPECT_EQ(harness.result("search_files", { { "query", "500" } })["count"], 0);
}

TEST_F(SearchFilesTool, filtersByKindWithSingularsAndTheRecordsLabel)
{
    // The plural finds the kind "receipt" and leaves out the screenshot, which holds the word but
    // has the category "code".
    EXPECT_EQ(namesFound({ { "query", "receipt" }, { "kind", "Receipts" } }),
        (std::vector<std::string>{ "cafe-receipt.jpg", "uber-receipt.pdf" }));
    // The screenshot has no facts, so its category is what the filter compares.
    EXPECT_EQ(namesFound({ { "query", "receipt" }, { "kind", "code" } }),
        (std::vector<std::string>{ "Screenshot 2025-03-30.png" }));
    EXPECT_EQ(namesFound({ { "query", "statement" }, { "kind", "bankStatement" } }),
        (std::vector<std::string>{ "statement.pdf" }));
    // A blank kind counts as no filter, so the screenshot is back beside the two receipts.
    EXPECT_EQ(namesFound({ { "query", "receipt" }, { "kind", "   " } }).size(), 3u);
}

TEST_F(SearchFilesTool, limitsTheResultsBestMatchFirst)
{
    const nlohmann::json result = harness.result("search_files", { { "query", "receipt" }, { "limit", 1 } });
    EXPECT_EQ(result["count"], 1);
    // Three files match that are not deleted. A limit beyond that is accepted, not refused.
    EXPECT_EQ(harness.result("search_files", { { "query", "receipt" }, { "limit", 500 } })["count"], 3);
    EXPECT_EQ(harness.error("search_files", { { "query", "receipt" }, { "limit", 0 } }),
        "\"limit\" must be 1 or more.");
}

TEST_F(SearchFilesTool, leavesOutTheSnippetOfAFileWithoutText)
{
    // Found by its name, scan.pdf.
    const nlohmann::json result = harness.result("search_files", { { "query", "scan" } });
    ASSERT_EQ(result["count"], 1);
    EXPECT_FALSE(result["results"][0].contains("snippet"));
}

TEST_F(SearchFilesTool, runsQueriesMadeOfQueryLanguageSyntax)
{
    // Each of these would be an FTS5 syntax error, an unknown column or an operator if passed on
    // as typed. The test asks only that the call succeeds, not what it finds.
    for (const char *query : { "\"AND ( OR * NEAR", "uber)", "NOT", "col:uber", "a-b", "\"uber" })
        EXPECT_FALSE(harness.call("search_files", { { "query", query } }).isError) << query;
}

namespace {

// Returns void because ASSERT needs that. A failure ends this helper and marks the test failed,
// but does not stop the caller.
void execute(sqlite3 *connection, const std::string &sql)
{
    char *message = nullptr;
    const int result = sqlite3_exec(connection, sql.c_str(), nullptr, nullptr, &message);
    // Copied before the message is freed, since SQLite owns that memory and the assertion below
    // still needs the words. The pointer stays null when there was no error.
    const std::string error = message ? message : "";
    sqlite3_free(message);
    ASSERT_EQ(result, SQLITE_OK) << error << "\n" << sql;
}

// A record's identifier as the index keeps it, dashed text.
const std::string uuidText = "substr(hex(s.uuid), 1, 8) || '-' || substr(hex(s.uuid), 9, 4) || '-' || "
                             "substr(hex(s.uuid), 13, 4) || '-' || substr(hex(s.uuid), 17, 4) || '-' || "
                             "substr(hex(s.uuid), 21)";

// The tables as the app's migration leaves a library whose index was in the older form (rowids
// of their own): that index set aside, one in the current form keyed by record id, and where
// the rebuild stands. The records through doneThroughId are in the new index already.
void leaveMidRebuild(const std::string &path, std::int64_t doneThroughId, const std::vector<std::string> &afterwards = {})
{
    sqlite3 *connection = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &connection), SQLITE_OK);
    // The fixture's filled index becomes the old one, with its entries as they were, so records
    // not copied below can be found there only.
    execute(connection, "ALTER TABLE screenshots_fts RENAME TO screenshots_fts_old");
    execute(connection, "CREATE VIRTUAL TABLE screenshots_fts USING fts5(uuid, fileName, ocrText, sourceWindowTitle, "
                        "sourceURL, tags, collections, project, detectedErrors, detectedTickets, "
                        "tokenize = \"unicode61 remove_diacritics 1 tokenchars '-_@.'\")");
    // The check on singleton allows one row at most, so there is just one state of the rebuild to
    // read.
    execute(connection, "CREATE TABLE tallowin_fts_rebuild (singleton INTEGER PRIMARY KEY CHECK (singleton = 1), "
                        "doneThroughId INTEGER NOT NULL, lastId INTEGER NOT NULL, doneCount INTEGER NOT NULL, "
                        "totalCount INTEGER NOT NULL)");
    const std::string through = std::to_string(doneThroughId);
    // For six records and a doneThroughId of 2 this stores 2 as the point reached, 6 as the last
    // id, 2 as the count done and 6 as the total.
    execute(connection, "INSERT INTO tallowin_fts_rebuild SELECT 1, " + through + ", MAX(id), (SELECT COUNT(*) FROM "
                        "screenshots WHERE id <= " + through + "), COUNT(*) FROM screenshots");
    // The rowid is set to the record's id, which is what keys the new index. Deleted records are
    // copied as well, so the search still has to filter them out itself.
    execute(connection, "INSERT INTO screenshots_fts (rowid, uuid, fileName, ocrText, sourceWindowTitle, sourceURL, "
                        "tags, collections, project, detectedErrors, detectedTickets) SELECT s.id, " + uuidText
                        + ", s.fileName, COALESCE(s.ocrText, ''), '', '', s.tags, '[]', '', '[]', '[]' "
                          "FROM screenshots s WHERE s.id <= " + through);
    // Run after the copy, as they stand for what the app writes while the rebuild is under way.
    for (const std::string &sql : afterwards)
        execute(connection, sql);
    // Closed before the caller takes its first copy of the file's bytes.
    sqlite3_close(connection);
}

} // namespace

// A library the app is still bringing to the current index: the records not yet reached are
// found through the old index, those reached (or written since) through the new one only,
// each once, and brenwick leaves the file as it was.
TEST_F(SearchFilesTool, findsEveryRecordWhileTheAppRebuildsTheIndex)
{
    // Enters the screenshot, record 5, into the new index with a text that no longer has the word
    // "receipt". Its old entry still has it, so the two indexes disagree about this record.
    const std::string changedScreenshot = "INSERT INTO screenshots_fts (rowid, uuid, fileName, ocrText) SELECT s.id, "
        + uuidText + ", s.fileName, 'parser fixed' FROM screenshots s WHERE s.id = 5";
    // With two of six done, "recei" needs both indexes: records 1 and 2 come from the new one and
    // the screenshot from the old. With five done only scan.pdf is left to the old index. In the
    // last two cases record 5 lies past the point reached but has a new entry, so its old text
    // must not match any more, while "fixed" must. The expected names are in sorted order.
    const struct
    {
        const char *state;
        std::int64_t doneThroughId;
        std::vector<std::string> afterwards;
        std::string query;
        std::vector<std::string> names;
    } cases[] = {
        { "nothing rebuilt yet", 0, {}, "receipt",
          { "Screenshot 2025-03-30.png", "cafe-receipt.jpg", "uber-receipt.pdf" } },
        { "nothing rebuilt yet", 0, {}, "airport uber", { "uber-receipt.pdf" } },
        { "two of six rebuilt", 2, {}, "recei", { "Screenshot 2025-03-30.png", "cafe-receipt.jpg", "uber-receipt.pdf" } },
        { "two of six rebuilt", 2, {}, "statement", { "statement.pdf" } },
        { "two of six rebuilt", 2, {}, "deleted", {} },
        { "all but the last rebuilt", 5, {}, "scan", { "scan.pdf" } },
        // The app writes a changed record's entry into the new index at once.
        { "the screenshot's text changed before the rebuild reached it", 2, { changedScreenshot }, "receipt",
          { "cafe-receipt.jpg", "uber-receipt.pdf" } },
        { "the screenshot's text changed before the rebuild reached it", 2, { changedScreenshot }, "fixed",
          { "Screenshot 2025-03-30.png" } },
    };
    for (const auto &entry : cases) {
        // A library for each case, because the changes below can't be undone; the fixture's own
        // harness is not used.
        ToolHarness rebuilding;
        const std::string label = std::string(entry.state) + ": " + entry.query;
        FixtureFile uber = documentFile("uber-receipt.pdf", "receipt", "Uber receipt. Trip to the airport.");
        rebuilding.library().add(withTheOthers(uber));
        // Must follow the add, since it renames the filled index and copies from the records.
        leaveMidRebuild(rebuilding.libraryPath(), entry.doneThroughId, entry.afterwards);
        // Reads the library as a plain file, past SQLite, so that any change to it would show.
        const auto bytes = [&] {
            std::ifstream file(rebuilding.libraryPath(), std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(file), {});
        };
        const std::string before = bytes();

        std::vector<std::string> names;
        const nlohmann::json result = rebuilding.result("search_files", { { "query", entry.query } });
        // Compared right after the search: a tool that carried the rebuild on or tidied the tables
        // would change the bytes.
        EXPECT_EQ(bytes(), before) << label;
        for (const auto &item : result["results"])
            names.push_back(item["name"]);
        std::sort(names.begin(), names.end());
        // Lists and not sets are compared, so a record found through both indexes would appear
        // twice and fail.
        EXPECT_EQ(names, entry.names) << label;
    }
}

TEST_F(SearchFilesTool, saysWhatIsWrongWithTheArguments)
{
    EXPECT_EQ(harness.error("search_files"), "\"query\" is required.");
    // Blank after trimming counts as missing. The next query is not blank but holds quotes only,
    // and gets a message of its own.
    EXPECT_EQ(harness.error("search_files", { { "query", " \n " } }), "\"query\" is required.");
    EXPECT_EQ(
        harness.error("search_files", { { "query", "\" \"" } }), "\"query\" has no words to search for.");
    EXPECT_EQ(harness.error("search_files", { { "query", 5 } }), "\"query\" must be a string.");
    EXPECT_EQ(
        harness.error("search_files", { { "query", "x" }, { "kind", 5 } }), "\"kind\" must be a string.");
    // An argument the tool doesn't know is ignored.
    EXPECT_FALSE(harness.call("search_files", { { "query", "x" }, { "unknown", 1 } }).isError);
}

TEST(SearchFilesToolLibrary, checksArgumentsBeforeOpeningTheLibrary)
{
    // No library can be opened at this path, so the message about "limit" below can only come
    // first if the arguments are checked before the file is touched.
    const Server server(std::make_shared<Library>("/nonexistent/library.sqlite"));
    const nlohmann::json reply = server.callTool("search_files", { { "query", "x" }, { "limit", "many" } });
    EXPECT_EQ(reply["content"][0]["text"], "\"limit\" must be a whole number.");
}

TEST(SearchFilesToolLibrary, saysWhenTheLibraryHasNoSearchIndex)
{
    ToolHarness harness;
    harness.library().connection().executeScript("DROP TABLE screenshots_fts");
    // A missing index is reported as something the user can act on, in place of the SQL error
    // about a missing table.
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
    // The kind filter and the "kind" returned both come from the record's category here, and the
    // date from the day it was added.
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
    // The stored identifier is written in upper case. In lower case it has to lead to the same
    // record, so the join can't compare the raw texts.
    harness.library().connection().execute("UPDATE screenshots_fts SET uuid = lower(uuid)");
    EXPECT_EQ(harness.result("search_files", { { "query", "acme" } })["count"], 1);
    // An index entry that leads to no record is passed over. The word still matches, but the
    // result is empty and not an error.
    harness.library().connection().execute("UPDATE screenshots_fts SET uuid = 'not-a-uuid'");
    EXPECT_EQ(harness.result("search_files", { { "query", "acme" } })["count"], 0);
}

TEST(SearchFilesToolLibrary, givesTheSameRowsInTheSameRankAsTheJoinOnTheIdentifierText)
{
    ToolHarness harness;
    std::vector<FixtureFile> files;
    const char *kinds[] = { "receipt", "invoice", "bill" };
    // The remainders make the records differ in several ways at once. Record 5, for example, is a
    // bill with "total" six times, "taxi" with five x's attached, the words pad0 to pad11 (35 % 23
    // is 12) and "café" at the end.
    for (int index = 0; index < 300; ++index) {
        std::string text = "record " + std::to_string(index);
        for (int repeat = 0; repeat <= index % 9; ++repeat)
            text += " total";
        text += index % 4 == 0 ? " uber trip" : " taxi";
        // The x's are attached to the last word, so "trip" and "taxi" get longer while the number
        // of words stays the same.
        text += std::string(static_cast<std::size_t>(index % 13), 'x');
        // Lengths that vary apart from the word counts, so a score that weighs the two wrongly
        // ranks otherwise.
        for (int pad = 0; pad < (index * 7) % 23; ++pad)
            text += " pad" + std::to_string(pad);
        if (index % 5 == 0)
            text += " café";
        FixtureFile file = documentFile("file-" + std::to_string(index) + ".pdf", kinds[index % 3], text);
        // Every tenth record is deleted but still matches in the index, so a limit applied before
        // the deleted ones are removed would return too few rows.
        file.isDeleted = index % 10 == 0;
        // Without facts the kind falls back to the category, "document". This gives the case that
        // filters by "document" its rows: 43 records lack facts, 5 of them are deleted and 38 are
        // left.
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
    // The cases cover limits that cut the list and limits that don't, kinds from facts and from
    // the category, several words, capitals and an accent. "record 12" matches 12 and 120 to 129
    // by prefix, less the deleted 120, which makes ten.
    const Case cases[] = { { "total", "", 20 }, { "total", "", 100 }, { "uber total", "", 100 },
        { "total", "bills", 15 }, { "tota", "document", 100 }, { "record 12", "", 100 },
        { "file total", "", 100 }, { "TOTAL pad1", "", 30 }, { "café total", "", 100 } };
    for (const Case &testCase : cases) {
        nlohmann::json arguments{ { "query", testCase.query }, { "limit", testCase.limit } };
        if (!testCase.kind.empty())
            arguments["kind"] = testCase.kind;
        const nlohmann::json result = harness.result("search_files", arguments);

        // Both sides search with the same pattern, so a difference can only come from the joining,
        // filtering or ranking. Each query above has at least one word, so there is a pattern to
        // dereference.
        const std::string pattern = *ftsPattern(testCase.query);
        std::vector<SqlValue> parameters{ pattern };
        std::string kindFilter;
        if (!testCase.kind.empty()) {
            // Gives the SQL condition and the values for its placeholders. The condition is
            // appended straight after "isDeleted = 0" below, so it has to bring its own AND.
            auto clause = Tools::kindClause(kindCandidates(testCase.kind), "coalesce(f.docKind, s.category)");
            kindFilter = clause.first;
            parameters.insert(parameters.end(), clause.second.begin(), clause.second.end());
        }
        // The values are bound by position: the pattern, then the kinds, then the limit, in the
        // order of the question marks in the SQL.
        parameters.emplace_back(std::int64_t{ testCase.limit });
        // The reference: join on the identifier as text, filter, then rank and cut. bm25 in FTS5
        // gives lower numbers to better matches, so ascending order puts the best first.
        const auto expected = harness.library().connection().fetchAll(
            "SELECT s.fileName AS name, bm25(screenshots_fts) AS score FROM screenshots_fts\n"
            "JOIN screenshots s ON hex(s.uuid) = replace(upper(screenshots_fts.uuid), '-', '')\n"
            "LEFT JOIN file_facts f ON f.uuid = s.uuid\n"
            "WHERE screenshots_fts MATCH ? AND s.isDeleted = 0"
                + kindFilter + "\nORDER BY bm25(screenshots_fts)\nLIMIT ?",
            parameters);

        ASSERT_EQ(result["results"].size(), expected.size()) << testCase.query;
        // Two empty lists would agree without proving anything.
        ASSERT_FALSE(expected.empty()) << testCase.query;
        // Equal scores may come in either order; the rank of every score must match.
        std::map<std::string, double> scores;
        // Scores of all the matches, with no filter and no limit, so that a name the tool returned
        // can be looked up even if the reference list cut it off at a tie.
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
            // Exact equality of doubles holds because both numbers come from the same bm25 call
            // over the same index. What is compared at each rank is the score of the file the tool
            // put there.
            EXPECT_EQ(scores[found], *expected[index].real("score")) << testCase.query << " rank " << index;
            expectedNames.insert(*expected[index].string("name"));
            foundNames.insert(found);
        }
        // Below the limit no row was cut, so both sides must hold the same files. At the limit,
        // files with equal scores may fall on either side of the cut, and the names can differ
        // rightly.
        if (static_cast<int>(expected.size()) < testCase.limit) {
            EXPECT_EQ(foundNames, expectedNames) << testCase.query;
        }
    }
}
