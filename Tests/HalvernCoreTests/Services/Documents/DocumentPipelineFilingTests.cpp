/*
 * Tests fileProposed, which moves proposed documents to their proposed paths and stores the
 * outcome. Its arguments are the identifiers to file (none given means every proposed document),
 * the batch to journal under (none given means a new one) and whether to post. After a call the
 * tests compare the disk, the record, the facts and the journal of moves, which have to tell the
 * same story. The notes of moves in flight must be empty again after success and failure alike.
 * Reminders are asked for from the event loop, so a test has to run processEvents to see them.
 */
#include "HalvernCore/Services/Documents/DocumentPipeline.h"

#include "CapturedLog.h"
#include "DocumentPipelineWorld.h"
#include "HalvernCore/Platform/FileTags.h"
#include "QtPrinters.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace LibraryTestSupport;
using Status = FileFacts::Status;

namespace {

// Makes the library's next write of the given kind to the table fail. The trigger is stored in the
// database, so it also acts on the library's own connection. Its name is fixed, so a library can
// take only one. Call it after storing documents if their setup writes to that table.
void injectFailureInto(const TestLibrary &library, const char *table, const char *operation = "INSERT")
{
    outsideConnection(library.path())->write([&](Database &database) {
        database.execute(QStringLiteral("CREATE TRIGGER refuse BEFORE %1 ON %2 BEGIN SELECT RAISE(ABORT, 'disk full'); END")
                             .arg(QLatin1StringView(operation), QLatin1StringView(table)));
    });
}

} // namespace

TEST(DocumentPipelineFiling, filesAProposedDocumentAndJournalsItsMove)
{
    PipelineWorld world;
    auto document = world.store("scan.pdf", Status::proposed, "Filed/Finance/Invoices/Acme invoice.pdf");
    const QString from = document.record.filePath;
    PostCounter posts;

    const auto result = world.pipeline->fileProposed(std::nullopt, std::nullopt, true);

    const QString filed = world.files.filePath("Filed/Finance/Invoices/Acme invoice.pdf");
    EXPECT_EQ(result.count, 1);
    EXPECT_TRUE(result.batch.startsWith("batch-"));
    // Six characters of "batch-" and 36 of an upper-case uuid with its hyphens and without braces.
    EXPECT_EQ(result.batch.size(), 42);
    EXPECT_EQ(result.batch.mid(6), result.batch.mid(6).toUpper());
    EXPECT_FALSE(QFileInfo::exists(from));
    EXPECT_EQ(bytesOf(filed), "document");
    const Screenshot record = world.recordOf(document);
    EXPECT_EQ(record.filePath, filed);
    EXPECT_EQ(record.fileName, "Acme invoice.pdf");
    EXPECT_EQ(record.organizedPath, filed);
    EXPECT_TRUE(record.isOrganized);
    EXPECT_TRUE(record.organizedAt);
    const QList<FileMove> moves = world.library->moves(result.batch);
    ASSERT_EQ(moves.size(), 1);
    EXPECT_EQ(moves.front().fromPath, from);
    EXPECT_EQ(moves.front().toPath, filed);
    EXPECT_EQ(world.factsOf(document).status, Status::filed);
    // The filed file itself carries the tag of its record's category, read here at the new path.
    EXPECT_EQ(FileTags::shared().read(filed), QStringList{ finderTag(Screenshot::Category::finance) });
    EXPECT_TRUE(world.notes.pending().isEmpty());
    EXPECT_EQ(posts.count(), 1);
}

TEST(DocumentPipelineFiling, asksForTheReminderAfterTheCallAndKeepsItsIdentifier)
{
    PipelineWorld world;
    auto document = world.store("bill.pdf", Status::proposed, "Filed/bill.pdf");
    FileFacts facts = world.factsOf(document);
    // Counted from now, so that the due date still lies ahead whenever the test runs.
    facts.dueDate = QDateTime::currentDateTimeUtc().addDays(5);
    world.library->saveFacts(facts);

    world.pipeline->fileProposed(std::nullopt, std::nullopt, false);

    // Nothing may be saved by the time the call returns; the request waits for the event loop.
    EXPECT_TRUE(world.reminders.saved.isEmpty());
    QCoreApplication::processEvents();
    ASSERT_EQ(world.reminders.saved.size(), 1);
    EXPECT_EQ(world.reminders.saved.front().url, QUrl::fromLocalFile(world.files.filePath("Filed/bill.pdf")));
    // The identifier reaches the facts in a later save, which must not undo the filed status.
    EXPECT_EQ(world.factsOf(document).reminderID, "reminder-1");
    EXPECT_EQ(world.factsOf(document).status, Status::filed);
}

