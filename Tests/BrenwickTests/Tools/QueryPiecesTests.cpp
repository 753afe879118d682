#include "Tools/QueryPieces.h"

#include "TestFolder.h"

#include "Database/SqliteConnection.h"
#include "SelfTest/FixtureLibrary.h"

#include <gtest/gtest.h>

using namespace Brenwick;

TEST(BrenwickKindCandidates, lowerCasesSplitsAndAddsSingulars)
{
    struct Case
    {
        const char *text;
        std::vector<std::string> expected;
    };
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
    EXPECT_EQ(ftsPattern("say \"hi\"there"), "\"say\"* \"hi\"* \"there\"*");
    EXPECT_EQ(ftsPattern(" \" \"  "), std::nullopt);
    EXPECT_EQ(ftsPattern(""), std::nullopt);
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
    const auto matches = [&](const std::string &query) {
        return library.connection()
            .fetchOne("SELECT count(*) AS n FROM screenshots_fts WHERE screenshots_fts MATCH ?",
                { *ftsPattern(query) })
            ->integer("n")
            .value_or(-1);
    };
    EXPECT_EQ(matches("\"AND ( OR * NEAR"), 0);
    EXPECT_EQ(matches("uber NOT receipt"), 0);
    EXPECT_EQ(matches("uber AND"), 0);
    EXPECT_EQ(matches("col:uber ^airport -x"), 0);
    EXPECT_EQ(matches("uber ("), 1);
    EXPECT_EQ(matches("recei"), 1);
    EXPECT_EQ(matches("airport uber"), 1);
    EXPECT_EQ(matches("uber airport"), 1);
}
