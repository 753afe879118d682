/*
 * Tests how a library stores and lists documents: the facts kept beside a record, the history of
 * file moves, the summary and label counts, and writes that combine several parts. Most tests
 * store a record and its facts through storeDocument, change something, and read it back through
 * the library. Where the stored form matters, or the library would not write such a value itself,
 * a separate connection to the same file reads or alters the tables. Triggers set through that
 * connection make a combined write fail partway, to show that none of it stays.
 */
#include "HalvernCore/Database/HalvernDatabase.h"

#include "HalvernCore/Database/DatabaseError.h"
#include "LibraryTestSupport.h"
#include "HalvernCore/Support/StoredForms.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using namespace LibraryTestSupport;
using Status = FileFacts::Status;

namespace {

// A document record stored in the library with facts of the given status and date.
struct StoredDocument
{
    Screenshot item;
    FileFacts facts;
};

// Stores the record first and its facts second, in two writes, and returns both as stored so that
// a test can change a copy and save it again. Without a document date, the creation date decides
// the place in a listing.
StoredDocument storeDocument(TestLibrary &library, const QString &name, Status status,
    std::optional<QDateTime> docDate = std::nullopt, const QDateTime &createdAt = at(2025, 1, 1),
    DocKind kind = DocKind::invoice)
{
    Screenshot item = makeDocument(library.existingFile(name), createdAt);
    library->insert(item);
    DocumentFacts understood;
    understood.kind = kind;
    understood.docDate = docDate;
    FileFacts facts(item.uuid, FileKind::pdf, understood, std::nullopt, item.filePath, status);
    library->saveFacts(facts);
    return { item, facts };
}

// The id stays empty until recordMove fills it in, and the empty last field means the move has not
// been undone. The paths are made from the batch name and point to no real file.
FileMove makeMove(const QUuid &uuid, const QString &batch)
{
    return FileMove{ std::nullopt, uuid, "/from/" + batch, "/to/" + batch, batch, at(2025, 2, 1),
        std::nullopt };
}

// Keeps the order of the rows, so comparing the names checks the sorting as well as the selection.
QStringList names(const QList<FactsRow> &rows)
{
    QStringList list;
    for (const FactsRow &row : rows)
        list << row.item.fileName;
    return list;
}

} // namespace

TEST(HalvernDatabaseDocuments, theFirstSaveInsertsAndLaterSavesUpdateTheSameRow)
{
    TestLibrary library;
    StoredDocument document = storeDocument(library, "a.pdf", Status::proposed);
    FileFacts changed = document.facts;
    changed.status = Status::filed;
    changed.reminderID = "reminder-1";
    changed.amount = 19.99;

    library->saveFacts(changed);

    EXPECT_EQ(library->facts(document.item.uuid), changed);
    // Reads the file through another connection, so the row count and the stored amount do not
    // depend on how the library reads facts.
    const auto [rows, amount] = outsideConnection(library.path())->read([](Database &database) {
        Statement statement = database.prepare("SELECT typeof(amount), amount FROM file_facts");
        statement.step();
        return std::pair(*database.fetchInteger("SELECT COUNT(*) FROM file_facts"), statement.real(1));
    });
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(amount, 19.99);
    // Facts asked for under an unknown uuid come back empty, without an error.
    EXPECT_FALSE(library->facts(QUuid::createUuid()));
}

TEST(HalvernDatabaseDocuments, aSaveWritesEveryFieldSoAnEmptiedOneBecomesNull)
{
    TestLibrary library;
    StoredDocument document = storeDocument(library, "a.pdf", Status::proposed, at(2025, 3, 31, 9, 5));
    FileFacts changed = document.facts;
    // The date was stored by the first save. If a save skipped empty fields, the old date would
    // stay in the row.
    changed.docDate.reset();
    changed.sender = "ACME";

    library->saveFacts(changed);

    const QStringList stored = outsideConnection(library.path())->read([](Database &database) {
        Statement statement
            = database.prepare("SELECT typeof(uuid), typeof(docDate), sender, status FROM file_facts");
        statement.step();
        return QStringList{ statement.text(0), statement.text(1), statement.text(2), statement.text(3) };
    });
    // The uuid is kept as bytes and the status as its word; the cleared date is a real null, not
    // an empty text.
    EXPECT_EQ(stored, QStringList({ "blob", "null", "ACME", "proposed" }));
}

