/*
 * Checks SearchRanking::rank() against SQLite FTS5's own bm25() over a generated library of 200
 * records. The first test takes bm25()'s scores by rowid, drains the ranking and looks each row it
 * yields up in them. The second covers patterns and an index layout for which rank() returns
 * nothing. Each call to rank() runs inside connection.read().
 */
#include "Brenwick/Tools/SearchRanking.h"

#include "Brenwick/SelfTest/FixtureLibrary.h"
#include "TestFolder.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace Brenwick;

namespace {

// Records whose lengths and word counts vary apart, so any score weighing them otherwise than
// bm25() ranks them otherwise.
void addRecords(FixtureLibrary &library)
{
    std::vector<FixtureFile> files;
    // The cycles have different lengths, so word count and text length don't rise together. Record
    // 7, for example, gets eight "Total" words and 49 padding words, since 7 * 7 = 49 is below 61.
    for (int index = 0; index < 200; ++index) {
        FixtureFile file;
        file.fileName = "file-" + std::to_string(index) + (index % 6 == 0 ? " total.pdf" : ".pdf");
        file.filePath = "/home/ada/" + file.fileName;
        std::string text = "record " + std::to_string(index);
        for (int repeat = 0; repeat <= index % 8; ++repeat)
            text += " Total";
        for (int pad = 0; pad < (index * 7) % 61; ++pad)
            text += " pad" + std::to_string(pad % 5);
        // "totally" matches the prefix pattern "total"* but not the whole word "total", so the two
        // patterns score these records differently.
        if (index % 3 == 0)
            text += " uber trip totally ada@example.com";
        file.ocrText = text;
        files.push_back(file);
    }
    library.add(files);
}

} // namespace

TEST(SearchRanking, ranksEveryMatchWithTheScoresOfBm25InItsOrder)
{
    TestFolder folder;
    FixtureLibrary library(folder.file("library.sqlite"));
    addRecords(library);
    SqliteConnection &connection = library.connection();

    // The last pattern matches no record: rank() must still return a ranking, one that ends at
    // once.
    const char *patterns[] = { "\"total\"*", "\"TOT\"*", "\"total\"", "\"pad1\"*", "\"ada@example.com\"*",
        "\"file-1\"*", "\"nothing\"*" };
    for (const char *pattern : patterns) {
        SCOPED_TRACE(pattern);
        std::map<std::int64_t, double> scores;
        std::vector<double> expected;
        for (const Row &row : connection.fetchAll("SELECT rowid AS r, bm25(screenshots_fts) AS score FROM "
                                                  "screenshots_fts WHERE screenshots_fts MATCH ? "
                                                  "ORDER BY bm25(screenshots_fts)",
                 { std::string(pattern) })) {
            scores[*row.integer("r")] = *row.real("score");
            expected.push_back(*row.real("score"));
        }

        auto ranking = connection.read([&] { return SearchRanking::rank(connection, pattern); });

        ASSERT_TRUE(ranking);
        // Scores are compared rather than rowids, because rows with equal scores may come in
        // either order.
        std::vector<double> found;
        std::set<std::int64_t> rows;
        while (const auto row = ranking->next()) {
            ASSERT_TRUE(scores.count(*row)) << *row;
            found.push_back(scores[*row]);
            rows.insert(*row);
        }
        EXPECT_EQ(found, expected);
        // A row yielded twice would make the set smaller than the list.
        EXPECT_EQ(rows.size(), found.size());
    }
}

TEST(SearchRanking, leavesWordsAndIndexesItCannotReadAlikeToBm25)
{
    TestFolder folder;
    FixtureLibrary library(folder.file("library.sqlite"));
    addRecords(library);
    SqliteConnection &connection = library.connection();

    // In turn: a word outside ASCII, a phrase of two words, a word without quotes, an empty word
    // and two terms.
    for (const char *pattern : { "\"café\"*", "\"a b\"*", "total", "\"\"*", "\"uber\"* \"total\"*" })
        EXPECT_FALSE(connection.read([&] { return SearchRanking::rank(connection, pattern); })) << pattern;

    // The pattern is one that the first test ranks, so only the changed columns and the stemming
    // tokenizer can cause the refusal.
    connection.executeScript("DROP TABLE screenshots_fts; CREATE VIRTUAL TABLE screenshots_fts USING "
                             "fts5(uuid, ocrText, tokenize = 'porter unicode61')");
    EXPECT_FALSE(connection.read([&] { return SearchRanking::rank(connection, "\"total\"*"); }));
}
