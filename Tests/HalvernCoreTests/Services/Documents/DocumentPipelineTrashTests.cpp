/*
 * Trashes, files and renames documents in a throwaway PipelineWorld, then undoes those moves and
 * checks the outcome on disk, in the library and in the posts. Each trashing or filing puts its
 * moves in the journal under one batch name, and undo works from that journal: a given batch, or
 * the latest one standing when none is given. An undone entry drops out of moves(batch), and a
 * batch with no entries left stops being the latest. The order of steps therefore matters, since
 * every filing or trashing in a test changes what an undo without a name will reach.
 */
#include "HalvernCore/Services/Documents/DocumentPipeline.h"

#include "CapturedLog.h"
#include "DocumentPipelineWorld.h"
#include "HalvernCore/Database/DatabaseError.h"
#include "HalvernCore/Platform/DataFolder.h"
#include "QtPrinters.h"
#include "HalvernCore/Support/StoredForms.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace LibraryTestSupport;
using Status = FileFacts::Status;

namespace {

// The slash at the end makes a prefix check match only paths inside the folder, not a sibling
// whose name merely begins with "files".
QString trashFiles()
{
    return DataFolder::applicationSupport() + QStringLiteral("/Trash/files/");
}

// The ".trashinfo" files of the home trash that name a path below the folder.
QStringList trashInfosNaming(const TestFolder &folder)
{
    QStringList found;
    const QString infos = DataFolder::applicationSupport() + QStringLiteral("/Trash/info");
    for (const QString &name : QDir(infos).entryList({ "*.trashinfo" }, QDir::Files)) {
        QFile info(infos + u'/' + name);
        // The info file holds the path percent-encoded, so a folder with a space or an umlaut in
        // its name would be missed without decoding. The whole text is searched, because the path
        // is one line among others. An info file that cannot be opened is passed over.
        if (info.open(QIODevice::ReadOnly) && QUrl::fromPercentEncoding(info.readAll()).contains(folder.path()))
            found.append(name);
    }
    return found;
}

// What the desktop's own trash tool lists, in a D-Bus session of its own; none without it.
std::optional<QString> desktopTrashList()
{
    // Both programs are needed: gio does the listing and dbus-run-session gives it a session bus.
    // Callers skip their check when there is no value, so the test still runs on a machine without
    // a desktop.
    if (QStandardPaths::findExecutable("gio").isEmpty() || QStandardPaths::findExecutable("dbus-run-session").isEmpty())
        return std::nullopt;
    QProcess process;
    process.start(QStringLiteral("dbus-run-session"), { "--", "gio", "trash", "--list" });
    // The wait is in milliseconds, so half a minute at most. It also gives false when the process
    // could not be started.
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The first standing move of the batch, enough for the tests that move a single document. An empty
// batch gives a default FileMove, so that a caller's expectations fail on empty paths instead of
// the test reading the front of an empty list.
FileMove journalled(const TestLibrary &library, const QString &batch)
{
    const QList<FileMove> moves = library.database->moves(batch);
    return moves.isEmpty() ? FileMove{} : moves.front();
}

} // namespace

TEST(DocumentPipelineTrash, trashesInEitherLetterCaseAndUndoBringsBackEachStatus)
{
    PipelineWorld world;
    QList<PipelineWorld::Document> documents;
    // All four may propose the same path because nothing is filed here; the proposal only has to
    // survive the trashing with the other facts.
    for (const Status status : { Status::proposed, Status::filed, Status::left, Status::review })
        documents.append(world.store(toRaw(status) + ".pdf", status, "Filed/x.pdf"));
    PostCounter posts;

    // Two ids go in lower case and two as the facts give them, so a count of 4 shows that letter
    // case does not decide whether a document is found.
    const qint64 trashed = world.pipeline->trash(
        { documents[0].id().toLower(), documents[1].id(), documents[2].id().toLower(), documents[3].id() });

    EXPECT_EQ(trashed, 4);
    // One post covers the whole call, not one for each document.
    EXPECT_EQ(posts.count(), 1);
    EXPECT_TRUE(world.library->documents(std::nullopt, std::nullopt, 10).isEmpty());
    for (const auto &document : documents) {
        const Screenshot record = world.recordOf(document);
        EXPECT_TRUE(record.isDeleted);
        // The record keeps pointing at the old place although the file has left it; only the
        // journal's toPath knows where in the trash the file is.
        EXPECT_EQ(record.filePath, document.record.filePath);
        EXPECT_FALSE(record.deletedAt);
        // The facts stay untouched by the trashing, status included, which is what lets the undo
        // below bring back four different statuses.
        EXPECT_EQ(world.factsOf(document), document.facts);
        EXPECT_FALSE(QFileInfo::exists(document.record.filePath));
    }
    const QString batch = *world.library->latestBatch();
    EXPECT_TRUE(batch.startsWith("trash-"));
    // The prefix "trash-" takes 6 characters and leaves 36, the length of a UUID written with
    // hyphens and without braces.
    EXPECT_EQ(batch.size(), 42);
    for (const FileMove &move : world.library->moves(batch))
        EXPECT_TRUE(move.toPath.startsWith(trashFiles())) << move.toPath.toStdString();

    EXPECT_EQ(world.pipeline->undo(std::nullopt), 4);

    for (const auto &document : documents) {
        EXPECT_EQ(bytesOf(document.record.filePath), "document");
        EXPECT_FALSE(world.recordOf(document).isDeleted);
        EXPECT_EQ(world.factsOf(document).status, document.facts.status);
    }
    // Moving the files back is not enough: an info file left behind would keep naming an item that
    // the trash no longer holds.
    EXPECT_TRUE(trashInfosNaming(world.files).isEmpty());
    if (const auto listed = desktopTrashList()) {
        EXPECT_FALSE(listed->contains(world.files.path())) << listed->toStdString();
    }
    EXPECT_EQ(posts.count(), 2);
    // No move may still be noted as in flight once trash and undo have both returned.
    EXPECT_TRUE(world.notes.pending().isEmpty());
}

TEST(DocumentPipelineTrash, passesOverTextsThatNameNoFileButAlwaysPosts)
{
    PipelineWorld world;
    // The last argument keeps store from writing the file, so the record and its facts exist while
    // the path is empty.
    auto missing = world.store("gone.pdf", Status::proposed, std::nullopt, at(2025, 3, 1), "x", false);
    PostCounter posts;

    // Three ways to name nothing: a known document without a file, a text that is no UUID, and a
    // well-formed UUID that no record has. Each is passed over without an exception.
    EXPECT_EQ(world.pipeline->trash({ missing.id(), "not a uuid", StoredForms::uuidText(QUuid::createUuid()) }), 0);

    EXPECT_FALSE(world.recordOf(missing).isDeleted);
    EXPECT_FALSE(world.library->latestBatch());
    // The post comes even though nothing was moved and no batch was begun.
    EXPECT_EQ(posts.count(), 1);
}

TEST(DocumentPipelineTrash, neverTrashesAFolderThatTookTheDocumentsPlace)
{
    PipelineWorld world;
    auto document = world.store("scan.pdf", Status::proposed, std::nullopt);
    // The file gives way to a folder of the same name, so the path still exists and a check for
    // existence alone would let the whole folder go to the trash.
    QFile::remove(document.record.filePath);
    QDir().mkpath(document.record.filePath);
    CapturedLog log;

    EXPECT_EQ(world.pipeline->trash({ document.id() }), 0);

    EXPECT_TRUE(QFileInfo(document.record.filePath).isDir());
    // Only the start of the message is matched; the reason after the colon is left open.
    EXPECT_EQ(log.matching("Could not move scan.pdf to the Trash: ").size(), 1);
    EXPECT_FALSE(world.recordOf(document).isDeleted);
}

TEST(DocumentPipelineUndo, takesAFilingBackToProposedUnderAFreeName)
{
    PipelineWorld world;
    auto document = world.store("scan.pdf", Status::proposed, "Filed/Acme invoice.pdf");
    const QString from = document.record.filePath;
    world.pipeline->fileProposed(std::nullopt, std::nullopt, false);
    // The filing has just freed this name. A new file now takes it, so the undo cannot use the old
    // path without overwriting a stranger.
    world.files.write("inbox/scan.pdf", "a new arrival");
    PostCounter posts;

    EXPECT_EQ(world.pipeline->undo(std::nullopt), 1);

    // The undo steps aside to the next free name, "scan 2.pdf", and the record's path and file
    // name must both follow it.
    const QString back = world.files.filePath("inbox/scan 2.pdf");
    EXPECT_EQ(bytesOf(from), "a new arrival");
    EXPECT_EQ(bytesOf(back), "document");
    const Screenshot record = world.recordOf(document);
    EXPECT_EQ(record.filePath, back);
    EXPECT_EQ(record.fileName, "scan 2.pdf");
    EXPECT_FALSE(record.isOrganized);
    EXPECT_FALSE(record.organizedPath);
    EXPECT_EQ(world.factsOf(document).status, Status::proposed);
    // The proposal outlives both the filing and its undo, so the document can be filed to the same
    // place again, as the last lines of this test do.
    EXPECT_EQ(world.factsOf(document).proposedPath, world.files.filePath("Filed/Acme invoice.pdf"));
    EXPECT_FALSE(world.library->latestBatch());
    EXPECT_EQ(posts.count(), 1);

    EXPECT_EQ(world.pipeline->fileProposed(std::nullopt, std::nullopt, false).count, 1);
    EXPECT_EQ(bytesOf(world.files.filePath("Filed/Acme invoice.pdf")), "document");
}

// Quitting during a long undo: the entry under way ends whole, the rest stay standing, and
// the next undo of the batch takes them back.
TEST(DocumentPipelineUndo, anUndoUnderWayStopsWithTheAppAndTheNextTakesBackTheRest)
{
    PipelineWorld world;
    QList<PipelineWorld::Document> documents;
    for (int number = 0; number < 4; ++number) {
        const QString name = QStringLiteral("scan-%1.pdf").arg(number);
        documents.append(world.store(name, Status::proposed, "Filed/" + name));
    }
    const QString batch = world.pipeline->fileProposed(std::nullopt, std::nullopt, false).batch;
    ASSERT_EQ(world.library->moves(batch).size(), 4);
    int undoneWrites = 0;
    // The observer sees the statements the library runs. The first one that marks a move as undone
    // asks the passes to stop, which lands in the middle of the first entry. That entry has to
    // finish, and the second must not begin.
    world.library->setStatementObserver([&](const QString &sql) {
        if (sql.startsWith("UPDATE file_moves SET undoneAt") && ++undoneWrites == 1)
            DocumentPipeline::stopPassesUnderWay();
    });

    EXPECT_EQ(world.pipeline->undo(batch), 1);

    // The observer refers to a local counter and has done its work, so it is taken off before the
    // second undo.
    world.library->setStatementObserver({});
    // Counts the documents that are back and checks that none is halfway: the file at its old
    // place, the record's path and the proposed status must agree for each one, whichever entry
    // the undo took first.
    const auto back = [&] {
        int count = 0;
        for (const auto &document : std::as_const(documents)) {
            const bool returned = world.factsOf(document).status == Status::proposed;
            EXPECT_EQ(QFileInfo::exists(document.record.filePath), returned) << document.record.fileName.toStdString();
            EXPECT_EQ(world.recordOf(document).filePath == document.record.filePath, returned);
            count += returned ? 1 : 0;
        }
        return count;
    };
    EXPECT_EQ(back(), 1);
    // One of the four entries is marked undone, so three stand and the batch can still be undone
    // by name.
    EXPECT_EQ(world.library->moves(batch).size(), 3);
    EXPECT_TRUE(world.notes.pending().isEmpty());

    // The stop held only for the pass that was running; a new undo of the same batch goes through
    // to the end.
    EXPECT_EQ(world.pipeline->undo(batch), 3);
    EXPECT_EQ(back(), 4);
    EXPECT_TRUE(world.library->moves(batch).isEmpty());
}

TEST(DocumentPipelineUndo, movesTheFileBackEvenWithoutARecord)
{
    PipelineWorld world;
    auto document = world.store("scan.pdf", Status::proposed, "Filed/a.pdf");
    world.pipeline->fileProposed(std::nullopt, std::nullopt, false);
    // With the record gone, the journal entry is all that still knows both paths, and it must be
    // enough to bring the file back.
    world.library->remove(world.recordOf(document));

    EXPECT_EQ(world.pipeline->undo(std::nullopt), 1);

    EXPECT_EQ(bytesOf(document.record.filePath), "document");
    EXPECT_FALSE(world.library->latestBatch());
}

TEST(DocumentPipelineUndo, anOlderBatchLeavesTheFileOfAnotherDocumentAtItsPlaceAlone)
{
    PipelineWorld world;
    // The first document is filed to bill.pdf and then trashed, which frees that name for the
    // second. The older filing's entry now ends at a path where another document's file lies.
    auto first = world.store("first.pdf", Status::proposed, "Filed/bill.pdf", at(2025, 3, 1), "first");
    const QString filing = world.pipeline->fileProposed(std::nullopt, std::nullopt, false).batch;
    ASSERT_EQ(world.pipeline->trash({ first.id() }), 1);
    auto second = world.store("second.pdf", Status::proposed, "Filed/bill.pdf", at(2025, 3, 2), "second");
    ASSERT_EQ(world.pipeline->fileProposed(std::nullopt, std::nullopt, false).count, 1);
    const QString place = world.files.filePath("Filed/bill.pdf");
    // The case only arises if the second document got exactly this name, so the test stops here if
    // it did not.
    ASSERT_EQ(world.recordOf(second).filePath, place);
    CapturedLog log;

    EXPECT_EQ(world.pipeline->undo(filing), 0);

    EXPECT_EQ(bytesOf(place), "second");
    EXPECT_EQ(world.recordOf(second).filePath, place);
    EXPECT_FALSE(QFileInfo::exists(first.record.filePath));
    EXPECT_TRUE(world.recordOf(first).isDeleted);
    // A file does lie at the path, but it belongs to the second document, so for the first one it
    // counts as gone.
    EXPECT_EQ(log.matching("Undo could not restore first.pdf: the file is gone").size(), 1);
    // An entry that cannot be restored is closed all the same and does not stand in the way of
    // later undos.
    EXPECT_TRUE(world.library->moves(filing).isEmpty());
}

TEST(DocumentPipelineUndo, withNothingToUndoGivesNoneAndPostsOnlyForAGivenBatch)
{
    PipelineWorld world;
    PostCounter posts;

    EXPECT_EQ(world.pipeline->undo(std::nullopt), 0);
    EXPECT_EQ(posts.count(), 0);

    // A batch given by name brings a post even when the journal holds nothing for it, unlike the
    // call without a name above.
    EXPECT_EQ(world.pipeline->undo(QStringLiteral("batch-long-undone")), 0);
    EXPECT_EQ(posts.count(), 1);
}

TEST(DocumentPipelineUndo, anEmptiedTrashNoLongerBlocksTheBatchesBeforeIt)
{
    PipelineWorld world;
    auto filed = world.store("filed.pdf", Status::proposed, "Filed/filed.pdf");
    auto trashed = world.store("trashed.pdf", Status::review, std::nullopt);
    const QString filing = world.pipeline->fileProposed(std::nullopt, std::nullopt, false).batch;
    world.pipeline->trash({ trashed.id() });
    const QString trash = *world.library->latestBatch();
    // Deleting the file inside the trash stands for the person emptying it; the journal still
    // holds the entry.
    QFile::remove(journalled(world.library, trash).toPath);
    CapturedLog log;

    // The first undo restores nothing but uses up the trash batch, which makes the filing the
    // latest again. Without that, each further undo would meet the same lost file.
    EXPECT_EQ(world.pipeline->undo(std::nullopt), 0);
    EXPECT_EQ(log.matching("Undo could not restore trashed.pdf: the file is gone").size(), 1);
    EXPECT_EQ(world.library->latestBatch(), filing);

    EXPECT_EQ(world.pipeline->undo(std::nullopt), 1);
    EXPECT_EQ(bytesOf(filed.record.filePath), "document");
}

TEST(DocumentPipelineUndo, aFilePutBackThroughTheDesktopsTrashCountsAsUndone)
{
    PipelineWorld world;
    auto document = world.store("scan.pdf", Status::left, std::nullopt);
    world.pipeline->trash({ document.id() });
    const FileMove move = journalled(world.library, *world.library->latestBatch());
    // What the file manager's "Restore" does: the item back at its path, its info gone.
    ASSERT_TRUE(QFile::rename(move.toPath, document.record.filePath));
    for (const QString &info : trashInfosNaming(world.files))
        QFile::remove(DataFolder::applicationSupport() + "/Trash/info/" + info);

    // Nothing is left to move, yet the entry counts as undone because the file is already at its
    // old path. The record still has to lose its deleted mark.
    EXPECT_EQ(world.pipeline->undo(std::nullopt), 1);

    EXPECT_FALSE(world.recordOf(document).isDeleted);
    EXPECT_EQ(bytesOf(document.record.filePath), "document");
    EXPECT_FALSE(world.library->latestBatch());
}

TEST(DocumentPipelineUndo, aLibraryWriteThatFailsLeavesTheFileAndTheEntryAsTheyWere)
{
    const struct {
        const char *name;
        bool trashFirst;
    } cases[] = { { "a filing", false }, { "a trash", true } };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        PipelineWorld world;
        auto document = world.store("scan.pdf", Status::proposed, "Filed/a.pdf");
        if (test.trashFirst)
            world.pipeline->trash({ document.id() });
        else
            world.pipeline->fileProposed(std::nullopt, std::nullopt, false);
        const QString batch = *world.library->latestBatch();
        const FileMove move = journalled(world.library, batch);
        // The trigger aborts any update of file_moves, and marking an entry undone is such an
        // update. It is set up after the move was journalled, so that only the undo meets it.
        outsideConnection(world.library.path())->write([](Database &database) {
            database.execute("CREATE TRIGGER refuse BEFORE UPDATE ON file_moves BEGIN SELECT RAISE(ABORT, 'disk full'); END");
        });
        PostCounter posts;

        EXPECT_THROW(world.pipeline->undo(std::nullopt), DatabaseError);

        // The failed undo must leave the file where the move had put it, with nothing at the old
        // place; otherwise disk and journal would tell different stories.
        EXPECT_EQ(bytesOf(move.toPath), "document");
        EXPECT_FALSE(QFileInfo::exists(document.record.filePath));
        EXPECT_EQ(world.library->moves(batch), QList<FileMove>{ move });
        EXPECT_EQ(posts.count(), 0);
        EXPECT_TRUE(world.notes.pending().isEmpty());
        if (test.trashFirst) {
            // The trash needs its info file to know where the item came from, so it has to be
            // there after the failure too.
            EXPECT_EQ(trashInfosNaming(world.files).size(), 1);
        }
    }
}

