/*
 * Pins how a word is found as a whole inside a text. The first four tests put single questions to
 * containsWord and firstWordOffset; the last asks WordSearch, built once for a text, the same
 * questions and requires the same answers, so the one-off functions serve as its reference.
 * Matching is case-sensitive, an empty word is never found, and composed and decomposed accents
 * count as equal.
 */
#include "HalvernCore/Documents/WholeWords.h"

#include <gtest/gtest.h>

using DocumentUnderstanding::containsWord;
using DocumentUnderstanding::firstWordOffset;
using DocumentUnderstanding::WordSearch;

TEST(WholeWords, findOnlyWholeWords)
{
    // The boundary is judged just outside the searched string, even if that starts with a space:
    // before " wrote:" stands ">" in the first wrote row, which passes, but the letter "a" in the
    // second, which fails.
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
    // The e and its combining accent count as one character: "café" takes 0 to 3, the space 4,
    // ACME starts at 5. Raw UTF-16 units would give 6.
    EXPECT_EQ(firstWordOffset("ACME", QStringLiteral("cafe\u0301 ACME")), 5);
    EXPECT_EQ(firstWordOffset("receipt", "receipts"), std::nullopt);
}

TEST(WholeWords, aSearchOverOneTextAnswersAsTheSingleTests)
{
    // Long texts are filtered by their runs of three characters, short ones are not.
    const QString filler = QString("lorem ipsum dolor ").repeated(20);
    const QString texts[] = {
        QStringLiteral("Total due: 12 EUR, Cafe\u0301 Noir, e-ticket"),
        filler + QStringLiteral("Total due: 12 EUR, Cafe\u0301 Noir, e-ticket"),
        QStringLiteral("Caf\u00E9 ") + filler + "ticket2 tickets (ticket)",
    };
    // "12" and the empty word are shorter than a run of three, and "ipsum dolor lorem" spans two
    // repeats of the filler.
    const QString words[] = {
        "Total due", "total due", "ticket", "e-ticket", QStringLiteral("Caf\u00E9"), QStringLiteral("Cafe\u0301"),
        "Cafe", "lorem", "ipsum dolor lorem", "EUR", "12", "", "absent words",
    };
    for (const QString &text : texts) {
        const WordSearch search(text);
        for (const QString &word : words) {
            EXPECT_EQ(search.contains(word), containsWord(text, word)) << word.toStdString();
            // The argument order differs: firstWordOffset takes the word first, containsWord the
            // text.
            EXPECT_EQ(search.firstOffset(word), firstWordOffset(word, text)) << word.toStdString();
        }
    }
    EXPECT_EQ(WordSearch(texts[1]).firstOffset("Total due"), filler.size());
    // "Café " gives 5 and the filler 360; "ticket2 tickets (" adds 17, since neither of those two
    // words is a whole "ticket".
    EXPECT_EQ(WordSearch(texts[2]).firstOffset("ticket"), 5 + filler.size() + 17);
}
