/*
 * Checks which records WindowRows reads, in what order and with which fields. The first three
 * tests fill a TestLibrary through store() with the six documents of the constant below, and
 * names() turns the rows read back into file names to compare; the last test builds its own
 * screenshots. A window is given either as a cutoff worked out beforehand or as a plain limit, and
 * both must mean the same newest documents. The order of insertion matters, because ids break ties
 * between equal dates.
 */
#include "HalvernCore/Database/WindowRows.h"

#include "HalvernCore/Database/HalvernDatabase.h"
#include "LibraryTestSupport.h"
#include "HalvernCore/Support/StoredForms.h"

#include <gtest/gtest.h>

using namespace LibraryTestSupport;
using Status = FileFacts::Status;

namespace {

// One document to store. An initializer may stop early: the due date is then empty, which keeps
// the document off the coming-up list, and the category is finance.
struct Stored
{
    const char *name;
    Status status;
    QDateTime created;
    std::optional<QDateTime> due;
    Screenshot::Category label = Screenshot::Category::finance;
};

// Stores the documents with a text each, plus a deleted one and a screenshot that the window
// never lists.
void store(TestLibrary &library, const QList<Stored> &documents)
{
    for (const Stored &spec : documents) {
        Screenshot item = makeDocument(library.existingFile(spec.name), spec.created);
        item.category = spec.label;
        item.ocrText = QStringLiteral("Text of ") + spec.name;
        item.embedding = QByteArray(3072, 'x');
        library->insert(item);
        DocumentFacts understood;
        understood.kind = DocKind::invoice;
        understood.dueDate = spec.due;
        FileFacts facts(item.uuid, FileKind::pdf, understood, std::nullopt, item.filePath, spec.status);
        // Filed documents get facts written 30 days after they came in: b.pdf of 1 May has 31 May,
        // d.pdf of 1 March has 31 March. Order::filedLately goes by this date.
        facts.updatedAt = spec.created.addDays(spec.status == Status::filed ? 30 : 0);
        library->saveFacts(facts);
    }
    // Dated later than the six documents and given facts too, so a read that missed the deleted
    // flag would list it first and push a document out of the newest four.
    Screenshot gone = makeDocument(library.existingFile("gone.pdf"), at(2025, 9, 1));
    gone.isDeleted = true;
    library->insert(gone);
    library->saveFacts(FileFacts(gone.uuid, FileKind::pdf, DocumentFacts(), std::nullopt, gone.filePath,
                                 Status::proposed));
    Screenshot shot = makeRecord(library.existingFile("shot.png"));
    shot.createdAt = at(2025, 9, 2);
    shot.ocrText = QStringLiteral("make test");
    shot.embedding = QByteArray(3072, 'y');
    library->insert(shot);
    Screenshot older = makeRecord(library.existingFile("older.png"));
    older.createdAt = at(2025, 1, 2);
    library->insert(older);
}

QStringList names(const QList<FactsRow> &rows)
{
    QStringList list;
    for (const FactsRow &row : rows)
        list << row.item.fileName;
    return list;
}

// Newest first, so the newest document gets the lowest id and a read sorted by id alone would come
// out wrong. The due dates run in another order: e.pdf 1 January, c.pdf 2 July, a.pdf 10 July.
const QList<Stored> library = {
    {"a.pdf", Status::proposed, at(2025, 6, 1), at(2025, 7, 10)},
    {"b.pdf", Status::filed, at(2025, 5, 1), std::nullopt, Screenshot::Category::travel},
    {"c.pdf", Status::review, at(2025, 4, 1), at(2025, 7, 2)},
    {"d.pdf", Status::filed, at(2025, 3, 1), std::nullopt},
    {"e.pdf", Status::proposed, at(2025, 2, 1), at(2025, 1, 1)},
    {"f.pdf", Status::left, at(2025, 1, 1), std::nullopt, Screenshot::Category::travel},
};

} // namespace

