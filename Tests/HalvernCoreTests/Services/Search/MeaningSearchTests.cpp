/*
 * Checks how a typed query becomes terms, a year, document kinds and senders, and how documents
 * are then scored and ranked by them. MeaningSearch::terms splits the query and adds neighbours
 * from WordNet with a lower weight; Scoring gives a document its points, and rank applies the
 * year, drops weak scores and sorts the rest. Most expectations use plainTerms, whose neighbour
 * source is empty, so that the numbers come from the query's own words. The tests of neighbours
 * use a small fixture or the system's WordNet.
 */
#include "HalvernCore/Services/Search/MeaningSearch.h"

#include "../../Platform/WordNetFixture.h"
#include "HalvernCore/Platform/WordNeighbours.h"
#include "QtPrinters.h"
#include "TestEnvironment.h"

#include <QDateTime>
#include <QStringList>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using MeaningSearch::QueryTerms;
using MeaningSearch::Term;

namespace {

// Stands for a searched item. The defaults add nothing to a score, so a test spells out just what
// it is about.
struct Doc
{
    QString name;
    QString text;
    DocKind kind = DocKind::other;
    std::optional<QString> sender;
    QDateTime date = QDateTime(QDate(2024, 6, 1), QTime(12, 0));
};

// A neighbour source without data, so that scores hold only the query's own words.
WordNeighbours &noNeighbours()
{
    // Declared before the neighbours that read from it, so the folder is also destroyed after
    // them.
    static TestFolder empty;
    static WordNeighbours neighbours(empty.path());
    return neighbours;
}

QueryTerms plainTerms(const QString &query)
{
    return MeaningSearch::terms(query, noNeighbours());
}

// Scores a document without looking at its date. The year is applied in rank, so a document of the
// wrong year still gets its points here.
double scoreOf(const QueryTerms &query, const Doc &doc)
{
    return MeaningSearch::Scoring::score(MeaningSearch::Scoring::prepare(query), doc.name, doc.text, doc.kind,
                                         doc.sender);
}

// Passes one getter per property, since rank works on items of any type and knows nothing of Doc.
QList<Doc> ranked(const QList<Doc> &docs, const QueryTerms &query)
{
    return MeaningSearch::rank(
        docs, query, [](const Doc &doc) { return doc.name; }, [](const Doc &doc) { return doc.text; },
        [](const Doc &doc) { return doc.kind; }, [](const Doc &doc) { return doc.sender; },
        [](const Doc &doc) { return doc.date; });
}

QStringList namesOf(const QList<Doc> &docs)
{
    QStringList names;
    for (const Doc &doc : docs)
        names.append(doc.name);
    return names;
}

QStringList wordsOf(const QueryTerms &query)
{
    QStringList words;
    for (const Term &term : query.terms)
        words.append(term.word);
    return words;
}

// Builds a local time, so the tests at the turn of the year hold in any time zone.
QDateTime localDate(int year, int month, int day, int hour = 12)
{
    return QDateTime(QDate(year, month, day), QTime(hour, 0));
}

}

TEST(MeaningSearch, splitsTheQueryIntoWordsYearsAndConcepts)
{
    // Words come out in lower case, and fillers such as "in" or "show me all" vanish. A number
    // becomes the year only within a certain range: 2019 to 2024 pass here, while 1989 and 2101
    // stay ordinary words, as does the five-digit 20245. Wide letters are lowered but not turned
    // into ASCII, and ß stays as it is.
    const struct {
        const char *query;
        QStringList words;
        std::optional<int> year;
    } cases[] = {
        {"Uber rides in 2024", {"uber", "rides"}, 2024},
        {"show me all", {}, std::nullopt},
        {"", {}, std::nullopt},
        {"2023", {}, 2023},
        {"2019 taxes 2021", {"taxes"}, 2021},             // the last year wins
        {"1989 2101 20245", {"1989", "2101", "20245"}, std::nullopt},
        {"bill, bill!", {"bill", "bill"}, std::nullopt},  // repeats kept
        {"café—naïve", {"café", "naïve"}, std::nullopt},
        {"🚕 taxi🧾receipt", {"taxi", "receipt"}, std::nullopt},
        {"ＣＶ Straße", {"ｃｖ", "straße"}, std::nullopt},
        {"ΑΘΗΝΑ 東京", {"αθηνα", "東京"}, std::nullopt},
        {"e\u0301te\u0301", {"e\u0301te\u0301"}, std::nullopt}, // combining marks stay in the word
        {"２０２４", {"２０２４"}, std::nullopt},          // not written in ASCII digits
    };
    for (const auto &testCase : cases) {
        const QueryTerms query = plainTerms(QString::fromUtf8(testCase.query));
        EXPECT_EQ(wordsOf(query), testCase.words) << testCase.query;
        EXPECT_EQ(query.year, testCase.year) << testCase.query;
        // Without neighbours no term may have a lower weight.
        for (const Term &term : query.terms)
            EXPECT_EQ(term.weight, 1.0) << testCase.query;
    }
}

