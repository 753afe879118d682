#include "Documents/DocumentFiling.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

using DocumentFiling::balanceBrackets;

TEST(DocumentFiling, balanceBracketsLeavesNoBracketUnbalanced)
{
    const struct {
        const char *text;
        const char *balanced;
    } cases[] = {
        {"Annual Report (2023)", "Annual Report (2023)"},
        {"Annual Report 2023)", "Annual Report 2023"},
        {"Statement (March  ", "Statement (March)"},
        {"Statement (for the quarter ending March 2024", "Statement"},
        // The inner bracket is closed first; the outer one then has a closing bracket after it.
        {"A (b (c", "A"},
        {"A (b (c) (d", "A"},
        {"Plan (one (two) three", "Plan"},
        {"Plan (draft (v2) and a much longer tail", "Plan"},
        {"Plan (one) (two", "Plan (one) (two)"},
        {"Notes (early) and (late", "Notes (early) and (late)"},
        {"Minutes (draft) [v2", "Minutes (draft) [v2]"},
        {"Minutes [draft (v2]", "Minutes [draft (v2])"},
        {"Report () [] final", "Report final"},
        {"Report (()) final", "Report final"},
        {")(", ""},
        {"  spaced \t\t  out  ", "spaced out"},
        {"", ""},
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(balanceBrackets(QString::fromUtf8(testCase.text)), QString::fromUtf8(testCase.balanced))
            << testCase.text;
}

TEST(DocumentFiling, balanceBracketsCountsTheTailInCharacters)
{
    // Sixteen accented letters written with combining accents are 32 code units but 16
    // characters: short enough to be closed.
    const QString accented = QStringLiteral("e\u0301").repeated(16);
    EXPECT_EQ(balanceBrackets("Note (" + accented), "Note (" + accented + ")");
    EXPECT_EQ(balanceBrackets("Note (" + accented + "x"), "Note");
}