TEST(HalvernDatabaseDocuments, aRowThatCannotBeReadFailsTheWholeQuery)
{
    struct Case
    {
        const char *name;
        const char *assignment;
        // Whether the row can still be turned into facts: a missing sender or an unknown kind is
        // tolerated, while a bad status, time or uuid is not.
        bool readable;
    };
    const Case cases[] = {
        { "status outside the four values", "status = 'archived'", false },
        { "unreadable time", "updatedAt = '31/03/2025'", false },
        { "uuid of the wrong length, in both tables", "uuid = x'0011'", false },
        { "missing sender", "sender = NULL", true },
        { "kind with a space", "docKind = 'bank statement'", true },
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        TestLibrary library;
        const StoredDocument good = storeDocument(library, "good.pdf", Status::proposed, at(2025, 1, 2));
        const StoredDocument bad = storeDocument(library, "bad.pdf", Status::proposed, at(2025, 1, 1));
        // The value is written from outside, since the library's own types could not hold most of
        // these.
        outsideConnection(library.path())->write([&](Database &database) {
            Statement statement = database.prepare(
                QStringLiteral("UPDATE file_facts SET %1 WHERE uuid = ?").arg(testCase.assignment));
            statement.bindBlob(1, StoredForms::uuidBytes(bad.item.uuid));
            statement.run();
            // The listing joins the two tables by uuid. Changing one side alone would drop the row
            // from the join, and the bad uuid would not be read at all.
            if (QString(testCase.assignment).startsWith("uuid"))
                database.execute("UPDATE screenshots SET uuid = x'0011' WHERE uuid = ?",
                    { StoredForms::uuidBytes(bad.item.uuid) });
        });

        if (testCase.readable) {
            EXPECT_EQ(library->documents(std::nullopt, std::nullopt, 10).size(), 2);
            const auto read = library->facts(bad.item.uuid);
            ASSERT_TRUE(read);
            // A kind the library does not know reads as other; the missing sender leaves the kind
            // as it was stored.
            EXPECT_EQ(read->kind(),
                QString(testCase.assignment).contains("docKind") ? DocKind::other : DocKind::invoice);
        } else {
            // The good document is not returned on its own: one unreadable row makes the listing
            // throw rather than come back short.
            EXPECT_THROW(library->documents(std::nullopt, std::nullopt, 10), DecodingError);
            // Counting reads no row into facts.
            EXPECT_NO_THROW(library->documentSummary());
        }
    }
}

