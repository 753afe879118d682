/*
 * Checks how already filed documents are renamed, how those renames are undone or reverted, and
 * how a rename that changes only letter case is carried out. The fixture puts a real file below
 * Filed and stores its record, facts and journalled move; a test then runs the pipeline and
 * compares the disk with the library. The document a helper returns is a snapshot from before the
 * run, so its filePath is the old path, and tests ask recordOf or factsOf for the present state.
 */
#include "HalvernCore/Services/Documents/DocumentPipeline.h"

#include "CapturedLog.h"
#include "DocumentPipelineWorld.h"
#include "FakeFileSystemCalls.h"
#include "HalvernCore/Documents/DocumentUnderstanding.h"
#include "HalvernCore/Platform/FileOperationError.h"
#include "QtPrinters.h"

#include <QDir>

#include <unistd.h>

#include <gtest/gtest.h>

using namespace LibraryTestSupport;
using Status = FileFacts::Status;

namespace {

const QString invoiceText = QStringLiteral("INVOICE\nAcme Supplies\nInvoice number 4711\nTotal due 120.00 EUR");

// filed() and filedAt() build the state a finished filing leaves behind, and proposedFor() works
// out the expected name from the same rules the pipeline uses, so tests need not spell out a name
// that changes with the rules.
class DocumentPipelineRenames : public ::testing::Test
{
protected:
    // The root must be the folder filed() writes to, since only documents below the root are
    // renamed. proposedFor() relies on there being no date and no pattern.
    void SetUp() override
    {
        settings.documentsRootPath = world.files.filePath("Filed");
        settings.dateInName = false;
        settings.namePattern.clear();
    }

    // A filed document at Filed/<relative> with the text, journalled as filed there.
    PipelineWorld::Document filed(const QString &relative, const QString &text = invoiceText, DocKind kind = DocKind::invoice,
        const QByteArray &bytes = "document")
    {
        return filedAt(world.files.filePath("Filed/" + relative), text, kind, bytes);
    }

    // The same at an absolute path.
    PipelineWorld::Document filedAt(const QString &path, const QString &text = invoiceText, DocKind kind = DocKind::invoice,
        const QByteArray &bytes = "document")
    {
        auto document = world.store(QFileInfo(path).fileName(), Status::filed, std::nullopt, at(2025, 3, 1), bytes);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        file.close();
        QFile::remove(document.record.filePath);
        // A copy is changed and document.record is left as it was, because the move below still
        // needs the first path as its starting point.
        Screenshot record = document.record;
        record.filePath = path;
        record.fileName = QFileInfo(path).fileName();
        record.organizedPath = path;
        record.isOrganized = true;
        record.ocrText = text;
        FileFacts facts = document.facts;
        facts.docKind = toRaw(kind);
        facts.proposedPath = path;
        // Dated 2 March 2025 and not undone, so it is the document's latest standing move until a
        // test journals another. Tests that add later moves date them in April.
        FileMove move{ std::nullopt, record.uuid, document.record.filePath, path, "batch-earlier", at(2025, 3, 2), std::nullopt };
        world.library->writeDocument({ .record = &record, .move = &move, .facts = &facts });
        return { record, facts };
    }

    // What the current rules name the document.
    QString proposedFor(const PipelineWorld::Document &document) const
    {
        // The text is read afresh, but with the kind already stored in the facts. Both the text
        // and the proposal must be present, so call this only for a document the rules can name.
        const DocumentFacts facts = DocumentUnderstanding::understand(*document.record.ocrText, document.record.fileName,
            FileKind::pdf, QDateTime::currentDateTimeUtc(), document.facts.kind());
        // The last two arguments have to agree with the date and pattern settings in SetUp(), or
        // the expected name differs from the pipeline's.
        return *DocumentFiling::proposedName(facts, document.record.fileName, document.record.createdAt, false, QString());
    }

