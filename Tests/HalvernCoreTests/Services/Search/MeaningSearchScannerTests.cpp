/*
 * Checks that TermScanner, which looks for many words in one pass over a text, gives the same
 * answers as asking DocumentUnderstanding::containsWord about one word at a time. The slower
 * search serves as the reference, so no expected hits are written down here. One test uses chosen
 * texts with difficult word boundaries, the other random ones.
 */
#include "HalvernCore/Services/Search/MeaningSearchScanner.h"

#include "HalvernCore/Documents/WholeWords.h"
#include "QtPrinters.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <random>

using MeaningSearch::TermScanner;

namespace {

// Gives one answer per word, in the order of the words, which is the shape find() returns. An
// empty or repeated word keeps its place, so the positions still match.
std::vector<bool> expectedFor(const QString &text, const QStringList &words)
{
    std::vector<bool> found;
    for (const QString &word : words)
        found.push_back(DocumentUnderstanding::containsWord(text, word));
    return found;
}

}

TEST(MeaningSearchScanner, answersAsTheWholeWordSearchDoes)
{
    const QStringList words{"bill",     "invoice", "ab",  "caf",         "cafe",     QString::fromUtf8("café"),
                            "phone bill", "t-bill", "kelvin", "Kelvin", "2024",     QString::fromUtf8("日本"),
                            "",         "a b",     "b b", QString::fromUtf8("naïve"), "x",       "e"};
    // In the two texts about blocks the first sixteen characters end with a space, so the searched
    // phrase or word starts at index 16. In the text with the long run, the bill at the end of the
    // run is no whole word, but the one after it is.
    const struct {
        const char *name;
        QString text;
    } cases[] = {
        {"plain words", "the bill and the invoice"},
        {"inside longer words", "billion invoices abc"},
        {"a letter outside ASCII after", QString::fromUtf8("billé invoiceß")},
        {"a letter outside ASCII before", QString::fromUtf8("ébill")},
        {"a combining mark after", QString::fromUtf8("cafe\u0301 bill\u0301")},
        {"punctuation outside ASCII", QString::fromUtf8("«bill» — invoice’s")},
        {"a precomposed letter", QString::fromUtf8("un café naïve")},
        {"decomposed letters", QString::fromUtf8("un cafe\u0301 nai\u0308ve")},
        {"the Kelvin sign", QString::fromUtf8("\u212Aelvin degrees")},
        {"an emoji next to a word", QString::fromUtf8("🧾bill🧾 x🙂")},
        {"digits", "paid 2024-03 and 12024"},
        {"phrases", "your phone bill, a t-bill, ab b b"},
        {"a phrase across a block of sixteen", "0123456789abcde phone bill"},
        {"a word at the end of a block", "0123456789 abcd bill"},
        {"runs longer than a block", "abcdefghijklmnopqrstuvwxyzbill bill"},
        {"other scripts", QString::fromUtf8("日本 日本語 ab")},
        {"empty", ""},
    };
    const TermScanner scanner(words);
    for (const auto &testCase : cases)
        EXPECT_EQ(scanner.find(testCase.text), expectedFor(testCase.text, words)) << testCase.name;
}

TEST(MeaningSearchScanner, agreesWithTheWholeWordSearchOnRandomTexts)
{
    // Pieces that stress the boundaries: ASCII, letters and marks outside it, the Kelvin sign,
    // punctuation outside ASCII and a surrogate pair.
    const QStringList pieces{"a",  "b",  "e",  "K", "1", " ", "-", ".", QString::fromUtf8("é"),
                             QString::fromUtf8("\u0301"), QString::fromUtf8("\u212A"), QString::fromUtf8("ß"),
                             QString::fromUtf8("—"), QString::fromUtf8("🙂"), "ab", "be", "\n"};
    // The fixed seed repeats the same texts on each run, so a failure can be reproduced.
    std::mt19937 random(7);
    const auto piece = [&] { return pieces[std::uniform_int_distribution<int>(0, int(pieces.size()) - 1)(random)]; };
    // Joins between low and high random pieces. A low of 0 allows an empty text.
    const auto make = [&](int low, int high) {
        QString text;
        const int count = std::uniform_int_distribution<int>(low, high)(random);
        for (int index = 0; index < count; ++index)
            text += piece();
        return text;
    };

    // Makes 300 scanners of 12 words and tries 20 texts on each, 72,000 answers in all. Words and
    // texts are drawn from the same few pieces, so hits are common.
    for (int round = 0; round < 300; ++round) {
        QStringList words;
        for (int index = 0; index < 12; ++index)
            words.append(make(1, 4));
        const TermScanner scanner(words);
        for (int text = 0; text < 20; ++text) {
            const QString sample = make(0, 60);
            // Stops at the first difference and prints the text and the words that caused it.
            ASSERT_EQ(scanner.find(sample), expectedFor(sample, words))
                << sample.toStdString() << " / " << words.join("|").toStdString();
        }
    }
}