TEST(DocumentPipelineUndo, takesBackARenameAsThePersonsOwnName)
{
    PipelineWorld world;
    auto document = world.store("IMG_2041.pdf", Status::filed, std::nullopt);
    // The rename is staged by hand: the same bytes under a new name, the old file removed, then
    // the record and its journal entry written together.
    const QString renamed = world.files.write("inbox/Acme invoice.pdf", "document");
    QFile::remove(document.record.filePath);
    Screenshot record = world.recordOf(document);
    record.filePath = renamed;
    record.organizedPath = renamed;
    FileMove rename{ std::nullopt, record.uuid, document.record.filePath, renamed, "rename-v10-X", at(2025, 4, 1), std::nullopt };
    world.library->writeDocument({ .record = &record, .move = &rename });

    EXPECT_EQ(world.pipeline->undo(std::nullopt), 1);

    const Screenshot back = world.recordOf(document);
    EXPECT_EQ(back.filePath, document.record.filePath);
    EXPECT_EQ(back.organizedPath, document.record.filePath);
    // The tag marks the name as the person's own, and it must be there once, not added twice.
    EXPECT_EQ(back.tags.count(Screenshot::userCorrectedTag), 1);
    // The document was stored without a proposal; the undo sets it to the old path. The status
    // stays filed, whereas undoing a filing goes back to proposed.
    EXPECT_EQ(world.factsOf(document).proposedPath, document.record.filePath);
    EXPECT_EQ(world.factsOf(document).status, Status::filed);
}