TEST(HalvernDatabaseDocuments, listsLiveDocumentsByDocumentDateElseCreationNewestFirst)
{
    TestLibrary library;
    // The document date goes before the creation date. March sorts by its own date although it was
    // created in 2024, the undated one by its creation in February, and the last by 1 January
    // although it was created in June.
    storeDocument(library, "march.pdf", Status::filed, at(2025, 3, 1), at(2024, 1, 1));
    storeDocument(library, "undated-feb.pdf", Status::proposed, std::nullopt, at(2025, 2, 1));
    storeDocument(library, "jan.pdf", Status::review, at(2025, 1, 1), at(2025, 6, 1), DocKind::receipt);
    const StoredDocument withdrawn
        = storeDocument(library, "withdrawn.pdf", Status::proposed, at(2025, 4, 1));
    // Still has its facts, and the latest date of all, so it would head the list if the deleted
    // mark were ignored.
    Screenshot deleted = withdrawn.item;
    deleted.isDeleted = true;
    library->update(deleted);
    // Facts whose record is gone altogether.
    FileFacts orphan = withdrawn.facts;
    // Facts under a uuid that no record has; they must not appear as a row without an item.
    orphan.uuid = QUuid::createUuid();
    library->saveFacts(orphan);
    Screenshot screenshot = makeRecord(library.existingFile("shot.png"));
    library->insert(screenshot);

    EXPECT_EQ(names(library->documents(std::nullopt, std::nullopt, 10)),
        QStringList({ "march.pdf", "undated-feb.pdf", "jan.pdf" }));
    // An empty set of kinds means no filter, the same as none given, and not a filter that matches
    // nothing.
    EXPECT_EQ(names(library->documents(std::nullopt, QSet<DocKind>{}, 10)),
        QStringList({ "march.pdf", "undated-feb.pdf", "jan.pdf" }));
    EXPECT_EQ(
        names(library->documents(Status::proposed, std::nullopt, 10)), QStringList({ "undated-feb.pdf" }));
    EXPECT_EQ(names(library->documents(std::nullopt, QSet<DocKind>{ DocKind::receipt, DocKind::bill }, 10)),
        QStringList({ "jan.pdf" }));
    // The limit cuts after sorting, so the two newest remain.
    EXPECT_EQ(names(library->documents(std::nullopt, std::nullopt, 2)),
        QStringList({ "march.pdf", "undated-feb.pdf" }));
    // The narrow listing lists the same documents in the same order.
    QStringList fileNames;
    for (const HalvernDatabase::DocumentPath &path : library->documentPaths(std::nullopt, 10))
        fileNames.append(QFileInfo(path.filePath).fileName());
    EXPECT_EQ(fileNames, QStringList({ "march.pdf", "undated-feb.pdf", "jan.pdf" }));
    EXPECT_EQ(library->documentPaths(Status::proposed, 10).size(), 1);
    EXPECT_EQ(library->documentPaths(std::nullopt, 2).size(), 2);
    // The limit of 1 with this status gives the one document in review; value(0) avoids reading
    // past the end if nothing is found.
    const FactsRow row = library->documents(Status::review, std::nullopt, 1).value(0);
    EXPECT_EQ(row.facts.uuid, row.item.uuid);
    // The facts of this document say receipt while its record says invoice, so the two halves of
    // the row must come from their own tables.
    EXPECT_EQ(row.item.subcategory, "invoice");
    EXPECT_EQ(row.id(), row.facts.id());
}

// A set has no fixed order, so the query needs one placeholder for each kind and the values bound
// in matching places, between the status and the limit. A value out of place would return other
// rows.
TEST(HalvernDatabaseDocuments, bindsEachKindOnceInTheOrderOfItsPlaceholder)
{
    TestLibrary library;
    storeDocument(library, "receipt.pdf", Status::filed, at(2025, 1, 1), at(2025, 1, 1), DocKind::receipt);
    storeDocument(library, "invoice.pdf", Status::filed, at(2025, 1, 2), at(2025, 1, 1), DocKind::invoice);
    storeDocument(library, "letter.pdf", Status::filed, at(2025, 1, 3), at(2025, 1, 1), DocKind::letter);
    QStringList statements;
    // Set after the documents are stored, so their own statements stay out of the list.
    library->setStatementObserver([&](const QString &sql) { statements << sql; });

    const QList<FactsRow> rows
        = library->documents(Status::filed, QSet<DocKind>{ DocKind::receipt, DocKind::invoice }, 10);

    library->setStatementObserver({});
    // The letter is left out by its kind, and the invoice of 2 January comes before the receipt of
    // 1 January.
    EXPECT_EQ(names(rows), QStringList({ "invoice.pdf", "receipt.pdf" }));
    // If no statement matches, value(0) gives an empty string and the check fails instead of
    // reading past the end.
    EXPECT_TRUE(statements.filter("SELECT f.*, s.*")
                    .value(0)
                    .endsWith("WHERE s.isDeleted = 0 AND f.status = ? AND f.docKind IN (?,?) ORDER BY "
                              "COALESCE(f.docDate, s.createdAt) DESC "
                              "LIMIT ?"));
}

