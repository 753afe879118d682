#include "Documents/WholeWords.h"

#include <gtest/gtest.h>

using DocumentUnderstanding::containsWord;
using DocumentUnderstanding::firstWordOffset;

TEST(WholeWords, findOnlyWholeWords)
{
    const struct {
        const char *text;
        const char *word;
        bool found;
    } cases[] = {
        {"your tickets are attached", "ticket", false},
        {"your e-ticket is attached", "ticket", true},
        {"ticket2 booked", "ticket", false},
        {"(ticket) booked", "ticket", true},
        {"Ticket booked", "ticket", false},
        {"boarding pass", "boarding pass", true},
        {"<ada@example.com> wrote: hello", " wrote:", true},
        {"ada wrote: hello", " wrote:", false},
        {"check-in at 14:00", "check-in", true},
        {"anything", "", false},
        {"", "word", false},
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(containsWord(QString::fromUtf8(testCase.text), QString::fromUtf8(testCase.word)), testCase.found)
            << testCase.text << " / " << testCase.word;
}

TEST(WholeWords, lettersAndDigitsOfAnyScriptAreNoBoundary)
{
    EXPECT_FALSE(containsWord(QStringLiteral("\u00FCberweisung"), "berweisung"));
    EXPECT_FALSE(containsWord(QStringLiteral("total\u0663"), "total"));
    EXPECT_TRUE(containsWord(QStringLiteral("\u2014total\u2014"), "total"));
}

TEST(WholeWords, canonicallyEquivalentFormsMatch)
{
    EXPECT_TRUE(containsWord(QStringLiteral("Cafe\u0301 Noir"), QStringLiteral("Caf\u00E9")));
    EXPECT_TRUE(containsWord(QStringLiteral("Caf\u00E9 Noir"), QStringLiteral("Cafe\u0301")));
    // The accent belongs to the e: "Cafe" alone is not a whole word of "Café".
    EXPECT_FALSE(containsWord(QStringLiteral("Cafe\u0301"), "Cafe"));
}

TEST(WholeWords, offsetCountsCharactersToTheFirstWholeOccurrence)
{
    EXPECT_EQ(firstWordOffset("receipt", "receipts receipt"), 9);
    EXPECT_EQ(firstWordOffset("receipt", "receipt"), 0);
    EXPECT_EQ(firstWordOffset("ACME", QStringLiteral("cafe\u0301 ACME")), 5);
    EXPECT_EQ(firstWordOffset("receipt", "receipts"), std::nullopt);
}
