/*
 * Checks how PageRows::text() turns words placed on a page into lines: words are grouped into rows
 * by their vertical position, ordered from left to right, and joined by a space or, across a wide
 * gap, by a tab. The tests build the words by hand, so no PDF is involved.
 */
#include "HalvernCore/Platform/PageRows.h"

#include <gtest/gtest.h>

using PageRows::Word;

namespace {

// x and y are the top left corner and y grows down the page, so a word at 40 comes before one at
// 300.
Word word(const char *text, double x, double y, double width, double height = 10)
{
    return {QString::fromUtf8(text), QRectF(x, y, width, height)};
}

}

// A text layer lists a column of labels before its column of values; the page prints each
// label beside its value.
TEST(PageRows, wordsOnOneRowBecomeOneLineWithTheirColumnsParted)
{
    const QList<Word> words{
        // the labels' column first, as a PDF often orders it
        word("Invoice", 50, 100, 40), word("date", 94, 100, 22), word("Amount", 50, 120, 38), word("due", 92, 120, 18),
        word("3", 300, 100, 6), word("March", 308, 100, 30), word("2026", 342, 100, 24), word("\u00A342.10", 300, 121, 40),
    };
    EXPECT_EQ(PageRows::text(words), "Invoice date\t3 March 2026\nAmount due\t\u00A342.10");
}

// The gaps measured: "Basic" ends at 80 and "pay" starts at 83, which gives a space; "pay" ends at
// 101 and the amount starts at 200, which gives a tab. In the logo case "ACME" has its middle at
// 120, close to "Leeds" at 121 and away from "12 Road" at 107, so it shares the line with "Leeds".
TEST(PageRows, rowsFollowThePageNotTheListAndToleratePrintedOffsets)
{
    const struct {
        const char *name;
        QList<Word> words;
        QString expected;
    } cases[] = {
        {"an empty page", {}, ""},
        {"rows listed from the bottom",
         {word("Total", 50, 300, 30), word("Receipt", 50, 40, 45)},
         "Receipt\nTotal"},
        {"a word set a little lower on its row stays on it",
         {word("Net", 50, 200, 20), word("pay", 73, 202, 20)},
         "Net pay"},
        {"a larger word on the same line joins it",
         {word("Total", 50, 200, 30, 10), word("\u00A39.99", 90, 198, 40, 14)},
         "Total \u00A39.99"},
        {"the lines of a small block beside a tall logo stay apart",
         {word("ACME", 50, 100, 80, 40), word("12", 300, 102, 10), word("Road", 313, 102, 24),
          word("Leeds", 300, 116, 30)},
         "12 Road\nACME\tLeeds"},
        {"words a row apart stay apart", {word("Name", 50, 100, 30), word("Street", 50, 112, 36)}, "Name\nStreet"},
        {"a narrow gap is a space, a wide one a tab",
         {word("Basic", 50, 100, 30), word("pay", 83, 100, 18), word("3,250.00", 200, 100, 50)},
         "Basic pay\t3,250.00"},
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(PageRows::text(testCase.words), testCase.expected) << testCase.name;
}
