/*
 * Checks the Unicode handling in Text: repair, trimming, splitting, counting and folding, on
 * composed and decomposed spellings alike.
 */
#include "Brenwick/Support/Text.h"

#include "../../Support/SearchFoldingCases.h"

#include <gtest/gtest.h>

using namespace Brenwick;

TEST(BrenwickText, repairsBrokenUtf8WithReplacementCharacters)
{
    EXPECT_EQ(Text::repairUtf8("ok \xC3\xA9"), "ok \xC3\xA9");
    // The literal is split because "\xFFb" would be read as one hexadecimal escape.
    EXPECT_EQ(Text::repairUtf8("a\xFF"
                               "b"),
        "a\xEF\xBF\xBD"
        "b");
    // The cut sequence gives one replacement for each of its two bytes.
    EXPECT_EQ(Text::repairUtf8("cut \xE2\x82"), "cut \xEF\xBF\xBD\xEF\xBF\xBD");
    // The length is given because the zero byte would otherwise end the text after "nul".
    EXPECT_EQ(Text::repairUtf8(std::string("nul\0in", 6)), std::string("nul\0in", 6));
}

TEST(BrenwickText, trimsUnicodeWhiteSpaceAndLineBreaks)
{
    EXPECT_EQ(Text::trimmedWhitespace(" \t\r\n x y \u00A0\u2028"), "x y");
    EXPECT_EQ(Text::trimmedWhitespace("\u3000"), "");
    // Stops at the newline, which this narrower form does not trim.
    EXPECT_EQ(Text::trimmedSpacesAndTabs(" \tx\n"), "x\n");
}

TEST(BrenwickText, splitsAndFoldsAtEveryKindOfWhiteSpace)
{
    EXPECT_EQ(Text::splitAtWhitespace("  tax\u00A0return\n2024 "),
        (std::vector<std::string>{ "tax", "return", "2024" }));
    EXPECT_TRUE(Text::splitAtWhitespace(" \n\t").empty());
    // Each run becomes one space, and those at the ends are kept.
    EXPECT_EQ(Text::foldedWhitespace("  a\n\n b\t"), " a b ");
}

TEST(BrenwickText, countsCharactersAsThePersonSeesThem)
{
    EXPECT_EQ(Text::characterCount("Cafe\xCC\x81"), 4u); // e + combining acute
    // Three code points in eleven bytes, joined into one visible character.
    EXPECT_EQ(Text::characterCount("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9"), 1u); // man ZWJ woman
    EXPECT_EQ(Text::characterCount("\r\n"), 1u);
    EXPECT_EQ(Text::prefix("2025-03-31 09:05:07.250", 10), "2025-03-31");
    // One character here takes three bytes, and the accent must not be cut from its letter.
    EXPECT_EQ(Text::prefix("e\xCC\x81tude", 1), "e\xCC\x81");
}

TEST(BrenwickText, foldsCaseAndDiacriticsForSearching)
{
    EXPECT_EQ(Text::searchFolded("Café"), "cafe");
    // The decomposed spelling must fold to the same text as the composed one, or a search would
    // miss it.
    EXPECT_EQ(Text::searchFolded("CAFE\xCC\x81"), "cafe");
    EXPECT_EQ(Text::lowercased("BankStatement"), "bankstatement");
    EXPECT_EQ(Text::uppercased("eur"), "EUR");
    EXPECT_EQ(Text::canonical("e\xCC\x81"), "\xC3\xA9");
}

// The app keeps its index and compares the window's texts in this form, made by the same steps.
TEST(BrenwickText, foldsForSearchingAsTheAppKeepsItsIndex)
{
    for (const SearchFoldingCases::Case &testCase : SearchFoldingCases::cases)
        EXPECT_EQ(Text::searchFolded(testCase.text), testCase.folded) << testCase.text;
}
