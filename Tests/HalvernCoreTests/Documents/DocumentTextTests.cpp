/*
 * Pins down the text helpers at the places where a UTF-16 code unit, a code point and a character
 * as a reader sees it differ. Splitting, trimming, counting, cutting, normalising and lower-casing
 * are each tested on plain strings, with no state shared between them.
 */
#include "HalvernCore/Documents/DocumentText.h"

#include <gtest/gtest.h>

TEST(DocumentText, linesAreTrimmedOfWhiteSpaceAndEmptiesDropped)
{
    // The text mixes three line ends, \r\n, \n and the line separator U+2028, and ends in a
    // no-break space that must be trimmed too.
    const QString text = QStringLiteral("  Invoice\t\r\n\r\n\tACME Ltd  \n \t \rTotal: 12.50\u2028last\u00A0");
    EXPECT_EQ(DocumentText::lines(text), (QStringList{"Invoice", "ACME Ltd", "Total: 12.50", "last"}));
    EXPECT_TRUE(DocumentText::lines("").isEmpty());
    EXPECT_TRUE(DocumentText::lines(" \n\t\n").isEmpty());
}

TEST(DocumentText, trimsEveryKindOfSpaceButNoOtherCharacter)
{
    // Line breaks stay because trimming works within a line; splitting at them is the job of
    // lines.
    const struct {
        const char *name;
        QString text;
        QString trimmed;
    } cases[] = {
        {"a no-break space", QStringLiteral("\u00A0Sold by: Acme\u00A0"), "Sold by: Acme"},
        {"a narrow no-break space", QStringLiteral("\u202F12,50\u202F"), "12,50"},
        {"an ideographic space", QStringLiteral("\u3000Acme\u3000"), "Acme"},
        {"en, em and thin spaces", QStringLiteral("\u2002\u2003\u2009Acme\u200A"), "Acme"},
        {"a figure space and an ogham mark", QStringLiteral("\u2007\u1680Acme"), "Acme"},
        {"tabs and spaces mixed", QStringLiteral(" \t\u00A0Acme \t"), "Acme"},
        {"spaces inside stay", QStringLiteral("Acme\u00A0Retail"), QStringLiteral("Acme\u00A0Retail")},
        {"a zero-width space is no space", QStringLiteral("\u200BAcme"), QStringLiteral("\u200BAcme")},
        {"line breaks stay", QStringLiteral("\nAcme\n"), QStringLiteral("\nAcme\n")},
        {"only spaces", QStringLiteral("\u00A0 \u3000"), ""},
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(DocumentText::trimWhitespace(testCase.text), testCase.trimmed) << testCase.name;
}

TEST(DocumentText, countsUserPerceivedCharacters)
{
    // The flag is two code points and four code units but one character, so with the space and
    // four letters the count is 6. \r\n also counts once.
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
    // Code unit 3 is the x. The e with its accent takes units 0 and 1 and the space unit 2, so two
    // characters come before it.
    EXPECT_EQ(DocumentText::characterOffset(QStringLiteral("e\u0301 x"), 3), 2);
}

TEST(DocumentText, canonicalFormsCompareEqual)
{
    EXPECT_EQ(DocumentText::canonical(QStringLiteral("Cafe\u0301")), DocumentText::canonical(QStringLiteral("Caf\u00E9")));
}

TEST(DocumentText, lowerCaseIsQtsLowerCaseForEveryText)
{
    // QString::toLower sets the expected result. U+0130 grows from one code unit to two, so the
    // output can't be assumed to be as long as the input, and the Kelvin sign U+212A becomes an
    // ASCII k.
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