TEST(HalvernDatabaseDocuments, undoMarksTheNewestBatchUndoneAndKeepsItsMoves)
{
    TestLibrary library;
    // No record is stored under this uuid; moves can be kept and listed without one.
    const QUuid document = QUuid::createUuid();
    FileMove first = makeMove(document, "batch-1");
    FileMove second = makeMove(document, "batch-2");
    FileMove third = makeMove(document, "batch-2");
    EXPECT_FALSE(first.id);
    // Pointers are used because recordMove writes the new row id into the move it is given, and
    // the checks below need those ids.
    for (FileMove *move : { &first, &second, &third })
        library->recordMove(*move);
    ASSERT_TRUE(first.id && second.id && third.id);
    // Ids grow in the order of recording, which the order of the listings agrees with.
    EXPECT_LT(*first.id, *second.id);

    ASSERT_EQ(library->latestBatch(), "batch-2");
    const QList<FileMove> batch = library->moves("batch-2");
    // Moves of a batch come newest first, so undoing them in this order takes back the last one
    // first.
    EXPECT_EQ(batch, QList<FileMove>({ third, second }));
    for (const FileMove &move : batch)
        library->markUndone(move);
    // A move without an id matches no row, and marking it must neither throw nor change anything.
    library->markUndone(makeMove(document, "never stored"));

    // With the whole of the second batch undone, the latest standing batch is the first one.
    EXPECT_EQ(library->latestBatch(), "batch-1");
    EXPECT_TRUE(library->moves("batch-2").isEmpty());
    // The history keeps undone moves, while moves() leaves them out.
    const QList<FileMove> history = library->moveHistory(10);
    ASSERT_EQ(history.size(), 3);
    EXPECT_TRUE(history[0].undoneAt);
    EXPECT_TRUE(history[1].undoneAt);
    EXPECT_FALSE(history[2].undoneAt);
    EXPECT_EQ(history[2], first);
    EXPECT_EQ(library->moveHistory(1).size(), 1);
    library->markUndone(first);
    // Once no move stands, there is no latest batch at all.
    EXPECT_FALSE(library->latestBatch());

    FileMove another = makeMove(QUuid::createUuid(), "batch-3");
    library->recordMove(another);
    EXPECT_EQ(library->movesOf(another.uuid), QList<FileMove>{ another });
    // The newest entry of the history belongs to the other document; past it lie the three moves
    // of this one, in the same order.
    EXPECT_EQ(library->movesOf(document), library->moveHistory(10).mid(1));
}

// What the window says was ever filed: of the newest moves, those neither undone nor into the Trash.
TEST(HalvernDatabaseDocuments, countsTheStandingFilingMovesAmongTheNewest)
{
    TestLibrary library;
    EXPECT_EQ(library->standingFilingMoves(10), 0);
    // Of the six, trash-3 and the undone one fall out, which leaves 4. The name trashy-6 still
    // counts, because the Trash is known by the prefix with its hyphen.
    for (const char *batch : { "batch-1", "auto-2", "trash-3", "undone-4", "rename-v10-5", "trashy-6" }) {
        FileMove move = makeMove(QUuid::createUuid(), batch);
        library->recordMove(move);
        if (move.batch.startsWith("undone"))
            library->markUndone(move);
    }
    EXPECT_EQ(library->standingFilingMoves(10), 4);
    // The limit picks the newest moves first and the filter comes after. Filtering first would
    // have given 3, with auto-2 included.
    EXPECT_EQ(library->standingFilingMoves(3), 2) << "the newest three: trashy-6, rename-v10-5 and the undone one";
}

// The prefix is text, not a pattern: its "_" and "%" match only themselves.
TEST(HalvernDatabaseDocuments, listsTheStandingMovesOfBatchesByThePrefixOfTheirName)
{
    TestLibrary library;
    // Keyed by batch name, so that the stored move, with its id, can be found again to be undone.
    QHash<QString, FileMove> stored;
    // Names that sit close to the prefix: one without the final hyphen, one of another version,
    // one with an underscore, one to be undone, and one whose ending is not ASCII.
    for (const char *batch : { "rename-v9-a", "rename-v9-b", "rename-v9", "rename-v10-a", "rename_v9-a",
                               "rename-v9-undone", "rename-v9-\xf4\x8f\xbf\xbd" }) {
        FileMove move = makeMove(QUuid::createUuid(), QString::fromUtf8(batch));
        library->recordMove(move);
        stored.insert(move.batch, move);
    }
    library->markUndone(stored.value("rename-v9-undone"));

    const auto batches = [&](const QString &prefix) {
        QStringList names;
        for (const FileMove &move : library->movesInBatchesBeginning(prefix))
            names.append(move.batch);
        return names;
    };
    // Newest first, with the undone move left out. The name without the final hyphen does not
    // begin with the prefix.
    EXPECT_EQ(batches("rename-v9-"),
              QStringList({ QString::fromUtf8("rename-v9-\xf4\x8f\xbf\xbd"), "rename-v9-b", "rename-v9-a" }));
    // In an SQL pattern the underscore would match any character and bring in the names with a
    // hyphen as well.
    EXPECT_EQ(batches("rename_v9-"), QStringList({ "rename_v9-a" }));
    EXPECT_EQ(batches("rename%"), QStringList());
    // A prefix may end in the middle of a number, which is why callers who want one version must
    // include the hyphen.
    EXPECT_EQ(batches("rename-v1"), QStringList({ "rename-v10-a" }));
}