// One word can stand for several kinds, as medicine does, and can bring senders with it. Words of
// two letters such as id and cv count too. A year triggers nothing.
TEST(MeaningSearch, wordsTriggerTheirConcepts)
{
    const QueryTerms uber = plainTerms("Uber rides in 2024");
    EXPECT_EQ(uber.kinds, QSet<DocKind>{DocKind::receipt});
    EXPECT_EQ(uber.senders, (QSet<QString>{"Uber", "Lyft", "Ola", "Rapido"}));

    EXPECT_EQ(plainTerms("id").kinds, QSet<DocKind>{DocKind::identity});
    EXPECT_EQ(plainTerms("cv").kinds, QSet<DocKind>{DocKind::resume});
    EXPECT_TRUE(plainTerms("hotel").senders.contains("Booking.com"));
    EXPECT_EQ(plainTerms("medicine").kinds, (QSet<DocKind>{DocKind::medical, DocKind::invoice, DocKind::receipt}));
    EXPECT_TRUE(plainTerms("2024").kinds.isEmpty());
    EXPECT_TRUE(plainTerms("zebra").kinds.isEmpty());
}

TEST(MeaningSearch, scoresTheWorkedExample)
{
    const QueryTerms query = plainTerms("Uber rides in 2024");
    const Doc receipt{"receipt.pdf", "Thanks for the rides this month", DocKind::receipt, "UBER",
                      localDate(2024, 3, 1)};
    // Both query words are in its name, so it would score higher than the receipt. It is dropped
    // for its date alone, one day before 2024.
    const Doc lastYear{"uber rides receipt.pdf", "uber rides", DocKind::receipt, "Uber", localDate(2023, 12, 31)};

    // The word rides in the text gives 1, the kind 1.5 and the sender 4, together 6.5. The word
    // uber is in neither name nor text, so the 3 points for finding all the words are missing.
    EXPECT_DOUBLE_EQ(scoreOf(query, receipt), 6.5);
    EXPECT_EQ(namesOf(ranked({lastYear, receipt}, query)), QStringList{"receipt.pdf"});
}

TEST(MeaningSearch, scoresWordsNameTextKindAndSender)
{
    // The scores add up from a few parts: 1 for a word in the text, 2 for one in the name, 3 more
    // when all the query's words are found, 1.5 for a triggered kind and 4 for a triggered sender.
    // Thus zebra in the name and giraffe in the text give 2 + 1 + 3 = 6. Capitals in the name do
    // not matter, but in the text they hide a word. A sender must match as a whole, whatever its
    // case.
    const struct {
        const char *name;
        const char *query;
        Doc doc;
        double score;
    } cases[] = {
        {"one word in the text", "zebra", {"scan.pdf", "a zebra crossing"}, 4},
        {"one word in the name", "zebra", {"Zebra crossing.pdf", ""}, 5},
        {"the text is searched as given", "zebra", {"scan.pdf", "ZEBRA"}, 0},
        {"only one of two words", "zebra giraffe", {"scan.pdf", "zebra"}, 1},
        {"both of two words", "zebra giraffe", {"zebra.pdf", "giraffe"}, 6},
        {"a repeated word counts twice", "zebra zebra", {"scan.pdf", "zebra"}, 5},
        {"part of a word is no hit", "zebra", {"zebras.pdf", "zebras"}, 0},
        {"a triggered kind", "taxes", {"scan.pdf", "", DocKind::taxForm}, 1.5},
        {"a sender in lower case", "uber", {"scan.pdf", "", DocKind::other, "uber"}, 4},
        {"a longer sender is another", "uber", {"scan.pdf", "", DocKind::other, "Uber Eats"}, 0},
        {"no sender", "uber", {"scan.pdf", "", DocKind::other, std::nullopt}, 0},
    };
    for (const auto &testCase : cases)
        EXPECT_DOUBLE_EQ(scoreOf(plainTerms(testCase.query), testCase.doc), testCase.score) << testCase.name;
}

