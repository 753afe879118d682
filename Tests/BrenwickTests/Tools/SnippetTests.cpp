/*
 * Pins how snippet() cuts an excerpt of at most 200 characters around the earliest query word. The
 * tests build texts whose hit position is known and work out the exact window by hand, with an
 * ellipsis on each side where text was cut. They also cover short, empty and missing texts, and
 * matching that ignores case and accents.
 */
#include "Brenwick/Tools/Snippet.h"

#include <gtest/gtest.h>

using namespace Brenwick;

namespace {

// 500 characters: '.' everywhere except the word at the given position.
std::string textWithHitAt(std::size_t position, const std::string &word = "needle")
{
    std::string text(500, '.');
    // The word overwrites as many dots as it has letters, so the text stays at 500 characters as
    // long as the word ends within it.
    text.replace(position, word.size(), word);
    return text;
}

} // namespace

TEST(BrenwickSnippet, placesTheFirstHitAQuarterIntoTheExcerpt)
{
    struct Case
    {
        std::size_t hit;
        std::size_t start;
        bool before;
        bool after;
    };
    // A quarter of 200 is 50, so a hit at 300 starts the window at 250. A hit at 480 would start
    // it at 430, but it is held back to 500 - 200 = 300 to stay full. Hits at 50 and 51 lie on
    // either side of the point where a leading ellipsis appears.
    const Case cases[] = {
        { 300, 250, true, true },
        { 480, 300, true, false },
        { 20, 0, false, true },
        { 50, 0, false, true },
        { 51, 1, true, true },
    };
    for (const Case &testCase : cases) {
        const std::string text = textWithHitAt(testCase.hit, testCase.hit > 490 ? "x" : "needle");
        const auto excerpt = snippet(text, "needle", 200);
        ASSERT_TRUE(excerpt);
        // The ellipses come on top of the 200 characters.
        const std::string expected = std::string(testCase.before ? "…" : "")
            + text.substr(testCase.start, 200) + (testCase.after ? "…" : "");
        EXPECT_EQ(*excerpt, expected) << "hit at " << testCase.hit;
    }
}

TEST(BrenwickSnippet, returnsAShortTextWholeAfterFoldingItsWhiteSpace)
{
    const std::string text = "Total\n\n  due\t13.00 " + std::string(130, 'x');
    // The folded text has 146 characters and fits whole, so it is returned even though no query
    // word occurs in it.
    EXPECT_EQ(snippet(text, "nothing here", 200), "Total due 13.00 " + std::string(130, 'x'));
    EXPECT_EQ(snippet(std::string(""), "x", 200), std::nullopt);
    EXPECT_EQ(snippet(std::nullopt, "x", 200), std::nullopt);
}

TEST(BrenwickSnippet, findsWordsIgnoringCaseAndDiacritics)
{
    const std::string padding(300, 'a');
    const std::string text = padding + " Café de Flore receipt " + padding;
    const auto excerpt = snippet(text, "CAFE", 200);
    ASSERT_TRUE(excerpt);
    EXPECT_EQ(excerpt->substr(0, 3), "…");
    EXPECT_NE(excerpt->find("Café de Flore"), std::string::npos);
    // "Café" starts at 301, so the window starts at 251 and keeps 49 of the 300 padding letters.
    // The middle part has 23 characters, which leaves 128 for the end.
    EXPECT_EQ(*excerpt,
        "…" + padding.substr(0, 49) + " Café de Flore receipt " + padding.substr(0, 200 - 49 - 23) + "…");
}

TEST(BrenwickSnippet, takesTheEarliestOfAnyQueryWord)
{
    const std::string text
        = std::string(100, '.') + "second" + std::string(200, '.') + "first" + std::string(200, '.');
    const auto excerpt = snippet(text, "\"first\" second", 200);
    ASSERT_TRUE(excerpt);
    // "second" stands at 100 and "first" at 306, so the window starts at 50 whatever the order of
    // the words in the query.
    EXPECT_EQ(*excerpt, "…" + text.substr(50, 200) + "…");
}

TEST(BrenwickSnippet, countsCharactersNotBytes)
{
    std::string text;
    for (int index = 0; index < 300; ++index)
        text += "é";
    text += "needle";
    for (int index = 0; index < 300; ++index)
        text += "ü";
    const auto excerpt = snippet(text, "needle", 200);
    ASSERT_TRUE(excerpt);
    std::string expected = "…";
    for (int index = 0; index < 50; ++index)
        expected += "é";
    expected += "needle";
    // 50 + 6 + 144 makes 200 characters. "é" and "ü" take two bytes each in UTF-8, so a window
    // counted in bytes would be far shorter.
    for (int index = 0; index < 144; ++index)
        expected += "ü";
    EXPECT_EQ(*excerpt, expected + "…");
}
