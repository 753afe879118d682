/*
 * Checks how the words a caller types become search input: kindCandidates for the kind filter,
 * boundedQuery for the length limits and ftsPattern for the FTS5 MATCH text. Most cases compare
 * strings only. The last test runs the patterns against a real index, since a pattern can look
 * right and still be a syntax error to FTS5.
 */
#include "Brenwick/Tools/QueryPieces.h"

#include "TestFolder.h"

#include "Brenwick/Database/SqliteConnection.h"
#include "Brenwick/SelfTest/FixtureLibrary.h"

#include <gtest/gtest.h>

using namespace Brenwick;

TEST(BrenwickKindCandidates, lowerCasesSplitsAndAddsSingulars)
{
    struct Case
    {
        const char *text;
        std::vector<std::string> expected;
    };
    // The expected lists are sorted and without duplicates. The singular is made by dropping a
    // final "s" and nothing smarter, so "bus" also gives "bu"; the typed word is kept beside it,
    // which makes a wrong singular harmless. "s" alone stays, as dropping it would leave an empty
    // candidate.
    const Case cases[] = {
        { "Receipts, Bills", { "bill", "bills", "receipt", "receipts" } },
        { "receipt,invoice,bill", { "bill", "invoice", "receipt" } },
        { "receipts", { "receipt", "receipts" } },
        { "s", { "s" } },
        { "bus", { "bu", "bus" } },
        { " , ,\t,", {} },
        { "bankStatement", { "bankstatement" } },
        { "bill,bill , BILL", { "bill" } },
        { "\ttaxForm\t", { "taxform" } },
    };
    for (const Case &testCase : cases)
        EXPECT_EQ(kindCandidates(testCase.text), testCase.expected) << testCase.text;
}

TEST(BrenwickFtsPattern, quotesEveryWordAsAPrefix)
{
    EXPECT_EQ(ftsPattern("tax return 2024"), "\"tax\"* \"return\"* \"2024\"*");
    EXPECT_EQ(ftsPattern("passport"), "\"passport\"*");
    // A quote in the query separates words. It can't end up inside a quoted word of the pattern
    // and close it early.
    EXPECT_EQ(ftsPattern("say \"hi\"there"), "\"say\"* \"hi\"* \"there\"*");
    // No word left means no pattern, which callers must handle before they run a MATCH.
    EXPECT_EQ(ftsPattern(" \" \"  "), std::nullopt);
    EXPECT_EQ(ftsPattern(""), std::nullopt);
}

// A word whose search form differs from the form an index made before it holds is searched
// in either, so a library the app has not rebuilt yet still finds it as it always did.
TEST(BrenwickFtsPattern, searchesAWordInTheSearchFormAndInTheFormAnOlderIndexHolds)
{
    struct Case
    {
        const char *query;
        std::optional<std::string> pattern;
    };
    // Once a word needs two forms the pattern joins its parts with a written AND, because FTS5
    // takes no implicit AND next to parentheses. A soft hyphen alone leaves no word to search for.
    const Case cases[] = {
        { "Passport", "\"passport\"*" },
        { "ﬁnal notice", "\"final\"* \"notice\"*" },
        { "Straße", "(\"strasse\"* OR \"Straße\"*)" },
        { "café au lait", "(\"cafe\"* OR \"café\"*) AND \"au\"* AND \"lait\"*" },
        { "\u00AD", std::nullopt },
    };
    for (const Case &testCase : cases)
        EXPECT_EQ(ftsPattern(testCase.query), testCase.pattern) << testCase.query;
}

TEST(BrenwickFtsPattern, searchesTheFirst32WordsAndAt256CharactersOfThem)
{
    struct Case
    {
        const char *name;
        std::string query;
        std::string bounded;
    };
    std::string thirtyTwo;
    // GCC 12 sees an overlap in the inlined string concatenation that cannot happen
    // (-Wrestrict, a known false positive).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
    for (int word = 1; word <= 32; ++word)
        thirtyTwo += (word > 1 ? " " : "") + std::to_string(word);
#pragma GCC diagnostic pop
    // With a, b and c ahead of the numbers only 29 of those fit into 32 words, so the text ends
    // before " 30". "uber " takes 5 of the 256 characters and leaves 251 for the x's. After 255
    // a's the e with both its accents is the 256th character, and z is dropped. The explicit
    // length 6 keeps the NUL in the string.
    const Case cases[] = {
        { "a short query stays as typed", "  \"uber\" march ", "  \"uber\" march " },
        { "32 words stay", thirtyTwo, thirtyTwo },
        { "the 33rd word goes", thirtyTwo + " \"33\" 34", thirtyTwo },
        { "quotes and NUL characters separate words", std::string("a\"b\0c ", 6) + thirtyTwo,
            std::string("a\"b\0c ", 6) + thirtyTwo.substr(0, thirtyTwo.rfind(" 30")) },
        { "a long word is cut", "uber " + std::string(300, 'x'), "uber " + std::string(251, 'x') },
        { "characters are cut whole", std::string(255, 'a') + "e\u0301\u0301z",
            std::string(255, 'a') + "e\u0301\u0301" },
    };
    for (const Case &testCase : cases)
        EXPECT_EQ(boundedQuery(testCase.query), testCase.bounded) << testCase.name;

    // ftsPattern applies the same bound itself.
    EXPECT_EQ(ftsPattern(thirtyTwo + " 33"), ftsPattern(thirtyTwo));
    EXPECT_EQ(ftsPattern(std::string("in\0voice\0", 10)), "\"in\"* \"voice\"*");
    EXPECT_EQ(ftsPattern(std::string("\0\0", 2)), std::nullopt);
}

TEST(BrenwickFtsPattern, makesQueryLanguageSyntaxPlainWordsThatStillRun)
{
    TestFolder folder;
    FixtureLibrary library(folder.file("library.sqlite"));
    FixtureFile file;
    file.fileName = "a.pdf";
    file.filePath = "/a.pdf";
    file.ocrText = "Uber receipt. Trip to the airport.";
    library.add({ file });
    // The pattern is dereferenced unchecked, so each query here must hold at least one word. An
    // SQL error would surface from the fetch rather than pass as 0.
    const auto matches = [&](const std::string &query) {
        return library.connection()
            .fetchOne("SELECT count(*) AS n FROM screenshots_fts WHERE screenshots_fts MATCH ?",
                { *ftsPattern(query) })
            ->integer("n")
            .value_or(-1);
    };
    // Read as plain words, AND, OR, NEAR, NOT and "col" would each have to occur in the text, and
    // none does, so these queries run and find nothing.
    EXPECT_EQ(matches("\"AND ( OR * NEAR"), 0);
    EXPECT_EQ(matches("uber NOT receipt"), 0);
    EXPECT_EQ(matches("uber AND"), 0);
    EXPECT_EQ(matches("col:uber ^airport -x"), 0);
    // A lone parenthesis adds no word that has to match, so "uber" decides.
    EXPECT_EQ(matches("uber ("), 1);
    EXPECT_EQ(matches("recei"), 1);
    EXPECT_EQ(matches("airport uber"), 1);
    EXPECT_EQ(matches("uber airport"), 1);
}