TEST(WindowRows, theSetIsTheNewestLimitByWhenTheyCameInAndEveryReadKeepsToIt)
{
    TestLibrary stored;
    store(stored, library);
    // Keeps no snapshot: the record inserted near the end of this test shows up in later calls on
    // this same object.
    const WindowRows rows(*stored);

    // No cutoff means no bound, and a limit equal to the six documents already gives none.
    EXPECT_FALSE(rows.cutoff(6).has_value()) << "the limit holds every document";
    EXPECT_FALSE(rows.cutoff(60).has_value());
    const std::optional<WindowRows::Cutoff> four = rows.cutoff(4);
    ASSERT_TRUE(four.has_value());

    EXPECT_EQ(names(rows.documents(std::nullopt)), QStringList({"a.pdf", "b.pdf", "c.pdf", "d.pdf", "e.pdf", "f.pdf"}));
    EXPECT_EQ(names(rows.documents(four)), QStringList({"a.pdf", "b.pdf", "c.pdf", "d.pdf"}));
    // Read in pages of two, the same rows in the same order.
    QList<qsizetype> pages;
    QStringList paged;
    // The callback gets no empty page at the end, though six rows fill three pages exactly; one
    // more call would append 0 to pages.
    rows.documents(std::nullopt, 2, [&](QList<FactsRow> page) {
        pages.append(page.size());
        paged += names(page);
    });
    EXPECT_EQ(paged, names(rows.documents(std::nullopt)));
    EXPECT_EQ(pages, (QList<qsizetype>{2, 2, 2}));

    // Documents that came in at the same moment, a page each: every one once, newest id first.
    TestLibrary same;
    store(same, {{"x.pdf", Status::proposed, at(2025, 6, 1)},
                 {"y.pdf", Status::proposed, at(2025, 6, 1)},
                 {"z.pdf", Status::proposed, at(2025, 6, 1)}});
    QStringList one;
    // With one row a page, each page edge falls between equal dates. Resuming from the date alone
    // would skip y.pdf and x.pdf or read z.pdf again, so the position has to carry the id as well.
    WindowRows(*same).documents(std::nullopt, 1, [&](QList<FactsRow> page) { one += names(page); });
    EXPECT_EQ(one, QStringList({"z.pdf", "y.pdf", "x.pdf"}));

    // Due dates count from 1 July on and within the set: c.pdf and a.pdf make 2. Travel counts
    // b.pdf but not f.pdf, which lies outside the newest four.
    const WindowRows::Counts counts = rows.counts(four, at(2025, 7, 1));
    EXPECT_EQ(counts.all, 4);
    EXPECT_EQ(counts.byStatus.value(Status::proposed), 1);
    EXPECT_EQ(counts.byStatus.value(Status::filed), 2);
    EXPECT_EQ(counts.byStatus.value(Status::review), 1);
    EXPECT_EQ(counts.byCategory.value(Screenshot::Category::travel), 1);
    EXPECT_EQ(counts.comingUp, 2);
    // The same from one walk.
    const auto [walkedCut, walked] = rows.cutoffAndCounts(4, at(2025, 7, 1));
    ASSERT_TRUE(walkedCut.has_value());
    EXPECT_EQ(walkedCut->createdAt, four->createdAt);
    EXPECT_EQ(walkedCut->id, four->id);
    EXPECT_EQ(walked.all, counts.all);
    EXPECT_EQ(walked.byStatus, counts.byStatus);
    EXPECT_EQ(walked.byCategory, counts.byCategory);
    EXPECT_EQ(walked.comingUp, counts.comingUp);
    // At six the pair has no cutoff but full counts, so a missing cutoff must not be read as an
    // empty result.
    EXPECT_FALSE(rows.cutoffAndCounts(6, at(2025, 7, 1)).first.has_value());
    EXPECT_EQ(rows.cutoffAndCounts(6, at(2025, 7, 1)).second.all, 6);
    const WindowRows::Counts whole = rows.counts(std::nullopt, at(2025, 7, 1));
    EXPECT_EQ(whole.all, 6);
    EXPECT_EQ(whole.byStatus.value(Status::left), 1);

    // A record of no kind is a screenshot, facts or not: it stays out of every list and count.
    Screenshot kindless = makeRecord(stored.existingFile("kindless.png"));
    // Newer than everything else and saved with proposed facts, so only its missing kind keeps it
    // out: the proposed count stays at 2, for a.pdf and e.pdf.
    kindless.createdAt = at(2025, 9, 3);
    stored->insert(kindless);
    stored->saveFacts(FileFacts(kindless.uuid, FileKind::image, DocumentFacts(), std::nullopt, kindless.filePath,
                                Status::proposed));
    EXPECT_EQ(names(rows.documents(std::nullopt)).size(), 6);
    EXPECT_EQ(rows.cutoffAndCounts(6, at(2025, 7, 1)).second.byStatus.value(Status::proposed), 2);
    EXPECT_EQ(names(rows.firstRows({Status::proposed, std::nullopt, WindowRows::Page::Order::newest, {}, 10}, 60)),
              QStringList({"a.pdf", "e.pdf"}));
    EXPECT_EQ(rows.screenshots(10).first().fileName, QStringLiteral("kindless.png"));
}