TEST(HalvernDatabaseDocuments, theSummaryCountsReadyFiledAndCopies)
{
    TestLibrary library;
    EXPECT_EQ(library->documentSummary(), HalvernDatabase::DocumentSummary{});

    // The one document with the proposed status, and so the one counted as ready.
    const StoredDocument ready = storeDocument(library, "ready.pdf", Status::proposed);
    const StoredDocument renamed = storeDocument(library, "renamed.pdf", Status::filed);
    const StoredDocument trashedOnly = storeDocument(library, "trashed.pdf", Status::left);
    const StoredDocument filedThenTrashed = storeDocument(library, "both.pdf", Status::left);
    // Filed counts documents with a standing move outside the Trash. The renamed one has two such
    // moves and counts once, the trashed one has none, and the last counts for batch-1 in spite of
    // its later trash move: 2 in all.
    for (auto [uuid, batch] :
        { std::pair(renamed.item.uuid, "auto-1"), std::pair(renamed.item.uuid, "rename-v3"),
            std::pair(trashedOnly.item.uuid, "trash-1"), std::pair(filedThenTrashed.item.uuid, "batch-1"),
            std::pair(filedThenTrashed.item.uuid, "trash-2") }) {
        FileMove move = makeMove(uuid, batch);
        library->recordMove(move);
    }
    // Three documents with one content hash, two with an empty one, and a screenshot sharing it.
    auto withHash = [&](const StoredDocument &document, const QString &hash) {
        // Starts from the stored record, so the update changes nothing but the hash.
        Screenshot item = *library->screenshot(document.item.uuid);
        item.cryptographicHash = hash;
        library->update(item);
    };
    const QString shared(64, 'f');
    withHash(ready, shared);
    withHash(renamed, shared);
    withHash(trashedOnly, shared);
    withHash(filedThenTrashed, "");
    withHash(storeDocument(library, "empty-hash.pdf", Status::review), "");
    Screenshot screenshot = makeRecord(library.existingFile("shot.png"));
    screenshot.cryptographicHash = shared;
    library->insert(screenshot);

    // Three documents share a hash, which makes 2 copies; the screenshot with that hash and the
    // two empty hashes add none.
    EXPECT_EQ(library->documentSummary(), (HalvernDatabase::DocumentSummary{ 1, 2, 2 }));

    Screenshot deleted = *library->screenshot(ready.item.uuid);
    deleted.isDeleted = true;
    library->update(deleted);
    // Deleting the ready document takes it out of ready and leaves two in its hash group, so one
    // copy. It was not filed, so filed stays at 2.
    EXPECT_EQ(library->documentSummary(), (HalvernDatabase::DocumentSummary{ 0, 2, 1 }));
}

TEST(HalvernDatabaseDocuments, findsAnEarlierCopyOnlyWhereItsFileStillExists)
{
    TestLibrary library;
    const QString hash(64, 'c');
    // Stores a record with the common hash, so the cases differ just in path, deleted mark and
    // whether the file exists.
    auto stored = [&](const QString &path, bool deleted = false) {
        Screenshot record = makeDocument(path);
        record.cryptographicHash = hash;
        record.isDeleted = deleted;
        library->insert(record);
        return record;
    };
    const QString newPath = library.existingFile("new.pdf");
    stored(newPath);

    // The file at the path asked about is not a copy of itself.
    EXPECT_FALSE(library->item(hash, newPath));
    stored(library.missingFile("gone.pdf"));
    stored(library.existingFile("withdrawn.pdf"), true);
    // Neither a record whose file is gone nor a deleted one may be offered as a copy, although
    // both have the right hash.
    EXPECT_FALSE(library->item(hash, newPath));

    const Screenshot copy = stored(library.existingFile("copy.pdf"));
    const auto found = library->item(hash, newPath);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->uuid, copy.uuid);
    // A different hash finds nothing, even though a usable copy of the first one is stored.
    EXPECT_FALSE(library->item(QString(64, 'd'), newPath));
}

