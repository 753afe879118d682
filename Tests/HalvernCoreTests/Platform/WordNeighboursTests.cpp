/*
 * Checks the lookup of words related to a given noun in a WordNet database. Most tests write a
 * small database around two senses of "bill" into a temporary folder, open a WordNeighbours on
 * that folder and compare the words it returns, in order. The others cut the files short, query
 * one object from several threads at once, or read the WordNet installed on the system.
 */
#include "HalvernCore/Platform/WordNeighbours.h"

#include "QtPrinters.h"
#include "TestEnvironment.h"
#include "WordNetFixture.h"

#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// Drops the distances, so that a result can be compared with a plain list of words, order
// included.
QStringList wordsOf(const QList<WordNeighbours::Neighbour> &neighbours)
{
    QStringList words;
    for (const auto &neighbour : neighbours)
        words.append(neighbour.word);
    return words;
}

// Two senses of "bill" (the invoice one first), each with a broader and narrower sense.
WordNetFixture billFixture()
{
    WordNetFixture fixture;
    // The first list gives key, words, broader keys and narrower keys for each sense, and the
    // second maps a lemma to its senses, most frequent first. The fixture derives no links, so
    // each one is entered on both sides: "invoice" names "statement" as broader and "statement"
    // names "invoice" as narrower.
    fixture.addNouns(
        {
            {"statement", {"statement"}, {}, {"invoice"}},
            {"invoice", {"invoice", "bill", "account"}, {"statement"}, {"phone-bill"}},
            {"phone-bill", {"phone_bill", "telephone_bill"}, {"invoice"}, {}},
            {"beak", {"bill", "beak", "neb"}, {"mouth"}, {}},
            {"mouth", {"mouth"}, {}, {"beak"}},
            {"goose", {"goose"}, {}, {}},
        },
        {
            {"account", {"invoice"}},
            {"beak", {"beak"}},
            {"bill", {"invoice", "beak"}},
            {"goose", {"goose"}},
            {"invoice", {"invoice"}},
            {"mouth", {"mouth"}},
            {"neb", {"beak"}},
            {"phone_bill", {"phone-bill"}},
            {"statement", {"statement"}},
            {"telephone_bill", {"phone-bill"}},
        });
    fixture.addNounExceptions("geese goose\n");
    return fixture;
}

}

TEST(WordNeighbours, givesSynonymsInSenseOrderThenBroaderAndNarrowerSenses)
{
    TestFolder folder;
    billFixture().write(folder);
    WordNeighbours neighbours(folder.path());

    const auto found = neighbours.neighbours("bill", 10);

    // Synonyms come first, sense by sense: invoice and account, then beak and neb. The linked
    // senses follow in the same order: statement and the two phone bills for the invoice, mouth
    // for the beak. "bill" itself is left out, and underscores come back as spaces.
    EXPECT_EQ(wordsOf(found), (QStringList{"invoice", "account", "beak", "neb", "statement", "phone bill",
                                           "telephone bill", "mouth"}));
    // Index 3, "neb", is the last synonym, so index 4, "statement", is the first word with the
    // larger group's distance.
    EXPECT_EQ(found[0].distance, WordNeighbours::synonymDistance);
    EXPECT_EQ(found[4].distance, WordNeighbours::relatedDistance);
    EXPECT_EQ(found.size(), 8);
}

TEST(WordNeighbours, stopsAtTheCountAskedFor)
{
    TestFolder folder;
    billFixture().write(folder);
    WordNeighbours neighbours(folder.path());

    EXPECT_EQ(wordsOf(neighbours.neighbours("bill", 3)), (QStringList{"invoice", "account", "beak"}));
    EXPECT_TRUE(neighbours.neighbours("bill", 0).isEmpty());
}

TEST(WordNeighbours, findsTheBaseFormOfAnInflectedWordFirst)
{
    TestFolder folder;
    billFixture().write(folder);
    WordNeighbours neighbours(folder.path());

    // Each query asks for three words. "bills" gives its base form and then that word's synonyms,
    // while "Invoice" is itself a lemma once in lower case and so is not listed. "phone bill" has
    // one synonym, so the words of the broader sense fill the other two places and "account" is
    // cut off.
    const struct {
        const char *word;
        QStringList expected;
    } cases[] = {
        {"bills", {"bill", "invoice", "account"}},       // a regular ending taken off
        {"invoices", {"invoice", "bill", "account"}},
        {"geese", {"goose"}},                            // the exception list
        {"Invoice", {"bill", "account", "statement"}},   // looked up in lower case
        {"phone bill", {"telephone bill", "invoice", "bill"}}, // a lemma of two words
        {"zebra", {}},
    };
    for (const auto &testCase : cases) {
        const auto found = neighbours.neighbours(testCase.word, 3);
        EXPECT_EQ(wordsOf(found), testCase.expected) << testCase.word;
    }
    // value(0) gives a default neighbour for an empty list, so a failed lookup shows up as a wrong
    // distance and not as a crash.
    EXPECT_EQ(neighbours.neighbours("bills", 1).value(0).distance, WordNeighbours::baseFormDistance);
}