    AppSettings settings;
    PipelineWorld world;
};

// A folder that ignores letter case, as far as a rename sees it: the file has a second name in
// the other spelling (a link), and renaming the entry takes both spellings with it.
class CaseBlindFolder
{
public:
    CaseBlindFolder(const QString &path, const QString &otherSpelling)
    {
        // The file must already exist under path, since a hard link needs something to point to;
        // both spellings then lead to one file.
        EXPECT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(otherSpelling).constData()), 0);
        const QByteArray entry = QFile::encodeName(path);
        const QByteArray other = QFile::encodeName(otherSpelling);
        // The encoded names are captured by value because the script runs after the constructor's
        // locals are gone. The link goes when the entry itself is renamed, which frees the other
        // spelling for the second step; that step starts from the .renaming name and so matches
        // nothing here.
        m_calls.setScript([entry, other](FileSystemCalls::Call call, const char *from, const char *) {
            if (call == FileSystemCalls::Call::renameNoReplace && from && entry == from)
                ::unlink(other.constData());
            return 0;
        });
        FileSystemCalls::setShared(&m_calls);
    }
    // Puts the usual calls back before m_calls is destroyed, so the shared pointer is not left
    // pointing at a dead object.
    ~CaseBlindFolder() { FileSystemCalls::setShared(nullptr); }
    CaseBlindFolder(const CaseBlindFolder &) = delete;
    CaseBlindFolder &operator=(const CaseBlindFolder &) = delete;

private:
    FakeFileSystemCalls m_calls;
};

} // namespace

// Follows one rename from start to end: file, record, facts, journal and log. Undo then takes the
// file back and tags the record as corrected by the person, and the next run leaves such a record
// alone.
TEST_F(DocumentPipelineRenames, renamesACameraNamedInvoiceInItsFolderAndUndoTakesItBack)
{
    auto document = filed("Finance/Invoices/IMG_2041.pdf");
    const QString proposed = proposedFor(document);
    CapturedLog log;

    EXPECT_EQ(world.pipeline->renameFiledNow(settings), 1);

    const QString renamed = world.files.filePath("Filed/Finance/Invoices/" + proposed);
    EXPECT_EQ(bytesOf(renamed), "document");
    EXPECT_FALSE(QFileInfo::exists(document.record.filePath));
    EXPECT_EQ(world.recordOf(document).filePath, renamed);
    EXPECT_EQ(world.recordOf(document).organizedPath, renamed);
    EXPECT_EQ(world.factsOf(document).proposedPath, renamed);
    EXPECT_EQ(world.factsOf(document).status, Status::filed);
    const QString batch = *world.library->latestBatch();
    EXPECT_TRUE(batch.startsWith("rename-v10-"));
    // The prefix rename-v10- has 11 characters and a UUID without braces has 36, which makes 47.
    EXPECT_EQ(batch.size(), 47);
    EXPECT_EQ(world.library->moves(batch).front().toPath, renamed);
    EXPECT_EQ(log.matching("Renamed 1 filed files under rules v10").size(), 1);

    // With no batch given, the latest one is undone. That is the rename, so the file returns to
    // IMG_2041.pdf and the earlier filing stands.
    EXPECT_EQ(world.pipeline->undo(std::nullopt), 1);

    EXPECT_EQ(bytesOf(document.record.filePath), "document");
    EXPECT_TRUE(world.recordOf(document).tags.contains(Screenshot::userCorrectedTag));
    EXPECT_EQ(world.pipeline->renameFiledNow(settings), 0);
}

// A filed scan's name, made again, carries no total read behind a misread mark; typed, the same
// text names one.
TEST_F(DocumentPipelineRenames, aFiledScanIsNamedFromItsTextReadAsRecognised)
{
    using DocumentUnderstanding::TextSource;
    // The prices 4.50 and 6.50 add up to 11.00, but the total line has no dollar sign. Typed, the
    // text is expected to give 6.50, the last figure with a sign; recognised, that figure must
    // stay out of the name.
    const QString misread = "CORNER CAFE\nSales receipt 1024\nCoffee $4.50\nCake $6.50\nTotal 11.00\nPaid by card";
    const struct {
        const char *name;
        TextSource source;
        bool namesAnAmount;
    } cases[] = { { "IMG_2041.pdf", TextSource::recognised, false }, { "IMG_2042.pdf", TextSource::typed, true } };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        auto document = filed(QStringLiteral("Finance/Receipts/") + testCase.name, misread, DocKind::receipt);
        FileFacts facts = world.factsOf(document);
        facts.textSource = testCase.source;
        world.library->saveFacts(facts);

        // On the second pass the first receipt is still filed, so a count of 1 also shows that a
        // document already renamed is left as it is.
        EXPECT_EQ(world.pipeline->renameFiledNow(settings), 1);

        const QString renamed = world.recordOf(document).fileName;
        EXPECT_TRUE(renamed.startsWith("Corner Cafe")) << qPrintable(renamed);
        EXPECT_EQ(renamed.contains("6.50"), testCase.namesAnAmount) << qPrintable(renamed);
        EXPECT_EQ(world.factsOf(document).textSource, testCase.source);
    }
}