TEST(DocumentPipelineTrash, givesTheBatchOfATrashingSoJustThatOneCanBeUndone)
{
    PipelineWorld world;
    const auto first = world.store("first.pdf", Status::proposed, std::nullopt);
    const auto second = world.store("second.pdf", Status::proposed, std::nullopt);

    const DocumentPipeline::FilingResult firstTrash = world.pipeline->trashBatch({ first.id() });
    const DocumentPipeline::FilingResult secondTrash = world.pipeline->trashBatch({ second.id() });

    EXPECT_EQ(firstTrash.count, 1);
    EXPECT_TRUE(firstTrash.batch.startsWith("trash-"));
    EXPECT_NE(firstTrash.batch, secondTrash.batch);
    // The second trashing is the latest batch, so an undo without a name would have taken that
    // one. The name from trashBatch reaches past it.
    EXPECT_EQ(world.pipeline->undo(firstTrash.batch), 1);
    EXPECT_FALSE(world.recordOf(first).isDeleted);
    EXPECT_TRUE(world.recordOf(second).isDeleted);
}

// Folders filing made for a batch go again with its undo once they are empty; those the
// person made, and those that hold anything, stay.
TEST(DocumentPipelineUndo, takesAwayTheFoldersTheFilingMadeOnceTheyAreEmpty)
{
    struct Case
    {
        const char *what;
        QStringList proposed; // one document each, filed in one batch
        QStringList madeByThePerson; // folders there before the filing
        QStringList addedAfter; // files that come into the folders before the undo
        QStringList gone;
        QStringList kept;
    };
    // In the third case notes.txt keeps Filed/Home in place, and that in turn keeps Filed, while
    // the empty Letters below it goes.
    const Case cases[] = {
        {"every folder new", {"Filed/Invoices/2026/Acme.pdf"}, {}, {},
         {"Filed/Invoices/2026", "Filed/Invoices", "Filed"}, {}},
        {"the person's own folder stays, even empty", {"Filed/Invoices/2026/Acme.pdf"}, {"Filed/Invoices"}, {},
         {"Filed/Invoices/2026"}, {"Filed/Invoices"}},
        {"a folder that came to hold another file stays", {"Filed/Home/Letters/Bank.pdf"}, {},
         {"Filed/Home/notes.txt"}, {"Filed/Home/Letters"}, {"Filed/Home", "Filed"}},
        {"two documents in one new folder", {"Filed/Duplicates/one.pdf", "Filed/Duplicates/two.pdf"}, {}, {},
         {"Filed/Duplicates", "Filed"}, {}},
    };
    for (const Case &testCase : cases) {
        PipelineWorld world;
        for (const QString &folder : testCase.madeByThePerson)
            ASSERT_TRUE(QDir().mkpath(world.files.filePath(folder)));
        // Each document gets bytes of its own, such as "document 0" and "document 1", so that the
        // two in one batch do not share a hash.
        for (qsizetype index = 0; index < testCase.proposed.size(); ++index)
            world.store(QStringLiteral("scan%1.pdf").arg(index), Status::proposed, testCase.proposed[index],
                LibraryTestSupport::at(2025, 3, 1), QByteArray("document ") + QByteArray::number(index));
        ASSERT_EQ(world.pipeline->fileProposed(std::nullopt, std::nullopt, false).count, testCase.proposed.size())
            << testCase.what;
        for (const QString &added : testCase.addedAfter)
            world.files.write(added, "the person's");

        EXPECT_EQ(world.pipeline->undo(std::nullopt), testCase.proposed.size()) << testCase.what;

        for (const QString &folder : testCase.gone)
            EXPECT_FALSE(QFileInfo::exists(world.files.filePath(folder))) << testCase.what << ": " << folder.toStdString();
        for (const QString &folder : testCase.kept)
            EXPECT_TRUE(QFileInfo(world.files.filePath(folder)).isDir()) << testCase.what << ": " << folder.toStdString();
        // The inbox was there before the filing and gets every document back, so clearing away
        // empty folders must not touch it.
        EXPECT_TRUE(QFileInfo(world.files.filePath("inbox")).isDir()) << testCase.what;
        EXPECT_EQ(QDir(world.files.filePath("inbox")).entryList(QDir::Files).size(), testCase.proposed.size())
            << testCase.what;
    }
}
