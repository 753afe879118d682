#include "Documents/DocumentText.h"

#include <gtest/gtest.h>

TEST(DocumentText, linesAreTrimmedOfSpacesAndTabsAndEmptiesDropped)
{
    const QString text = QStringLiteral("  Invoice\t\r\n\r\n\tACME Ltd  \n \t \rTotal: 12.50\u2028last\u00A0");
    EXPECT_EQ(DocumentText::lines(text), (QStringList{"Invoice", "ACME Ltd", "Total: 12.50", QStringLiteral("last\u00A0")}));
    EXPECT_TRUE(DocumentText::lines("").isEmpty());
    EXPECT_TRUE(DocumentText::lines(" \n\t\n").isEmpty());
}

TEST(DocumentText, countsUserPerceivedCharacters)
{
    const struct {
        QString text;
        qsizetype characters;
    } cases[] = {
        {"receipt", 7},
        {QStringLiteral("caf\u00E9"), 4},
        {QStringLiteral("cafe\u0301"), 4},
        {"a\r\nb", 3},
        {QStringLiteral("\U0001F1E9\U0001F1EA flag"), 6},
        {"", 0},
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(DocumentText::characterCount(testCase.text), testCase.characters) << testCase.text.toStdString();
}

TEST(DocumentText, cutsWithoutSplittingACharacter)
{
    EXPECT_EQ(DocumentText::firstCharacters(QStringLiteral("cafe\u0301s"), 4), QStringLiteral("cafe\u0301"));
    EXPECT_EQ(DocumentText::firstCharacters("short", 20), "short");
    EXPECT_EQ(DocumentText::firstCharacters("short", 0), "");
    EXPECT_EQ(DocumentText::characterOffset(QStringLiteral("e\u0301 x"), 3), 2);
}

TEST(DocumentText, canonicalFormsCompareEqual)
{
    EXPECT_EQ(DocumentText::canonical(QStringLiteral("Cafe\u0301")), DocumentText::canonical(QStringLiteral("Caf\u00E9")));
}

TEST(DocumentText, lowerCaseIsQtsLowerCaseForEveryText)
{
    const QString cases[] = {
        "",
        "already lower 42",
        "Grand TOTAL: $12.50",
        QStringLiteral("\u0130STANBUL"), // the capital dotted I becomes two code units
        QStringLiteral("\u212Aelvin and \u03A3\u039F\u03A3"),
        QStringLiteral("ASCII first, then caf\u00C9"),
    };
    for (const QString &text : cases)
        EXPECT_EQ(DocumentText::lowerCase(text), text.toLower()) << text.toStdString();
}