// Checks firstRows(), which takes two sizes: the rows of the page and the limit of the window. The
// window is settled by arrival date, the list is filtered and sorted, and the page is cut last.
// Two rows coming up from 1 January 2024 are therefore e.pdf and c.pdf; cutting by arrival date
// first would leave a.pdf and c.pdf.
TEST(WindowRows, aFirstPageIsTheStartOfItsListInTheListsOrder)
{
    TestLibrary stored;
    store(stored, library);
    const WindowRows rows(*stored);
    using Order = WindowRows::Page::Order;
    struct Case
    {
        const char *name;
        // In order: status, category, order, the day that coming-up starts from, and the most rows
        // to return. The day stays empty for the orders that do not use it.
        WindowRows::Page page;
        QStringList expected;
    };
    const Case cases[] = {
        {"ready", {Status::proposed, std::nullopt, Order::newest, {}, 10}, {"a.pdf", "e.pdf"}},
        {"one row of it", {Status::proposed, std::nullopt, Order::newest, {}, 1}, {"a.pdf"}},
        {"all", {std::nullopt, std::nullopt, Order::newest, {}, 3}, {"a.pdf", "b.pdf", "c.pdf"}},
        {"a label", {std::nullopt, Screenshot::Category::travel, Order::newest, {}, 10}, {"b.pdf", "f.pdf"}},
        {"filed, by when the facts were written", {Status::filed, std::nullopt, Order::filedLately, {}, 10},
         {"b.pdf", "d.pdf"}},
        {"coming up from a day, soonest first", {std::nullopt, std::nullopt, Order::comingSoonest, at(2025, 7, 1), 10},
         {"c.pdf", "a.pdf"}},
    };
    for (const Case &test : cases)
        EXPECT_EQ(names(rows.firstRows(test.page, 60)), test.expected) << test.name;
    // Kept to the set: what lies outside the newest four is not shown, whatever the order.
    EXPECT_EQ(names(rows.firstRows({Status::proposed, std::nullopt, Order::newest, {}, 10}, 4)), QStringList({"a.pdf"}));
    EXPECT_EQ(names(rows.firstRows({std::nullopt, Screenshot::Category::travel, Order::newest, {}, 10}, 4)),
              QStringList({"b.pdf"}));
    // e.pdf is due on 1 January 2025 and would head this list, but it came in fifth, so a window
    // of four drops it.
    EXPECT_EQ(names(rows.firstRows({std::nullopt, std::nullopt, Order::comingSoonest, at(2024, 1, 1), 10}, 4)),
              QStringList({"c.pdf", "a.pdf"}));
    // A limit of 0 is an empty window, not a missing limit.
    EXPECT_TRUE(rows.firstRows({Status::proposed, std::nullopt, Order::newest, {}, 10}, 0).isEmpty());
    // A page shorter than its list sorted by another date keeps that list's first rows.
    EXPECT_EQ(names(rows.firstRows({std::nullopt, std::nullopt, Order::comingSoonest, at(2024, 1, 1), 2}, 60)),
              QStringList({"e.pdf", "c.pdf"}));
    EXPECT_EQ(names(rows.firstRows({Status::filed, std::nullopt, Order::filedLately, {}, 1}, 60)), QStringList({"b.pdf"}));
}

TEST(WindowRows, listRowsLeaveTheTextAndLargeFieldsInTheLibraryAndTheOtherReadsBringThem)
{
    TestLibrary stored;
    store(stored, library);
    const WindowRows rows(*stored);

    const QList<FactsRow> listed = rows.documents(std::nullopt);
    ASSERT_EQ(listed.size(), 6);
    for (const FactsRow &row : listed) {
        EXPECT_FALSE(row.item.ocrText.has_value()) << row.item.fileName.toStdString();
        EXPECT_FALSE(row.item.embedding.has_value());
        EXPECT_FALSE(row.item.filePath.isEmpty());
        EXPECT_EQ(row.facts.uuid, row.item.uuid);
    }

    // Texts are keyed by the row's id() and cut to a number of characters: six of "Text of a.pdf"
    // leave "Text o".
    const QHash<QString, QString> texts = rows.texts(std::nullopt, std::nullopt, 6);
    EXPECT_EQ(texts.size(), 6);
    EXPECT_EQ(texts.value(listed.first().id()), QStringLiteral("Text o"));
    const QHash<QString, QString> review = rows.texts(std::nullopt, Status::review, 100);
    EXPECT_EQ(review.values(), QStringList({"Text of c.pdf"}));

    // The last two ids match no record, and one is not even a uuid; both are passed over without
    // failing the read. A QSet has no order, so newest first has to come from the read itself.
    const QSet<QString> wanted{listed.at(0).id(), listed.at(1).id(), listed.at(4).id(), QStringLiteral("not a uuid"),
                               StoredForms::uuidText(QUuid::createUuid())};
    const QList<FactsRow> whole = rows.whole(wanted, std::nullopt);
    EXPECT_EQ(names(whole), QStringList({"a.pdf", "b.pdf", "e.pdf"}));
    EXPECT_EQ(whole.first().item.ocrText, QStringLiteral("Text of a.pdf"));
    EXPECT_EQ(whole.first().item.embedding, QByteArray(3072, 'x'));
    EXPECT_EQ(names(rows.whole(wanted, Status::proposed)), QStringList({"a.pdf", "e.pdf"}));

    // The screenshots alone, newest first, without their text or print; their texts apart,
    // cut, of the same records.
    const QList<Screenshot> shots = rows.screenshots(10);
    ASSERT_EQ(shots.size(), 2);
    EXPECT_EQ(shots.first().fileName, QStringLiteral("shot.png"));
    EXPECT_EQ(shots.last().fileName, QStringLiteral("older.png"));
    EXPECT_FALSE(shots.first().ocrText.has_value());
    EXPECT_FALSE(shots.first().embedding.has_value());
    EXPECT_EQ(rows.screenshots(1).size(), 1);
    const QString shotID = StoredForms::uuidText(shots.first().uuid);
    EXPECT_EQ(rows.screenshotTexts(10, 100), (QHash<QString, QString>{{shotID, QStringLiteral("make test")}}));
    EXPECT_EQ(rows.screenshotTexts(10, 4), (QHash<QString, QString>{{shotID, QStringLiteral("make")}}));
    EXPECT_TRUE(rows.screenshotTexts(0, 100).isEmpty());
}