// A number at the end does not make a name a different one: where the rules propose X.pdf, both X
// 2.pdf and X 12.pdf already count as rightly named, with one digit or two.
TEST_F(DocumentPipelineRenames, keepsNamesThatDifferOnlyInTheirNumber)
{
    // Needed only to learn the name the rules give this text. Its record is removed again so that
    // the run does not count it.
    auto probe = filed("Finance/Invoices/IMG_1.pdf");
    const QString stem = QFileInfo(proposedFor(probe)).completeBaseName();
    world.library->remove(world.recordOf(probe));
    auto numbered = filed("Finance/Invoices/" + stem + " 2.pdf");
    auto twelve = filed("Finance/Invoices/" + stem + " 12.pdf", invoiceText, DocKind::invoice, "twelve");

    EXPECT_EQ(world.pipeline->renameFiledNow(settings), 0);

    EXPECT_TRUE(QFileInfo::exists(numbered.record.filePath));
    EXPECT_TRUE(QFileInfo::exists(twelve.record.filePath));
}

// Needs a folder that tells letter cases apart, so that the two spellings are separate names. The
// first call finds its target free; the second finds a different file there and must throw instead
// of replacing it.
TEST_F(DocumentPipelineRenames, aLetterCaseOnlyRenameEndsInExactlyTheOtherCaseAndReplacesNothing)
{
    const QString lower = world.files.write("Filed/acme invoice.pdf", "document");
    const QString upper = world.files.filePath("Filed/Acme Invoice.pdf");

    EXPECT_EQ(DocumentPipeline::renameCaseOnly(lower, upper), upper);

    EXPECT_EQ(QDir(world.files.filePath("Filed")).entryList(QDir::Files), QStringList{ "Acme Invoice.pdf" });
    EXPECT_EQ(bytesOf(upper), "document");

    world.files.write("Filed/acme invoice.pdf", "someone else's");
    EXPECT_THROW(DocumentPipeline::renameCaseOnly(upper, lower), FileOperationError);
    EXPECT_EQ(bytesOf(upper), "document");
    EXPECT_EQ(bytesOf(lower), "someone else's");
}

// The earlier rename exists only in the journal: the file is set up under its new name, and the
// revert takes it to a spelling that was not on disk before.
TEST_F(DocumentPipelineRenames, revertsALetterCaseOnlyRename)
{
    auto document = filed("Finance/Invoices/Acme Invoice.pdf");
    const QString before = world.files.filePath("Filed/Finance/Invoices/ACME INVOICE.pdf");
    FileMove rename{ std::nullopt, document.record.uuid, before, document.record.filePath, "rename-v9-A", at(2025, 4, 1), std::nullopt };
    world.library->recordMove(rename);

    EXPECT_EQ(world.pipeline->revertRenames("rename-v9-"), 1);

    EXPECT_EQ(QDir(world.files.filePath("Filed/Finance/Invoices")).entryList(QDir::Files), QStringList{ "ACME INVOICE.pdf" });
    EXPECT_EQ(world.recordOf(document).fileName, "ACME INVOICE.pdf");
}

TEST_F(DocumentPipelineRenames, leavesSyncedCorrectedAndMissingDocumentsAlone)
{
    // Stored without filed(), which would have put it below Filed. It gets the invoice text so
    // that a lack of text is not the reason it stays.
    auto synced = world.store("IMG_5.pdf", Status::filed, std::nullopt);
    Screenshot syncedRecord = world.recordOf(synced);
    syncedRecord.ocrText = invoiceText;
    world.library->update(syncedRecord);
    auto corrected = filed("Finance/Invoices/IMG_6.pdf");
    Screenshot record = world.recordOf(corrected);
    record.tags.append(Screenshot::userCorrectedTag);
    world.library->update(record);
    auto missing = filed("Finance/Invoices/IMG_7.pdf");
    QFile::remove(missing.record.filePath);

    EXPECT_EQ(world.pipeline->renameFiledNow(settings), 0);

    EXPECT_TRUE(QFileInfo::exists(synced.record.filePath));
    EXPECT_TRUE(QFileInfo::exists(corrected.record.filePath));
}

