/*
 * Checks that a text is cut to its first characters without splitting what a reader sees as one.
 * Two limits apply together, a count of such characters and a count of UTF-16 units, and the cut
 * ends at the last whole character within both. The second test leaves out the unit limit.
 */
#include "HalvernCore/Support/TextCut.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

TEST(TextCut, cutsToWholeCharactersWithinBothLimits)
{
    const QString flag = QStringLiteral("\U0001F1E9\U0001F1EA"); // two regional indicators, one flag
    // Three emoji of two units each and two joiners make 8 units; the flag above takes 4.
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    // Within 5 units one flag fits, since a second would need 8. After nine letters the e would be
    // the tenth unit, but its accent is the eleventh, so both go; after eight letters both fit
    // exactly.
    const struct {
        const char *name;
        QString text;
        qsizetype count;
        qsizetype units;
        QString cut;
    } cases[] = {
        {"shorter than the limit", "short", 10, 10, "short"},
        {"plain text", QString(30, 'a'), 20, 20, QString(20, 'a')},
        {"a line break pair counts once", "a\r\nb\r\nc", 3, 10, "a\r\nb"},
        {"a mark just past the unit limit joins its letter", QString(9, 'a') + QStringLiteral("e\u0301zz"), 10, 10,
         QString(9, 'a')},
        {"a mark inside the limit", QString(8, 'a') + QStringLiteral("e\u0301zz"), 10, 10,
         QString(8, 'a') + QStringLiteral("e\u0301")},
        {"flags stay whole", flag.repeated(5), 10, 5, flag},
        {"a joined family stays whole", family + family, 2, 9, family},
        {"emoji counted as characters", QStringLiteral("\U0001F600").repeated(6), 3, 100,
         QStringLiteral("\U0001F600").repeated(3)},
        {"nothing asked for", "abc", 0, 10, ""},
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(TextCut::firstCharacters(testCase.text, testCase.count, testCase.units), testCase.cut)
            << testCase.name;
}

TEST(TextCut, countsCharactersOfAnyLengthWithoutAUnitLimit)
{
    // One character of 21 units, so that a reader assuming a few units per character would stop
    // too early.
    const QString heavy = QStringLiteral("a") + QStringLiteral("\u0301").repeated(20);
    EXPECT_EQ(TextCut::firstCharacters(heavy.repeated(5), 3), heavy.repeated(3));
    EXPECT_EQ(TextCut::firstCharacters(heavy.repeated(2), 3), heavy.repeated(2));
    EXPECT_EQ(TextCut::firstCharacters(QString(2500, 'x'), 2000), QString(2000, 'x'));
    EXPECT_EQ(TextCut::firstCharacters(QStringLiteral("\U0001F600").repeated(2500), 2000),
              QStringLiteral("\U0001F600").repeated(2000));
}