TEST(WindowRows, screenshotsOfOneMomentComeNewestIdFirstAndTheCutKeepsTheNewest)
{
    TestLibrary stored;
    // Inserted out of date order, so neither the ids nor the index alone give the order.
    const struct
    {
        const char *name;
        QDateTime created;
    } shots[] = {
        {"b1.png", at(2025, 5, 2)}, {"a.png", at(2025, 5, 1)}, {"b2.png", at(2025, 5, 2)},
        {"c.png", at(2025, 5, 3)},  {"b3.png", at(2025, 5, 2)}, {"b4.png", at(2025, 5, 2)},
    };
    // Ids grow in order of insertion, so b4.png has the highest of the four from 2 May and leads
    // them. Each text is the file name, which lets texts and list be compared.
    for (const auto &shot : shots) {
        Screenshot record = makeRecord(stored.existingFile(shot.name), shot.created);
        record.ocrText = QString::fromLatin1(shot.name);
        stored->insert(record);
    }
    const WindowRows rows(*stored);
    const auto namesOf = [](const QList<Screenshot> &records) {
        QStringList list;
        for (const Screenshot &record : records)
            list << record.fileName;
        return list;
    };
    EXPECT_EQ(namesOf(rows.screenshots(10)), QStringList({"c.png", "b4.png", "b3.png", "b2.png", "b1.png", "a.png"}));
    // A negative limit lifts the bound, while the 0 in the loop below gives no rows.
    EXPECT_EQ(namesOf(rows.screenshots(-1)), namesOf(rows.screenshots(10)));
    // A limit of 3 cuts inside 2 May: c.png, b4.png and b3.png stay, while b2.png and b1.png go
    // although they share that date.
    for (const qint64 limit : {0, 1, 3, 5, 6}) {
        SCOPED_TRACE(limit);
        const QList<Screenshot> cut = rows.screenshots(limit);
        EXPECT_EQ(namesOf(cut), namesOf(rows.screenshots(10)).mid(0, limit));
        // The texts read apart are of the same records.
        QStringList texts = rows.screenshotTexts(limit, 100).values();
        QStringList listed = namesOf(cut);
        texts.sort();
        listed.sort();
        EXPECT_EQ(texts, listed);
    }

    // Past the rows decoded as the statement steps, with dates shared across that edge.
    TestLibrary many;
    QList<std::pair<QDateTime, qint64>> expected;
    for (int index = 0; index < 700; ++index) {
        // Seven and 240 have no common factor, so the minutes pass through all 240 values before
        // they repeat, and 700 records put two or three on each minute.
        Screenshot record = makeRecord(many.existingFile(QStringLiteral("s%1.png").arg(index)),
                                       at(2025, 1, 1).addSecs((index * 7 % 240) * 60));
        many->insert(record);
        expected.append({record.createdAt, *record.id});
    }
    std::sort(expected.begin(), expected.end(), [](const auto &left, const auto &right) { return left > right; });
    // The newest 255 records end exactly with minute 151. Limits 256 and 257 then take one and two
    // of the three records at minute 150 (indexes 570, 330 and 90), so the cut falls inside one
    // date and the highest ids must win. 1000 is more than the 700 stored and returns them all.
    for (const qint64 limit : {255, 256, 257, 300, 513, 700, 1000}) {
        SCOPED_TRACE(limit);
        const QList<Screenshot> listed = WindowRows(*many).screenshots(limit);
        QList<std::pair<QDateTime, qint64>> got;
        for (const Screenshot &record : listed)
            got.append({record.createdAt, *record.id});
        EXPECT_EQ(got, expected.mid(0, limit));
    }
}