// A copy filed into Duplicates keeps its download name, however plain: named as its original
// is, it would pass for that original.
TEST_F(DocumentPipelineRenames, leavesTheNameOfACopyAlone)
{
    auto copy = filed("Duplicates/IMG_2041 (1).pdf");
    Screenshot record = world.recordOf(copy);
    record.tags.append(Screenshot::duplicateTag);
    world.library->update(record);
    auto plain = filed("Finance/Invoices/IMG_2042.pdf");

    EXPECT_EQ(world.pipeline->renameFiledNow(settings), 1);

    EXPECT_EQ(world.recordOf(copy).fileName, "IMG_2041 (1).pdf");
    EXPECT_TRUE(QFileInfo::exists(copy.record.filePath));
    EXPECT_NE(world.recordOf(plain).fileName, "IMG_2042.pdf");
}

// Where the person put a document by hand is theirs; a move that was undone does not count.
TEST_F(DocumentPipelineRenames, leavesADocumentMovedByHandSinceItsLatestStandingMove)
{
    auto byHand = filed("Finance/Invoices/IMG_8.pdf");
    const QString keptByHand = world.files.filePath("Filed/Finance/Kept/IMG_8.pdf");
    QDir().mkpath(QFileInfo(keptByHand).absolutePath());
    ASSERT_TRUE(QFile::rename(byHand.record.filePath, keptByHand));
    // The record now has the new path, while the filing move still ends in Finance/Invoices. That
    // difference is the sign of a move by hand.
    ASSERT_TRUE(world.library->relocateFile(byHand.record.uuid, keptByHand));

    auto undoneLater = filed("Finance/Invoices/IMG_9.pdf");
    // The last field is the date of undoing. If this move counted, the file would belong in
    // Elsewhere and look moved by hand; as it was undone, the March filing stands, and its target
    // is where the file lies.
    FileMove undone{ std::nullopt, undoneLater.record.uuid, undoneLater.record.filePath,
        world.files.filePath("Filed/Elsewhere/IMG_9.pdf"), "batch-later", at(2025, 4, 1), at(2025, 4, 2) };
    world.library->recordMove(undone);

    EXPECT_EQ(world.pipeline->renameFiledNow(settings), 1);

    EXPECT_TRUE(QFileInfo::exists(keptByHand));
    EXPECT_EQ(world.recordOf(byHand).filePath, keptByHand);
    EXPECT_NE(world.recordOf(undoneLater).fileName, "IMG_9.pdf") << "renamed: its filing is its latest standing move";
}

TEST_F(DocumentPipelineRenames, aTakenProposedNameGetsTheNextNumber)
{
    auto document = filed("Finance/Invoices/IMG_2041.pdf");
    const QString proposed = proposedFor(document);
    // This file has no record in the library, so the clash has to be found in the folder itself.
    world.files.write("Filed/Finance/Invoices/" + proposed, "someone else's");

    EXPECT_EQ(world.pipeline->renameFiledNow(settings), 1);

    EXPECT_EQ(QFileInfo(world.recordOf(document).filePath).completeBaseName(), QFileInfo(proposed).completeBaseName() + " 2");
    EXPECT_EQ(bytesOf(world.files.filePath("Filed/Finance/Invoices/" + proposed)), "someone else's");
}