TEST(WordNeighbours, findsNothingWithoutItsFilesAndNeverThrows)
{
    TestFolder empty;
    WordNeighbours missing(empty.path());
    EXPECT_FALSE(missing.isAvailable());
    EXPECT_TRUE(missing.neighbours("bill", 6).isEmpty());

    // Data cut off before the sense "mouth": what lies past the cut gives nothing.
    TestFolder truncated;
    billFixture().write(truncated);
    QFile data(truncated.filePath("data.noun"));
    ASSERT_TRUE(data.open(QIODevice::ReadWrite));
    // A data line starts with its eight-digit offset, directly before the text searched for, so
    // eight back from the match is the start of the line.
    const qsizetype mouthLine = data.readAll().indexOf(" 05 n 01 mouth ") - 8;
    // A text that is not found gives -1 and so -9 here, which this check catches before the file
    // is resized.
    ASSERT_GT(mouthLine, 0);
    // Leaves three digits of the offset, so the index points at a line that begins but cannot be
    // read.
    ASSERT_TRUE(data.resize(mouthLine + 3));
    data.close();
    WordNeighbours partial(truncated.path());
    EXPECT_TRUE(partial.isAvailable());
    EXPECT_TRUE(partial.neighbours("mouth", 6).isEmpty());
    // The full list without its last word: the link from "beak" to "mouth" leads to the cut line
    // and is passed over.
    EXPECT_EQ(wordsOf(partial.neighbours("bill", 10)),
              (QStringList{"invoice", "account", "beak", "neb", "statement", "phone bill", "telephone bill"}));

    // An index whose last line is cut inside its offsets.
    TestFolder cutIndex;
    billFixture().write(cutIndex);
    QFile index(cutIndex.filePath("index.noun"));
    // An index line ends in two spaces and a newline, so taking six bytes also removes three
    // digits of the last offset. "telephone_bill" is last because the entries are written in
    // sorted order.
    ASSERT_TRUE(index.resize(index.size() - 6));
    WordNeighbours cut(cutIndex.path());
    EXPECT_TRUE(cut.neighbours("telephone bill", 6).isEmpty());
    EXPECT_FALSE(cut.neighbours("bill", 6).isEmpty());
}

TEST(WordNeighbours, servesManyThreadsFromItsFirstUse)
{
    TestFolder folder;
    billFixture().write(folder);
    WordNeighbours neighbours(folder.path());
    // A second object works out the expected answer, so the shared one has not served any query
    // when the threads start.
    const auto expected = WordNeighbours(folder.path()).neighbours("bills", 6);

    // Made at full size beforehand: each thread writes to its own element, and the references stay
    // valid because the vector does not grow.
    std::vector<QList<WordNeighbours::Neighbour>> results(8);
    std::vector<std::thread> threads;
    for (auto &result : results)
        threads.emplace_back([&neighbours, &result] { result = neighbours.neighbours("bills", 6); });
    for (auto &thread : threads)
        thread.join();

    for (const auto &result : results)
        EXPECT_EQ(result, expected);
}

TEST(WordNeighbours, readsTheSystemWordNet)
{
    // The installed database is not under the test's control, so the checks ask for words that
    // must or must not appear instead of whole lists.
    WordNeighbours &english = WordNeighbours::english();
    ASSERT_TRUE(english.isAvailable()) << "wordnet-base is installed by scripts/setup";

    const auto invoice = wordsOf(english.neighbours("invoice", 6));
    EXPECT_TRUE(invoice.contains("bill")) << invoice.join(", ").toStdString();
    EXPECT_FALSE(invoice.contains("invoice"));
    EXPECT_LE(invoice.size(), 6);

    // With room for one word only the base form is left, since it comes before the neighbours.
    EXPECT_EQ(wordsOf(english.neighbours("rides", 1)), QStringList{"ride"});
    EXPECT_TRUE(english.neighbours("xqzzv", 6).isEmpty());
    EXPECT_TRUE(english.neighbours(QString::fromUtf8("日本語"), 6).isEmpty());
}