// A query that leaves neither words nor a year gives nothing to judge by, so the list comes back
// whole and in its old order, even with a document from 1999.
TEST(MeaningSearch, returnsTheItemsUnchangedForAnEmptyQuery)
{
    const QList<Doc> docs{{"b.pdf", ""}, {"a.pdf", ""}, {"c.pdf", "", DocKind::other, {}, localDate(1999, 1, 1)}};

    EXPECT_EQ(namesOf(ranked(docs, plainTerms(""))), (QStringList{"b.pdf", "a.pdf", "c.pdf"}));
    EXPECT_EQ(namesOf(ranked(docs, plainTerms("show me all"))), (QStringList{"b.pdf", "a.pdf", "c.pdf"}));
    EXPECT_EQ(namesOf(ranked(docs, plainTerms("!!! ... 🙂"))), (QStringList{"b.pdf", "a.pdf", "c.pdf"}));
}

// With no words there are no scores, so the year acts as a plain filter. The dates lie at the very
// edges of 2023 and at the first moment of 2024.
TEST(MeaningSearch, aYearAloneKeepsThatYearsItemsInTheirOrder)
{
    const QList<Doc> docs{
        {"late.pdf", "", DocKind::other, {}, localDate(2023, 12, 31, 23)},
        {"other.pdf", "", DocKind::other, {}, localDate(2024, 1, 1, 0)},
        {"early.pdf", "", DocKind::other, {}, localDate(2023, 1, 1, 0)},
    };

    EXPECT_EQ(namesOf(ranked(docs, plainTerms("2023"))), (QStringList{"late.pdf", "early.pdf"}));
    // 1989 is read as a word and not as a year. No document contains it, so nothing is left.
    EXPECT_TRUE(ranked(docs, plainTerms("1989")).isEmpty());
}

TEST(MeaningSearch, keepsGoodScoresBestFirstAndEqualScoresInOrder)
{
    const QList<Doc> docs{
        {"text only.pdf", "zebra"},                        // 4
        {"nothing.pdf", "giraffe"},                        // 0: dropped
        {"zebra.pdf", ""},                                 // 5
        {"also text.pdf", "zebra"},                        // 4
    };

    EXPECT_EQ(namesOf(ranked(docs, plainTerms("zebra"))), (QStringList{"zebra.pdf", "text only.pdf", "also text.pdf"}));

    // A kind alone is enough; a neighbour alone is not.
    const QList<Doc> taxes{{"form.pdf", "", DocKind::taxForm}, {"letter.pdf", "", DocKind::letter}};
    // The kind gives 1.5, which is enough to be kept. The letter gets 0.
    EXPECT_EQ(namesOf(ranked(taxes, plainTerms("taxes"))), QStringList{"form.pdf"});
}

TEST(MeaningSearch, widensWordsWithTheirNeighbours)
{
    TestFolder folder;
    WordNetFixture fixture;
    fixture.addNouns({{"invoice", {"invoice", "bill", "account"}, {}, {}}, {"zebra", {"zebra"}, {}, {}}},
                     {{"account", {"invoice"}}, {"bill", {"invoice"}}, {"invoice", {"invoice"}}, {"zebra", {"zebra"}}});
    fixture.write(folder);
    WordNeighbours neighbours(folder.path());

    const QueryTerms query = MeaningSearch::terms("invoice id", neighbours);
    // A word is followed by its own neighbours before the next word comes, and a neighbour weighs
    // 0.4 instead of 1.
    EXPECT_EQ(query.terms, (QList<Term>{{"invoice", 1.0}, {"bill", 0.4}, {"account", 0.4}, {"id", 1.0}}));
    // "account" is a neighbour of "invoice" and triggers the bank concept through it.
    EXPECT_TRUE(query.kinds.contains(DocKind::bankStatement));
    EXPECT_TRUE(query.kinds.contains(DocKind::bill));

    const QList<Doc> docs{{"scan one.pdf", "please pay this bill"},
                          {"scan two.pdf", "your invoice"},
                          {"scan three.pdf", "an account", DocKind::letter}};
    const QueryTerms invoice = MeaningSearch::terms("invoice", neighbours);
    // A neighbour alone is not enough to be kept.
    EXPECT_EQ(namesOf(ranked(docs, invoice)), (QStringList{"scan two.pdf"}));
    // The text holds just the neighbour bill, which gives its weight of 0.4 and none of the 3
    // points for finding the query's own words.
    EXPECT_DOUBLE_EQ(scoreOf(invoice, docs[0]), 0.4);
}