// The chain must be taken back newest first, Third to Second and then Second to First. The other
// order could not work, as nothing lies at Second until the later rename has been reverted.
TEST_F(DocumentPipelineRenames, revertsOnlyTheStandingRenamesOfTheGivenRules)
{
    auto document = filed("Finance/Invoices/Third.pdf");
    // A chain of two renames under v9, then one under v10.
    const QString first = world.files.filePath("Filed/Finance/Invoices/First.pdf");
    const QString second = world.files.filePath("Filed/Finance/Invoices/Second.pdf");
    const QString third = document.record.filePath;
    FileMove one{ std::nullopt, document.record.uuid, first, second, "rename-v9-A", at(2025, 4, 1), std::nullopt };
    FileMove two{ std::nullopt, document.record.uuid, second, third, "rename-v9-B", at(2025, 4, 2), std::nullopt };
    world.library->recordMove(one);
    world.library->recordMove(two);
    auto other = filed("Finance/Invoices/Other.pdf", invoiceText, DocKind::invoice, "other");
    FileMove current{ std::nullopt, other.record.uuid, world.files.filePath("Filed/Finance/Invoices/Before.pdf"),
        other.record.filePath, "rename-v10-C", at(2025, 4, 3), std::nullopt };
    world.library->recordMove(current);

    // Counts moves and not documents: two for the one document. The dash at the end of the prefix
    // keeps v9 from also matching a version such as v90.
    EXPECT_EQ(world.pipeline->revertRenames("rename-v9-"), 2);

    EXPECT_EQ(bytesOf(first), "document");
    EXPECT_EQ(world.recordOf(document).filePath, first);
    EXPECT_EQ(world.factsOf(document).proposedPath, first);
    EXPECT_TRUE(world.library->moves("rename-v9-A").isEmpty());
    EXPECT_TRUE(world.library->moves("rename-v9-B").isEmpty());
    EXPECT_EQ(world.library->moves("rename-v10-C").size(), 1);
    EXPECT_EQ(bytesOf(other.record.filePath), "other");
}

TEST_F(DocumentPipelineRenames, aRunThatRenamesNothingLogsNothing)
{
    filed("Finance/Invoices/Acme quarterly report.pdf");
    CapturedLog log;

    EXPECT_EQ(world.pipeline->renameFiledNow(settings), 0);

    EXPECT_TRUE(log.lines().isEmpty());
}

TEST_F(DocumentPipelineRenames, anIdentityPaperWithAGenericTitleTakesItsHoldersNameAndASpecificTitleStands)
{
    const QString passport = QStringLiteral("REPUBLIC OF UTOPIA\nPASSPORT\nNationality: Utopian\nPlace of birth: Harbour\n"
                                            "ANNA MARIA LINDQVIST");
    auto generic = filed("Identity/Government ID card.pdf", passport, DocKind::identity, "generic");
    auto specific = filed("Identity/Anna travel papers.pdf", passport, DocKind::identity, "specific");
    const QString proposed = proposedFor(generic);
    // If the rules proposed the generic title itself, there would be nothing to rename and the
    // checks below would prove little.
    ASSERT_NE(QFileInfo(proposed).completeBaseName().toLower(), "government id card");

    EXPECT_EQ(world.pipeline->renameFiledNow(settings), 1);

    EXPECT_EQ(world.recordOf(generic).filePath, world.files.filePath("Filed/Identity/" + proposed));
    EXPECT_EQ(bytesOf(world.recordOf(generic).filePath), "generic");
    EXPECT_EQ(world.recordOf(specific).filePath, specific.record.filePath);
    EXPECT_EQ(bytesOf(specific.record.filePath), "specific");
}

// Each case sets its own root and synced folder, then compares the count, the disk and the record.
// A parent folder that is merely called Filed is not enough, and a synced folder is left alone
// even inside the root.
TEST_F(DocumentPipelineRenames, onlyDocumentsBelowTheDocumentsRootAreRenamedNeverThoseOfASyncedFolder)
{
    // An empty or unusable root falls back to ~/Documents/Filed, as filing does.
    const QString fallback = QDir::homePath() + "/Documents/Filed";
    const struct {
        const char *what;
        QString root;
        QString synced;
        QString path;
        bool renamed;
    } cases[] = {
        { "empty root, synced Filed folder", "", world.files.filePath("Sync"), world.files.filePath("Sync/Filed/Finance/IMG_1.pdf"), false },
        { "root of /, synced Filed folder", "/", world.files.filePath("Sync"), world.files.filePath("Sync/Filed/Finance/IMG_1.pdf"), false },
        { "empty root, outside everything", "", world.files.filePath("Sync"), world.files.filePath("Elsewhere/IMG_1.pdf"), false },
        { "empty root, below the fallback", "", world.files.filePath("Sync"), fallback + "/Finance/IMG_1.pdf", true },
        { "synced folder inside the root", world.files.filePath("Filed"), world.files.filePath("Filed/Dropbox"),
          world.files.filePath("Filed/Dropbox/Filed/Finance/IMG_1.pdf"), false },
        { "tilde root", "~/Documents/Filed", world.files.filePath("Sync"), fallback + "/Finance/IMG_1.pdf", true },
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.what);
        settings.documentsRootPath = test.root;
        settings.syncedFolders = { test.synced };
        auto document = filedAt(test.path);

        EXPECT_EQ(world.pipeline->renameFiledNow(settings), test.renamed ? 1 : 0);

        EXPECT_EQ(QFileInfo::exists(test.path), !test.renamed);
        EXPECT_EQ(world.recordOf(document).filePath == test.path, !test.renamed);
        // Two cases use the same path below the fallback, and a record left over could be counted
        // in the next run, so both go after each case.
        world.library->remove(world.recordOf(document));
        QDir(fallback).removeRecursively();
    }
}

