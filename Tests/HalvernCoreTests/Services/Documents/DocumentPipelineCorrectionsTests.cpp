/*
 * Tests the three corrections a user can make to a stored document: relabel, leave and rename.
 * Each test stores a document in a fresh PipelineWorld, calls the correction with the record's
 * uuid, and reads record and facts back from the library. The structs returned by store keep the
 * state from before the call, so they serve as the expected value where nothing may change. A
 * correction touches two stored things, the record and its facts, and many checks are about the
 * two staying in step. PostCounter is created after the setup, so that only posts made by the
 * corrections can count.
 */
#include "HalvernCore/Services/Documents/DocumentPipeline.h"

#include "HalvernCore/Database/DatabaseError.h"
#include "DocumentPipelineWorld.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace LibraryTestSupport;
using Status = FileFacts::Status;

namespace {

// Adds the trigger through a second connection. A trigger belongs to the database's schema, so it
// also stops the library's own updates, and RAISE(ABORT) makes the statement fail with an error.
// Only UPDATE is refused, so the facts row has to exist before the save that should fail.
void refuseFactsSaves(const TestLibrary &library)
{
    outsideConnection(library.path())->write([](Database &database) {
        database.execute("CREATE TRIGGER refuse BEFORE UPDATE ON file_facts BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    });
}

} // namespace

TEST(DocumentPipelineCorrections, relabellingWorksOutTheFactsAndTheDestinationForTheChosenKind)
{
    PipelineWorld world;
    auto document = world.store("scan.pdf", Status::review, std::nullopt);
    Screenshot record = world.recordOf(document);
    record.ocrText = "ACME SUPPLIES\nReceipt\nTotal 12.50 EUR\n12 March 2025";
    world.library->update(record);
    FileFacts facts = world.factsOf(document);
    // Relabelling works the facts out afresh; the reminder's identifier has to be carried over, or
    // the document would lose its link to a reminder that already exists.
    facts.reminderID = "reminder-7";
    world.library->saveFacts(facts);
    PostCounter posts;

    world.pipeline->relabel(document.record.uuid, DocKind::receipt);

    const FileFacts relabelled = world.factsOf(document);
    EXPECT_EQ(relabelled.docKind, "receipt");
    // A kind chosen by the user counts as certain, so both facts and record get 1.0, not a
    // computed score.
    EXPECT_EQ(relabelled.confidence, 1.0);
    EXPECT_EQ(relabelled.status, Status::proposed);
    ASSERT_TRUE(relabelled.proposedPath);
    EXPECT_TRUE(relabelled.proposedPath->endsWith(".pdf"));
    // Relabelling only proposes a destination. The file has not moved, so the original path stays
    // as it was.
    EXPECT_EQ(relabelled.originalPath, document.facts.originalPath);
    EXPECT_EQ(relabelled.reminderID, "reminder-7");
    EXPECT_EQ(relabelled.fileKind, "pdf");
    const Screenshot changed = world.recordOf(document);
    EXPECT_EQ(changed.category, category(DocKind::receipt));
    EXPECT_EQ(changed.subcategory, "receipt");
    EXPECT_EQ(changed.confidence, 1.0);
    // The record's suggested name is the last component of the proposed path in the facts; a
    // change to one must reach the other.
    EXPECT_EQ(changed.suggestedName, QFileInfo(*relabelled.proposedPath).fileName());
    EXPECT_EQ(changed.tags.count(Screenshot::userCorrectedTag), 1);
    // Record and facts both change, yet the correction posts once.
    EXPECT_EQ(posts.count(), 1);
}

// A scanned PDF's stored text came from recognition: relabelled, a figure behind a misread mark
// is still no total, while the same text typed keeps it.
TEST(DocumentPipelineCorrections, relabellingReadsTheStoredTextAsItWasRead)
{
    using DocumentUnderstanding::TextSource;
    const struct {
        TextSource source;
        std::optional<double> amount;
    } cases[] = { { TextSource::recognised, std::nullopt }, { TextSource::typed, 6.5 } };
    // Both rounds store the same text and choose the same kind, so the differing amounts can only
    // come from textSource.
    for (const auto &testCase : cases) {
        SCOPED_TRACE(toRaw(testCase.source).toStdString());
        PipelineWorld world;
        auto document = world.store("scan.pdf", Status::review, std::nullopt);
        Screenshot record = world.recordOf(document);
        record.ocrText = "CORNER CAFE\nSales receipt 1024\nCoffee $4.50\nCake $6.50\nTotal 11.00\nPaid by card";
        world.library->update(record);
        FileFacts facts = world.factsOf(document);
        facts.textSource = testCase.source;
        world.library->saveFacts(facts);

        world.pipeline->relabel(document.record.uuid, DocKind::receipt);

        const FileFacts relabelled = world.factsOf(document);
        EXPECT_EQ(relabelled.amount, testCase.amount);
        // The source has to be saved back unchanged, or a second relabelling would read the same
        // text by the other rule.
        EXPECT_EQ(relabelled.textSource, testCase.source);
    }
}

TEST(DocumentPipelineCorrections, relabellingAsOtherLeavesTheDocumentWhereItIs)
{
    PipelineWorld world;
    // Starts with a proposal in place, to show that choosing "other" withdraws it. Leaving a
    // document, by contrast, keeps the proposed path and changes only the status.
    auto document = world.store("scan.pdf", Status::proposed, "Filed/a.pdf");

    world.pipeline->relabel(document.record.uuid, DocKind::other);

    EXPECT_EQ(world.factsOf(document).status, Status::left);
    EXPECT_FALSE(world.factsOf(document).proposedPath);
    EXPECT_EQ(world.recordOf(document).category, Screenshot::Category::unknown);
    EXPECT_FALSE(world.recordOf(document).suggestedName);
}

TEST(DocumentPipelineCorrections, aRecordWithoutTextIsRelabelledFromItsNameAlone)
{
    PipelineWorld world;
    // The test writes no ocrText, so the file name is all there is to read. Missing text must not
    // keep the chosen kind from being applied.
    auto document = world.store("Acme invoice 2025-03-12.pdf", Status::review, std::nullopt);

    world.pipeline->relabel(document.record.uuid, DocKind::invoice);

    EXPECT_EQ(world.factsOf(document).docKind, "invoice");
    EXPECT_EQ(world.factsOf(document).confidence, 1.0);
    EXPECT_EQ(world.recordOf(document).subcategory, "invoice");
}

TEST(DocumentPipelineCorrections, anInstallerRelabelledAsAReceiptKeepsItsOwnKindAndFolder)
{
    PipelineWorld world;
    auto document = world.store("Setup.dmg", Status::left, std::nullopt);
    // Both kinds are set by hand, since the test needs facts that already say "installer" before
    // the user chooses another kind.
    FileFacts facts = world.factsOf(document);
    facts.fileKind = "installer";
    facts.docKind = "installer";
    world.library->saveFacts(facts);

    world.pipeline->relabel(document.record.uuid, DocKind::receipt);

    // Record and facts may disagree here: the record takes the user's kind, while the facts keep
    // "installer". The destination follows the facts, hence the Installers folder.
    EXPECT_EQ(world.recordOf(document).category, category(DocKind::receipt));
    EXPECT_EQ(world.recordOf(document).subcategory, "receipt");
    EXPECT_EQ(world.factsOf(document).docKind, "installer");
    ASSERT_TRUE(world.factsOf(document).proposedPath);
    EXPECT_TRUE(world.factsOf(document).proposedPath->contains("/Installers/"));
}

TEST(DocumentPipelineCorrections, aFiledDocumentRelabelledIsProposedAgainAndFiledUnderANewBatch)
{
    PipelineWorld world;
    auto document = world.store("scan.pdf", Status::proposed, "Filed/Acme invoice.pdf");
    const QString firstBatch = world.pipeline->fileProposed(std::nullopt, std::nullopt, false).batch;
    const QString filed = world.recordOf(document).filePath;

    world.pipeline->relabel(document.record.uuid, DocKind::receipt);

    // The status goes back to proposed, but the file stays where the first filing put it. The
    // record must therefore still point there and stay organized until the next filing moves it.
    EXPECT_EQ(world.factsOf(document).status, Status::proposed);
    EXPECT_TRUE(QFileInfo::exists(filed));
    EXPECT_EQ(world.recordOf(document).filePath, filed);
    EXPECT_TRUE(world.recordOf(document).isOrganized);
    EXPECT_EQ(world.recordOf(document).organizedPath, filed);

    const auto again = world.pipeline->fileProposed(std::nullopt, std::nullopt, false);
    EXPECT_EQ(again.count, 1);
    // With no batch given, each filing gets a batch of its own, so the second move is not mixed
    // with the first.
    EXPECT_NE(again.batch, firstBatch);
    EXPECT_EQ(world.recordOf(document).filePath, *world.factsOf(document).proposedPath);
    EXPECT_FALSE(QFileInfo::exists(filed));
}

TEST(DocumentPipelineCorrections, leavingKeepsTheDocumentWhereItIsUnlessItIsFiled)
{
    PipelineWorld world;
    auto proposed = world.store("a.pdf", Status::proposed, "Filed/a.pdf");
    auto filed = world.store("b.pdf", Status::filed, std::nullopt);
    PostCounter posts;

    world.pipeline->leave(proposed.record.uuid);
    world.pipeline->leave(filed.record.uuid);

    EXPECT_EQ(world.factsOf(proposed).status, Status::left);
    EXPECT_EQ(world.factsOf(proposed).proposedPath, proposed.facts.proposedPath);
    EXPECT_TRUE(world.recordOf(proposed).tags.contains(Screenshot::userCorrectedTag));
    EXPECT_EQ(world.factsOf(filed), filed.facts);
    EXPECT_EQ(world.recordOf(filed), filed.record);
    // Two calls but one post: leaving a filed document changes neither record nor facts, and stays
    // silent.
    EXPECT_EQ(posts.count(), 1);
    EXPECT_TRUE(QFileInfo::exists(proposed.record.filePath));
}

TEST(DocumentPipelineCorrections, renamingKeepsTheFilesExtensionAndMakesTheNameSafe)
{
    // The file's own extension is recognised in any letter case, so "Bill.PDF" becomes "Bill.pdf",
    // while a foreign one stays part of the name and ".pdf" follows it. Slashes and colons become
    // hyphens, whitespace runs become one space, and the ends are trimmed. Leading dots go too:
    // "../../etc/passwd" turns into "..-..-etc-passwd" and then "-..-etc-passwd", so a typed name
    // cannot climb out of its folder.
    const struct {
        const char *typed;
        const char *expected;
    } cases[] = {
        { "Bill.PDF", "Bill.pdf" },
        { "notes.docx", "notes.docx.pdf" },
        { "Bill", "Bill.pdf" },
        { "a/b: c", "a-b- c.pdf" },
        { "  Acme\nbill \t", "Acme bill.pdf" },
        { "../../etc/passwd", "-..-etc-passwd.pdf" },
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.typed);
        PipelineWorld world;
        auto document = world.store("scan.pdf", Status::review, std::nullopt);

        world.pipeline->rename(document.record.uuid, test.typed);

        const FileFacts facts = world.factsOf(document);
        // There is no earlier proposal to take a folder from, so the new name is proposed in the
        // inbox. Renaming itself moves nothing.
        EXPECT_EQ(facts.proposedPath, world.files.filePath(QStringLiteral("inbox/") + test.expected));
        EXPECT_EQ(facts.status, Status::proposed);
        EXPECT_EQ(world.recordOf(document).suggestedName, test.expected);
        EXPECT_TRUE(QFileInfo::exists(document.record.filePath));
    }
}

TEST(DocumentPipelineCorrections, aLongTypedNameIsCutWholeToANameLinuxTakesAndFileAllFilesIt)
{
    // Each typed name is well over 255 bytes in UTF-8; the cut keeps whole characters
    // (a family emoji or an accented letter is never split) and leaves room for a copy number.
    const struct {
        const char *what;
        QString unit;
        // In UTF-8 the units take 3, 18 and 5 bytes, so the typed names come to 420, 360 and 300
        // bytes.
        int repeats;
    } cases[] = {
        { "CJK", QString::fromUtf8("\u66f8"), 140 },
        { "family emoji", QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467"), 20 },
        { "combining accents", QString::fromUtf8("e\u0301\u0323"), 60 },
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.what);
        PipelineWorld world;
        auto document = world.store("scan.pdf", Status::proposed, "Filed/Invoices/Acme invoice.pdf");
        const QString typed = test.unit.repeated(test.repeats);

        world.pipeline->rename(document.record.uuid, typed);

        const FileFacts facts = world.factsOf(document);
        ASSERT_TRUE(facts.proposedPath);
        const QString name = QFileInfo(*facts.proposedPath).fileName();
        // Three bytes are kept free for a copy number such as " 12". With ".pdf" taking four, the
        // stem has at most 248 bytes, which is at most 82 of the CJK characters (246 bytes).
        EXPECT_LE(name.toUtf8().size() + 3, 255) << name.toStdString();
        ASSERT_TRUE(name.endsWith(".pdf"));
        const QString stem = name.chopped(4);
        EXPECT_FALSE(stem.isEmpty());
        EXPECT_TRUE(typed.startsWith(stem));
        // QString sizes count UTF-16 units: 1, 8 and 3 for the three cases. A remainder means the
        // cut fell inside a character, which only the last two cases can show.
        EXPECT_EQ(stem.size() % test.unit.size(), 0) << "a character was split";
        EXPECT_EQ(world.recordOf(document).suggestedName, name);

        // Filing for real proves that the file system takes the shortened name.
        const auto filed = world.pipeline->fileProposed(std::nullopt, std::nullopt, false);
        EXPECT_EQ(filed.count, 1);
        EXPECT_EQ(world.factsOf(document).status, Status::filed);
        EXPECT_EQ(bytesOf(*facts.proposedPath), "document");
    }
}

TEST(DocumentPipelineCorrections, renamingGoesIntoTheProposedFolderAndFileAllNamesTheFileSo)
{
    PipelineWorld world;
    auto document = world.store("scan.pdf", Status::proposed, "Filed/Invoices/Acme invoice.pdf");

    world.pipeline->rename(document.record.uuid, "Acme March");
    world.pipeline->fileProposed(std::nullopt, std::nullopt, false);

    EXPECT_EQ(bytesOf(world.files.filePath("Filed/Invoices/Acme March.pdf")), "document");
}

TEST(DocumentPipelineCorrections, aNameWithNothingLeftOrAFiledDocumentChangesNothing)
{
    PipelineWorld world;
    auto review = world.store("scan.pdf", Status::review, std::nullopt);
    auto filed = world.store("filed.pdf", Status::filed, std::nullopt);
    PostCounter posts;

    // Spaces and dots are stripped from the ends, so each of these ends up empty. An empty name is
    // ignored, not replaced by a default.
    for (const QString &typed : { QStringLiteral("   "), QStringLiteral("..."), QStringLiteral(" . ") })
        world.pipeline->rename(review.record.uuid, typed);
    world.pipeline->rename(filed.record.uuid, "Acme");

    // Comparing the whole structs also shows that no correction mark was added to the tags.
    EXPECT_EQ(world.factsOf(review), review.facts);
    EXPECT_EQ(world.recordOf(review), review.record);
    EXPECT_EQ(world.factsOf(filed), filed.facts);
    EXPECT_EQ(posts.count(), 0);
}

TEST(DocumentPipelineCorrections, aSecondCorrectionAddsTheMarkOnce)
{
    PipelineWorld world;
    auto document = world.store("scan.pdf", Status::review, std::nullopt);

    world.pipeline->relabel(document.record.uuid, DocKind::invoice);
    world.pipeline->rename(document.record.uuid, "Acme");
    world.pipeline->leave(document.record.uuid);

    EXPECT_EQ(world.recordOf(document).tags.count(Screenshot::userCorrectedTag), 1);
}

TEST(DocumentPipelineCorrections, aDocumentWithoutRecordOrFactsIsLeftAlone)
{
    PipelineWorld world;
    Screenshot screenshot = makeRecord(world.files.write("shot.png", "png"));
    world.library->insert(screenshot);
    PostCounter posts;

    // Covers both gaps: the random uuid has neither record nor facts, the screenshot has a record
    // only.
    for (const QUuid &uuid : { QUuid::createUuid(), screenshot.uuid }) {
        world.pipeline->relabel(uuid, DocKind::bill);
        world.pipeline->leave(uuid);
        world.pipeline->rename(uuid, "Acme");
    }

    EXPECT_EQ(*world.library->screenshot(screenshot.uuid), screenshot);
    // A correction must not create the missing facts row as a side effect.
    EXPECT_FALSE(world.library->facts(screenshot.uuid));
    EXPECT_EQ(posts.count(), 0);
}

TEST(DocumentPipelineCorrections, aFailedFactsSaveKeepsTheStoredRecordAndPostsNothing)
{
    PipelineWorld world;
    auto document = world.store("scan.pdf", Status::review, std::nullopt);
    refuseFactsSaves(world.library);
    PostCounter posts;

    EXPECT_THROW(world.pipeline->rename(document.record.uuid, "Acme"), DatabaseError);

    // The record is saved before the facts, in a write of its own, so it keeps the new name when
    // the facts save fails. The post comes after both saves, so none is sent.
    EXPECT_EQ(world.recordOf(document).suggestedName, "Acme.pdf");
    EXPECT_EQ(world.factsOf(document).status, Status::review);
    EXPECT_EQ(posts.count(), 0);
}
