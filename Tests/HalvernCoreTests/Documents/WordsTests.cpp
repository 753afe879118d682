#include "HalvernCore/Documents/Words.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>

namespace {

// A small word list in the system list's form: one word per line, some capitalised, a
// possessive, a blank line and a duplicate.
QSet<QString> smallWordList(const TestFolder &folder)
{
    const QString path = folder.write("words", "Book\ncompany\ninvoice\nthe\nquarterly\nstatement\n\n"
                                               "receipt\ncompany's\nbed\nthe\nfly\nre\nstate\n");
    return Words::readWordList(path);
}

}

TEST(Words, readsTheListLowerCasedWithoutEmptyLines)
{
    TestFolder folder;
    const QSet<QString> words = smallWordList(folder);

    EXPECT_EQ(words.size(), 12);
    EXPECT_TRUE(words.contains("book"));
    EXPECT_FALSE(words.contains("Book"));
    EXPECT_FALSE(words.contains(""));
}

TEST(Words, aMissingOrUnreadableListIsEmpty)
{
    TestFolder folder;
    EXPECT_TRUE(Words::readWordList(folder.filePath("no-such-list")).isEmpty());
    EXPECT_TRUE(Words::readWordList(folder.write("broken", "book\n\xff\xfe invoice\n")).isEmpty());
}

TEST(Words, knownFindsWordsAndTheirStems)
{
    TestFolder folder;
    const QSet<QString> words = smallWordList(folder);
    const struct {
        const char *word;
        bool known;
    } cases[] = {
        {"invoice", true},
        {"INVOICE", true},
        {"invoices", true},
        {"booked", true},
        {"booking", true},
        {"Books", true},
        {"company's", true},
        {"statementes", true}, // "s" fails, "es" finds "statement"
        {"flyer", true},
        {"beds", true},        // a stem of three characters is enough
        {"res", false},        // a three-letter word is only looked up whole, never as "re"
        {"stated", false},     // "d" alone is no suffix
        {"tne", false},
        {"", false},
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(Words::known(QString::fromUtf8(testCase.word), words), testCase.known) << testCase.word;
}

TEST(Words, lookRealJudgesLowerCaseWordsOnly)
{
    TestFolder folder;
    const QSet<QString> words = smallWordList(folder);
    const struct {
        const char *text;
        bool real;
    } cases[] = {
        {"the quarterly statement", true},
        {"tne qnarterly staternent", false},
        {"Invoice Acme Corp", true},         // capitalised words are not judged
        {"ACME XQZV BLRP", true},            // nor words in capitals
        {"ab cd ef", true},                  // nor short words
        {"an zzqx", true},                   // fewer than two candidates
        {"quarterly zzqx", true},            // one of two known is half
        {"quarterly zzqx wvvp", false},      // one of three is less than half
        {"receipt receipt", false},          // the same word twice in a row
        {"Receipt receipt", false},          // ignoring case
        {"receipt, receipt", false},         // punctuation separates without breaking the pair
        {"receipt the receipt", true},
        {"company's invoices", true},        // straight apostrophes belong to the word
        {"statement's statement's", false},
        {"statement\u2019s statement\u2019s", true}, // a typographic apostrophe separates: no word repeats
        {"", true},
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(Words::lookReal(QString::fromUtf8(testCase.text), words), testCase.real) << testCase.text;
}

TEST(Words, everyTextLooksRealWithoutAWordList)
{
    const QSet<QString> none;
    EXPECT_TRUE(Words::lookReal("zzqx wvvp blorf", none));
    EXPECT_TRUE(Words::lookReal("tne qnarterly staternent", none));
    EXPECT_FALSE(Words::known("invoice", none));
}

TEST(Words, theSystemListIsLoadedWhenPresent)
{
    if (!QFile::exists(QString::fromLatin1(Words::systemWordListPath)))
        GTEST_SKIP() << "no system word list";
    EXPECT_TRUE(Words::known("invoices"));
    EXPECT_TRUE(Words::lookReal("the quarterly statement"));
    EXPECT_FALSE(Words::lookReal("tne qnarterly staternent"));
}