TEST_F(DocumentPipelineRenames, aLetterCaseRoundaboutThatCannotFinishPutsTheFileBack)
{
    // A second link under the other case is what a case-blind file system shows: both names
    // are one file, so the rename goes round through ".renaming". Here the second step finds
    // the other name still taken and the file must come back under its own name.
    const QString lower = world.files.write("Filed/acme invoice.pdf", "document");
    const QString upper = world.files.filePath("Filed/Acme Invoice.pdf");
    // Unlike in CaseBlindFolder, nothing takes this link away when the file is renamed, which is
    // what makes the second step fail.
    ASSERT_EQ(::link(QFile::encodeName(lower).constData(), QFile::encodeName(upper).constData()), 0);

    // The file goes from acme invoice.pdf to acme invoice.pdf.renaming, cannot go on to Acme
    // Invoice.pdf because the link holds that name, and is put back under its first name before
    // the error reaches the caller.
    EXPECT_THROW(DocumentPipeline::renameCaseOnly(lower, upper), FileOperationError);

    EXPECT_EQ(bytesOf(lower), "document");
    EXPECT_EQ(bytesOf(upper), "document");
    EXPECT_FALSE(QFileInfo::exists(lower + ".renaming"));
}

TEST_F(DocumentPipelineRenames, onACaseBlindFolderALetterCaseRenameGoesRoundThroughItsRenamingName)
{
    // Directly, and as the revert of a rename that changed only the letter case.
    const QString lower = world.files.write("Filed/acme invoice.pdf", "document");
    const QString upper = world.files.filePath("Filed/Acme Invoice.pdf");
    {
        CaseBlindFolder caseBlind(lower, upper);
        EXPECT_EQ(DocumentPipeline::renameCaseOnly(lower, upper), upper);
    }
    EXPECT_EQ(QDir(world.files.filePath("Filed")).entryList(QDir::Files | QDir::Hidden), QStringList{ "Acme Invoice.pdf" });
    EXPECT_EQ(bytesOf(upper), "document");
    QFile::remove(upper);

    auto document = filed("Finance/Invoices/Acme Invoice.pdf");
    const QString before = world.files.filePath("Filed/Finance/Invoices/ACME INVOICE.pdf");
    FileMove rename{ std::nullopt, document.record.uuid, before, document.record.filePath, "rename-v9-A", at(2025, 4, 1), std::nullopt };
    world.library->recordMove(rename);
    {
        // The first path is the spelling now on disk, the second the one the revert aims at. The
        // link can be made only once filed() has written the file.
        CaseBlindFolder caseBlind(document.record.filePath, before);
        EXPECT_EQ(world.pipeline->revertRenames("rename-v9-"), 1);
    }
    EXPECT_EQ(QDir(world.files.filePath("Filed/Finance/Invoices")).entryList(QDir::Files | QDir::Hidden),
        QStringList{ "ACME INVOICE.pdf" });
    EXPECT_EQ(bytesOf(before), "document");
    EXPECT_EQ(world.recordOf(document).filePath, before);
    EXPECT_EQ(world.recordOf(document).fileName, "ACME INVOICE.pdf");
    EXPECT_TRUE(world.library->moves("rename-v9-A").isEmpty());
    EXPECT_TRUE(world.notes.pending().isEmpty());
}