TEST(HalvernDatabaseDocuments, documentCountsGroupByLabelWithReadyAndUpcoming)
{
    TestLibrary library;
    storeDocument(library, "a.pdf", Status::proposed);
    StoredDocument due = storeDocument(library, "due.pdf", Status::filed);
    FileFacts dueFacts = due.facts;
    // Set relative to now, since whether a date is still to come depends on the day the test runs.
    dueFacts.dueDate = QDateTime::currentDateTimeUtc().addDays(3);
    library->saveFacts(dueFacts);
    StoredDocument past = storeDocument(library, "past.pdf", Status::filed);
    FileFacts pastFacts = past.facts;
    // An expiry three days ago is past, so this document adds to its label and not to upcoming.
    pastFacts.expiresAt = QDateTime::currentDateTimeUtc().addDays(-3);
    library->saveFacts(pastFacts);

    const QMap<QString, qint64> counts = library->documentCounts();

    // All three documents fall under finance; one of them is also proposed and another also
    // upcoming, so a document can count under more than one key.
    EXPECT_EQ(counts, (QMap<QString, qint64>{ { "finance", 3 }, { "proposed", 1 }, { "upcoming", 1 } }));
}

TEST(HalvernDatabaseDocuments, aDocumentWriteStoresTheRecordTheMoveTheFactsAndTheUndoneMarkTogether)
{
    TestLibrary library;
    StoredDocument document = storeDocument(library, "a.pdf", Status::proposed);
    FileMove earlier = makeMove(document.item.uuid, "batch-1");
    // Recorded first, so that the move has the row id by which the combined write marks it undone.
    library->recordMove(earlier);
    Screenshot record = document.item;
    record.filePath = "/filed/a.pdf";
    FileMove move = makeMove(document.item.uuid, "batch-2");
    FileFacts facts = document.facts;
    facts.status = Status::filed;

    // The order of the parts does not matter to the caller: either all four are stored or none is.
    library->writeDocument({ .record = &record, .move = &move, .facts = &facts, .undone = &earlier });

    EXPECT_EQ(library->screenshot(document.item.uuid)->filePath, "/filed/a.pdf");
    // The new move gets its id through the pointer, as it would from recordMove.
    ASSERT_TRUE(move.id);
    EXPECT_EQ(library->moves("batch-2"), QList<FileMove>{ move });
    // The earlier batch lists nothing any more, which is how the undone mark shows.
    EXPECT_TRUE(library->moves("batch-1").isEmpty());
    EXPECT_EQ(library->facts(document.item.uuid)->status, Status::filed);
}