TEST(DocumentPipelineFiling, filesOnlyTheNamedDocumentsByTheirUpperCaseIdentifiers)
{
    PipelineWorld world;
    auto first = world.store("a.pdf", Status::proposed, "Filed/a.pdf");
    auto second = world.store("b.pdf", Status::proposed, "Filed/b.pdf");
    PostCounter posts;

    // Identifiers are matched with their letter case, so the lower-case form names no document.
    EXPECT_EQ(world.pipeline->fileProposed(QSet<QString>{ first.id().toLower() }, std::nullopt, false).count, 0);
    // An empty set files nothing, unlike no set at all, which files everything proposed. It still
    // returns a new batch name.
    const auto none = world.pipeline->fileProposed(QSet<QString>{}, std::nullopt, true);
    EXPECT_EQ(none.count, 0);
    EXPECT_TRUE(none.batch.startsWith("batch-"));
    // The post depends on the flag alone: the empty call asked for one and got it, though it filed
    // nothing.
    EXPECT_EQ(posts.count(), 1);

    EXPECT_EQ(world.pipeline->fileProposed(QSet<QString>{ second.id() }, std::nullopt, false).count, 1);
    EXPECT_EQ(world.factsOf(first).status, Status::proposed);
    EXPECT_EQ(world.factsOf(second).status, Status::filed);
    EXPECT_EQ(posts.count(), 1);
}

TEST(DocumentPipelineFiling, passesOverMissingFilesDeletedRecordsAndDocumentsWithoutAProposal)
{
    PipelineWorld world;
    auto missing = world.store("gone.pdf", Status::proposed, "Filed/gone.pdf", at(2025, 3, 1), "x", false);
    auto trashed = world.store("trashed.pdf", Status::proposed, "Filed/trashed.pdf");
    Screenshot deleted = trashed.record;
    deleted.isDeleted = true;
    world.library->update(deleted);
    // The status says proposed but there is no path to file to, so the document is passed over.
    auto unproposed = world.store("left.pdf", Status::proposed, std::nullopt);
    CapturedLog log;

    EXPECT_EQ(world.pipeline->fileProposed(std::nullopt, std::nullopt, false).count, 0);

    // These cases are expected and leave no log line, unlike a move that was tried and failed.
    EXPECT_TRUE(log.matching("File All").isEmpty());
    EXPECT_EQ(world.factsOf(missing).status, Status::proposed);
    EXPECT_TRUE(QFileInfo::exists(trashed.record.filePath));
    EXPECT_TRUE(QFileInfo::exists(unproposed.record.filePath));
}

TEST(DocumentPipelineFiling, aTakenNameGetsTheNextNumberWhileTheFactsKeepTheProposal)
{
    PipelineWorld world;
    world.files.write("Filed/Acme bill.pdf", "someone else's");
    auto document = world.store("scan.pdf", Status::proposed, "Filed/Acme bill.pdf");

    const auto result = world.pipeline->fileProposed(std::nullopt, std::nullopt, false);

    // Numbering starts at 2, as the file that already holds the name counts as the first.
    const QString reached = world.files.filePath("Filed/Acme bill 2.pdf");
    EXPECT_EQ(bytesOf(world.files.filePath("Filed/Acme bill.pdf")), "someone else's");
    EXPECT_EQ(bytesOf(reached), "document");
    EXPECT_EQ(world.recordOf(document).filePath, reached);
    EXPECT_EQ(world.recordOf(document).fileName, "Acme bill 2.pdf");
    EXPECT_EQ(world.library->moves(result.batch).front().toPath, reached);
    // The facts keep the path that was wished for, so only the record and the journal tell where
    // the file really is.
    EXPECT_EQ(world.factsOf(document).proposedPath, world.files.filePath("Filed/Acme bill.pdf"));
}