// Needs WordNet's data on the machine, because the calls here name no neighbour source and so use
// the system's.
TEST(MeaningSearch, ranksWithTheSystemWordNet)
{
    const QList<Doc> docs{{"scan one.pdf", "the bill for March", DocKind::bill},
                          {"scan two.pdf", "your invoice for March", DocKind::invoice},
                          {"scan three.pdf", "a zebra", DocKind::letter}};

    const QList<Doc> found = MeaningSearch::rank(
        docs, QString("invoice"), [](const Doc &doc) { return doc.name; }, [](const Doc &doc) { return doc.text; },
        [](const Doc &doc) { return doc.kind; }, [](const Doc &doc) { return doc.sender; },
        [](const Doc &doc) { return doc.date; });

    // "bill" is a synonym of "invoice" and triggers the bill concept.
    EXPECT_EQ(namesOf(found), (QStringList{"scan two.pdf", "scan one.pdf"}));
    const QueryTerms query = MeaningSearch::terms("invoice");
    EXPECT_TRUE(query.terms.contains(Term{"bill", 0.4}));
    EXPECT_TRUE(query.kinds.contains(DocKind::bill));
    // These two words trigger concepts but are not widened, so they come back alone.
    EXPECT_EQ(MeaningSearch::terms("id").terms, (QList<Term>{{"id", 1.0}}));
    EXPECT_EQ(MeaningSearch::terms("cv").terms, (QList<Term>{{"cv", 1.0}}));
}

TEST(MeaningSearch, withoutWordNetRanksOnWordsConceptsAndYearAlone)
{
    TestFolder folder;
    WordNeighbours missing(folder.path());
    const QueryTerms query = MeaningSearch::terms("Invoice rides 2024", missing);

    EXPECT_EQ(query.terms, (QList<Term>{{"invoice", 1.0}, {"rides", 1.0}}));
    // Compare the test above: there the bill kind came in through a neighbour of invoice. Here
    // that neighbour is missing, so the document holding a bill gets no points below.
    EXPECT_EQ(query.kinds, QSet<DocKind>{DocKind::receipt});
    EXPECT_EQ(query.year, 2024);

    const QList<Doc> docs{{"scan.pdf", "the bill", DocKind::bill},
                          {"taxi.pdf", "", DocKind::receipt, "Lyft"},
                          {"invoice.pdf", "rides"},
                          {"old invoice.pdf", "rides", DocKind::other, {}, localDate(2022, 1, 1)}};
    // The first has 2 for invoice in its name, 1 for rides in its text and 3 for both, so 6. The
    // taxi receipt contains neither word and is kept through its concept. The old invoice would
    // score like the first but is from 2022.
    EXPECT_EQ(namesOf(ranked(docs, query)), (QStringList{"invoice.pdf", "taxi.pdf"}));

    // Files that appear later are not read: the load is never retried.
    WordNetFixture fixture;
    fixture.addNouns({{"invoice", {"invoice", "bill"}, {}, {}}}, {{"bill", {"invoice"}}, {"invoice", {"invoice"}}});
    fixture.write(folder);
    EXPECT_TRUE(missing.neighbours("invoice", 6).isEmpty());
    // A new source finds the files in the same folder. This shows that they are readable and that
    // the empty answer above comes from the earlier load.
    EXPECT_FALSE(WordNeighbours(folder.path()).neighbours("invoice", 6).isEmpty());
}

TEST(MeaningSearch, takesAnyQueryText)
{
    QString longQuery;
    // Builds about 780 words out of just 50 different ones. Repeats are kept, so more than 500
    // terms must come out.
    for (int word = 0; longQuery.size() < 10'000; ++word)
        longQuery += QString("receipt%1 ").arg(word % 50) + QString::fromUtf8("🧾 ");
    const QList<Doc> docs{{"receipt7 scan.pdf", "receipt3"}};

    const QueryTerms query = MeaningSearch::terms(longQuery);
    EXPECT_GT(query.terms.size(), 500);
    EXPECT_NO_THROW(ranked(docs, query));
    // Halves of surrogate pairs standing alone, a combining mark and a null character. The null is
    // added separately, because inside the literal it would end the text.
    EXPECT_NO_THROW(MeaningSearch::terms(QString::fromUtf16(u"\xD800 \xDC00 a\u0301 ") + QChar(0) + "x"));
}

TEST(MeaningSearch, canBeUsedFromManyThreadsAtOnce)
{
    // The first use of the shared tables and the system's neighbours happens inside the threads.
    std::vector<QueryTerms> results(8);
    std::vector<std::thread> threads;
    for (auto &result : results)
        threads.emplace_back([&result] { result = MeaningSearch::terms("hotel invoices in 2023"); });
    // The results may be read only after all threads have been joined.
    for (auto &thread : threads)
        thread.join();

    // Eight empty results would also equal one another, so the first is checked on its own.
    ASSERT_FALSE(results[0].terms.isEmpty());
    for (const QueryTerms &result : results) {
        EXPECT_EQ(result.terms, results[0].terms);
        EXPECT_EQ(result.kinds, results[0].kinds);
        EXPECT_EQ(result.year, 2023);
    }
}