TEST(HalvernDatabaseDocuments, aDocumentWriteInsertsANewRecordAndSetsTheIdsOnlyWhenAllIsStored)
{
    TestLibrary library;
    Screenshot record = makeDocument(library.existingFile("new.pdf"));
    FileMove move = makeMove(record.uuid, "auto-1");
    DocumentFacts understood;
    FileFacts facts(record.uuid, FileKind::pdf, understood, std::nullopt, record.filePath, Status::filed);
    outsideConnection(library.path())->write([](Database &database) {
        // The trigger refuses new facts, so the write fails at that part and the new record and
        // move must be rolled back with it. It is part of the file's schema, so the library's own
        // connection meets it too.
        database.execute("CREATE TRIGGER refuse BEFORE INSERT ON file_facts BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    });

    EXPECT_THROW(library->writeDocument({ .record = &record, .move = &move, .facts = &facts }), DatabaseError);

    // The ids must stay empty after the failure. The same two objects are handed in again below,
    // and an id for a row that was rolled back would make them look stored.
    EXPECT_FALSE(record.id);
    EXPECT_FALSE(move.id);
    EXPECT_FALSE(library->screenshot(record.uuid));
    EXPECT_TRUE(library->moves("auto-1").isEmpty());
    outsideConnection(library.path())->write([](Database &database) { database.execute("DROP TRIGGER refuse"); });

    // With the trigger gone, the same write succeeds and inserts a single move, so nothing was
    // left over from the failed try.
    library->writeDocument({ .record = &record, .move = &move, .facts = &facts });

    ASSERT_TRUE(record.id);
    EXPECT_EQ(library->screenshot(*record.id)->uuid, record.uuid);
    EXPECT_EQ(library->moves("auto-1").size(), 1);
    EXPECT_EQ(library->facts(record.uuid), facts);
}

TEST(HalvernDatabaseDocuments, aFailedDocumentWriteLeavesEveryPartAsItWas)
{
    TestLibrary library;
    StoredDocument document = storeDocument(library, "a.pdf", Status::proposed);
    FileMove earlier = makeMove(document.item.uuid, "batch-1");
    library->recordMove(earlier);
    Screenshot record = document.item;
    record.filePath = "/filed/a.pdf";
    FileMove move = makeMove(document.item.uuid, "batch-2");
    FileFacts facts = document.facts;
    facts.status = Status::filed;
    outsideConnection(library.path())->write([](Database &database) {
        // Marking a move undone is an update, while recording a new one is an insert. The trigger
        // therefore stops the undone mark and lets the new move in, which must then be rolled
        // back.
        database.execute("CREATE TRIGGER refuse BEFORE UPDATE ON file_moves BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    });

    EXPECT_THROW(library->writeDocument({ .record = &record, .move = &move, .facts = &facts, .undone = &earlier }),
        DatabaseError);

    // The four parts are checked one by one: the record's path, the new move, the earlier move and
    // the facts are as they were before the write.
    EXPECT_EQ(library->screenshot(document.item.uuid)->filePath, document.item.filePath);
    EXPECT_FALSE(move.id);
    EXPECT_TRUE(library->moves("batch-2").isEmpty());
    EXPECT_EQ(library->moves("batch-1"), QList<FileMove>{ earlier });
    EXPECT_EQ(library->facts(document.item.uuid)->status, Status::proposed);
}

TEST(HalvernDatabaseDocuments, aGuardedWriteLeavesADocumentThePersonChangedSinceItWasRead)
{
    // Each case makes one change between the reading and the guarded write. Four touch the record
    // or remove it and one touches the facts alone, so the guard has to compare both halves.
    const struct {
        const char *name;
        std::function<void(TestLibrary &, const StoredDocument &)> change;
        bool written;
    } cases[] = {
        { "unchanged", [](TestLibrary &, const StoredDocument &) {}, true },
        { "trashed",
            [](TestLibrary &library, const StoredDocument &document) {
                Screenshot record = document.item;
                record.isDeleted = true;
                library->update(record);
            },
            false },
        { "relabelled",
            [](TestLibrary &library, const StoredDocument &document) {
                Screenshot record = document.item;
                // The path and the deleted mark stay the same here; the added tag is what must
                // stop the write.
                record.tags.append(Screenshot::userCorrectedTag);
                library->update(record);
            },
            false },
        { "moved",
            [](TestLibrary &library, const StoredDocument &document) {
                Screenshot record = document.item;
                record.filePath = "/elsewhere/a.pdf";
                library->update(record);
            },
            false },
        { "filed",
            [](TestLibrary &library, const StoredDocument &document) {
                FileFacts facts = document.facts;
                facts.status = Status::filed;
                library->saveFacts(facts);
            },
            false },
        { "removed",
            [](TestLibrary &library, const StoredDocument &document) { library->remove(document.item); }, false },
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        TestLibrary library;
        const StoredDocument document = storeDocument(library, "a.pdf", Status::review);
        // A copy of the state before the change, as a reader would hold it while working on the
        // document.
        const FactsRow read{ document.facts, document.item };
        test.change(library, document);
        Screenshot record = document.item;
        record.ocrText = "read again";
        FileFacts facts = document.facts;
        facts.status = Status::proposed;

        // Passes the earlier state and the new parts together. The write compares the earlier
        // state with what is stored now and returns false, storing nothing, when they differ.
        const bool written = library->writeDocumentIfUnchanged(read, { .record = &record, .facts = &facts });

        EXPECT_EQ(written, test.written);
        const auto stored = library->screenshot(document.item.uuid);
        // The removed case has no record to look into, so the pointer is tested first.
        EXPECT_EQ(stored && stored->ocrText == "read again", test.written);
        const auto storedFacts = library->facts(document.item.uuid);
        // The facts are still there in the removed case, since remove takes the record and leaves
        // them; removing both is done by another call.
        EXPECT_EQ(storedFacts->status == Status::proposed, test.written);
    }
}

TEST(HalvernDatabaseDocuments, aListingReadsEveryRecordButItsLargeParts)
{
    TestLibrary library;
    Screenshot heavy = makeRecord(library.existingFile("shot.png"), at(2025, 3, 2));
    // Fills the parts a listing leaves out, together with some it must keep, such as the text and
    // the name of the embedding model.
    heavy.embedding = QByteArray(2048, 'x');
    heavy.embeddingModel = "print";
    heavy.ocrText = "kept text";
    heavy.detectedCodeBlocks = { Screenshot::CodeBlock{ "swift", "let a = 1", 1, 1, 0.9 } };
    heavy.detectedPII = { Screenshot::PIIEntity{} };
    heavy.redactionRegions = { Screenshot::RedactionRegion{ 0.1, 0.2, 0.3, 0.4, "email", std::nullopt } };
    library->insert(heavy);
    StoredDocument document = storeDocument(library, "doc.pdf", Status::proposed);
    Screenshot storedDocument = document.item;
    storedDocument.embedding = QByteArray(16, 'y');
    library->update(storedDocument);

    const QList<Screenshot> shots = library->screenshotRecords(10, HalvernDatabase::Detail::listing);
    ASSERT_EQ(shots.size(), 1);
    // The expected record is the whole one with its four large parts emptied, so any other field
    // lost in a listing makes the comparison fail.
    Screenshot expected = *library->screenshot(heavy.uuid);
    expected.embedding.reset();
    expected.detectedCodeBlocks.clear();
    expected.detectedPII.clear();
    expected.redactionRegions.clear();
    EXPECT_EQ(shots.first(), expected);
    // Asked for whole, the same query returns the large parts as well.
    EXPECT_EQ(library->screenshotRecords(10, HalvernDatabase::Detail::whole), QList<Screenshot>{ *library->screenshot(heavy.uuid) });

    const QList<FactsRow> rows = library->documents(std::nullopt, std::nullopt, 10, HalvernDatabase::Detail::listing);
    ASSERT_EQ(rows.size(), 1);
    // The document listing leaves out the embedding too, while the facts in the row stay complete.
    EXPECT_FALSE(rows.first().item.embedding);
    EXPECT_EQ(rows.first().item.fileName, "doc.pdf");
    EXPECT_EQ(rows.first().facts, document.facts);
}

TEST(HalvernDatabaseDocuments, theScreenshotListingCountsOnlyRecordsThatAreNotDocuments)
{
    TestLibrary library;
    Screenshot older = makeRecord(library.existingFile("older.png"), at(2025, 1, 1));
    library->insert(older);
    Screenshot emptyKind = makeRecord(library.existingFile("empty-kind.png"), at(2025, 1, 2));
    // An empty kind counts as no kind, so this record is still a screenshot and not a document.
    emptyKind.subcategory = "";
    library->insert(emptyKind);
    Screenshot deleted = makeRecord(library.existingFile("deleted.png"), at(2025, 1, 3));
    deleted.isDeleted = true;
    library->insert(deleted);
    // Five documents, newer than the screenshots. If the limit of 2 were applied before they are
    // left out, they would use it up and the list would be empty.
    for (int day = 10; day < 15; ++day)
        storeDocument(library, QStringLiteral("doc%1.pdf").arg(day), Status::filed, std::nullopt, at(2025, 2, day));

    QStringList found;
    for (const Screenshot &record : library->screenshotRecords(2, HalvernDatabase::Detail::listing))
        found << record.fileName;

    // Newest first, without the deleted screenshot, although that one is the newest of the three.
    EXPECT_EQ(found, QStringList({ "empty-kind.png", "older.png" }));
}