TEST(DocumentPipelineFiling, aGivenBatchIsKeptAndTwoCallsFormOneBatch)
{
    PipelineWorld world;
    auto first = world.store("a.pdf", Status::proposed, "Filed/a.pdf");
    auto second = world.store("b.pdf", Status::proposed, "Filed/b.pdf");

    const auto one = world.pipeline->fileProposed(QSet<QString>{ first.id() }, QStringLiteral("batch-mine"), false);
    const auto two = world.pipeline->fileProposed(QSet<QString>{ second.id() }, QStringLiteral("batch-mine"), false);
    const auto empty = world.pipeline->fileProposed(QSet<QString>{}, QStringLiteral("batch-mine"), false);

    EXPECT_EQ(one, (DocumentPipeline::FilingResult{ "batch-mine", 1 }));
    EXPECT_EQ(two, (DocumentPipeline::FilingResult{ "batch-mine", 1 }));
    EXPECT_EQ(empty, (DocumentPipeline::FilingResult{ "batch-mine", 0 }));
    // The counts returned are per call, while the journal gathers both moves under the shared
    // name.
    EXPECT_EQ(world.library->moves("batch-mine").size(), 2);
}

TEST(DocumentPipelineFiling, looksAtTheNewestTwoThousandProposedDocumentsOnly)
{
    PipelineWorld world;
    auto oldest = world.store("oldest.pdf", Status::proposed, "Filed/oldest.pdf", at(2020, 1, 1));
    // Exactly enough newer documents to fill the limit. They get no files, since only their rows
    // matter.
    for (int index = 0; index < 2000; ++index)
        world.store(QStringLiteral("newer-%1.pdf").arg(index), Status::proposed, "Filed/x.pdf", at(2024, 1, 1), "x", false);

    // The limit is applied before the identifiers are, so even naming the oldest document does not
    // reach it.
    EXPECT_EQ(world.pipeline->fileProposed(QSet<QString>{ oldest.id() }, std::nullopt, false).count, 0);
    EXPECT_EQ(world.factsOf(oldest).status, Status::proposed);
    EXPECT_TRUE(QFileInfo::exists(oldest.record.filePath));
}

TEST(DocumentPipelineFiling, aFailedDocumentIsLoggedAndTheOthersAreFiled)
{
    PipelineWorld world;
    // A plain file stands where the destination's folder would have to be, so that folder cannot
    // be made.
    world.files.write("Filed/blocker", "a file where a folder should be");
    auto blocked = world.store("blocked.pdf", Status::proposed, "Filed/blocker/blocked.pdf");
    auto folder = world.store("folder.pdf", Status::proposed, "Filed/folder.pdf");
    // A folder takes the file's place: the path still exists, so the document is not passed over
    // as missing, but there is no file to move.
    QFile::remove(folder.record.filePath);
    QDir().mkpath(folder.record.filePath);
    auto fine = world.store("fine.pdf", Status::proposed, "Filed/fine.pdf");
    CapturedLog log;

    EXPECT_EQ(world.pipeline->fileProposed(std::nullopt, std::nullopt, false).count, 1);

    EXPECT_EQ(log.matching("File All skipped blocked.pdf: ").size(), 1);
    EXPECT_EQ(log.matching("File All skipped folder.pdf: ").size(), 1);
    EXPECT_EQ(bytesOf(blocked.record.filePath), "document");
    EXPECT_TRUE(QFileInfo(folder.record.filePath).isDir());
    EXPECT_FALSE(QFileInfo::exists(world.files.filePath("Filed/folder.pdf")));
    EXPECT_EQ(world.factsOf(blocked).status, Status::proposed);
    EXPECT_EQ(world.factsOf(fine).status, Status::filed);
    // A failed move must clear its note as well, or it would still look unfinished.
    EXPECT_TRUE(world.notes.pending().isEmpty());
}

TEST(DocumentPipelineFiling, aLibraryWriteThatFailsPutsTheFileBack)
{
    PipelineWorld world;
    auto document = world.store("scan.pdf", Status::proposed, "Filed/Acme invoice.pdf");
    // Breaks the journal entry only. The file has to return to the inbox, and record and facts
    // must keep their old values, so the library's part takes effect as a whole or not at all.
    injectFailureInto(world.library, "file_moves");
    CapturedLog log;

    EXPECT_EQ(world.pipeline->fileProposed(std::nullopt, std::nullopt, false).count, 0);

    EXPECT_EQ(bytesOf(document.record.filePath), "document");
    EXPECT_FALSE(QFileInfo::exists(world.files.filePath("Filed/Acme invoice.pdf")));
    EXPECT_EQ(world.recordOf(document).filePath, document.record.filePath);
    EXPECT_EQ(world.factsOf(document).status, Status::proposed);
    EXPECT_EQ(log.matching("File All skipped scan.pdf: ").size(), 1);
    EXPECT_TRUE(world.notes.pending().isEmpty());
    // Gives a wrongly queued reminder the chance to run before checking that none was asked for.
    QCoreApplication::processEvents();
    EXPECT_TRUE(world.reminders.untouched());
}
