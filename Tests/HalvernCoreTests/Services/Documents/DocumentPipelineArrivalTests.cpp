/*
 * Follows a document from its arrival in the inbox to its place in the library: read, understood,
 * checked for copies, stored, and then moved into the filing root or only proposed for it. Some
 * tests hand ready-made facts to finish(), others send a real file through process() or recognised
 * text through processImage(). Each then compares the library's record and facts with the files on
 * disk. Failures are staged with fake file calls that refuse a rename or a folder, and with
 * database triggers that refuse a write. The gate, the file calls and the language model are
 * shared by the process, so a test that replaces one puts it back.
 */
#include "HalvernCore/Services/Documents/DocumentPipeline.h"

#include "CapturedLog.h"
#include "HalvernCore/Database/DatabaseError.h"
#include "DocumentPipelineWorld.h"
#include "../../Documents/DocumentFixtures.h"
#include "HalvernCore/Documents/DocumentTitles.h"
#include "FakeFileSystemCalls.h"
#include "FakeLanguageModel.h"
#include "HalvernCore/Models/SettingsStorage.h"
#include "HalvernCore/Platform/FileTags.h"
#include "HalvernCore/Support/Background.h"
#include "QtPrinters.h"

#include <QDir>
#include <QScopeGuard>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

using namespace LibraryTestSupport;
using Status = FileFacts::Status;
using ProcessingResult = ProcessingPipeline::ProcessingResult;

namespace {

// The tests that go through process() need this to be recognised as an invoice by its own words.
// Those that call finish() supply the facts themselves.
const QString invoiceText = QStringLiteral("INVOICE\nAcme Supplies\nInvoice number 4711\nTotal due 120.00 EUR");

// Each test files into a root of its own, with automatic filing on.
// A try still clears its note of the move after its record says filed, through the fake file
// calls that go with the test: the pipeline (whose own pool runs the disk's retries) and the
// work pool end what they do before the fake does.
void endWorkOnTheFakeCalls(PipelineWorld &world)
{
    // The pipeline goes first, so it can hand no more work to the shared pool while that is being
    // waited for. world.pipeline is null afterwards, so this must be a test's last use of it.
    world.pipeline.reset();
    workPool()->waitForDone();
}

class DocumentPipelineArrival : public ::testing::Test
{
protected:
    QString root() const { return world.files.filePath("Filed"); }

    // A new record for a file that has just arrived in the inbox.
    Screenshot arrival(const QString &name, const QByteArray &bytes = "document")
    {
        // The file is written first, since the record takes its hash from the bytes on disk. The
        // record is not put into the library here; that is left to the code under test.
        const QString path = world.files.write("inbox/" + name, bytes);
        Screenshot record = ProcessingPipeline::createScreenshotRecord(path, DocumentPipeline::sha256(path), std::nullopt, std::nullopt);
        record.mimeType = "application/pdf";
        return record;
    }

    // The sender and the date are fixed, so two documents of the same kind want the same
    // destination. The tests about taken names rely on this.
    static DocumentFacts factsOf(DocKind kind, double confidence, std::optional<QString> sender = QStringLiteral("Acme"))
    {
        DocumentFacts facts;
        facts.kind = kind;
        facts.confidence = confidence;
        facts.sender = std::move(sender);
        facts.docDate = QDateTime(QDate(2025, 3, 12), QTime(12, 0), Qt::UTC);
        return facts;
    }

    // Enters the pipeline after reading and the search for copies: text, facts and the original of
    // a copy are handed in. It returns once the task has ended.
    ProcessingResult finish(const Screenshot &record, const DocumentFacts &facts, const QString &text = invoiceText,
        FileKind kind = FileKind::pdf, std::optional<Screenshot> duplicateOf = std::nullopt)
    {
        return runTask(world.pipeline->finish(record, text, facts, kind, std::move(duplicateOf)));
    }

    // Stands the pipeline's clock this long after the file reached its folder.
    void secondsAfterArrival(const Screenshot &record, double seconds)
    {
        // Freshness is measured from the file's own change time and not from the wall clock, so a
        // slow run cannot move a case across the limit. The clock then stands still: 179 seconds
        // become 179000 ms after arrival at each call.
        const QDateTime arrived = QFileInfo(record.filePath).metadataChangeTime().toUTC();
        world.pipeline->setClock([arrived, seconds] { return arrived.addMSecs(qint64(seconds * 1000)); });
    }

    // Declared before the filing root, whose path is taken from this world's folder.
    PipelineWorld world;
    ScopedFilingRoot filingRoot{ world.files.filePath("Filed") };
};

} // namespace

TEST_F(DocumentPipelineArrival, filesAConfidentFreshDocumentAtOnce)
{
    Screenshot record = arrival("scan.pdf");
    secondsAfterArrival(record, 10);
    // Made before the document is finished, so that it sees each post on the way. Storing and
    // moving together must give just one.
    PostCounter posts;

    // 0.7 is the lowest confidence that still files a document at once.
    const ProcessingResult result = finish(record, factsOf(DocKind::invoice, 0.7));

    ASSERT_TRUE(result.screenshot);
    const Screenshot stored = *world.library->screenshot(record.uuid);
    // The result must be the record as it stands after the move, with the new path and id, and not
    // the one that was passed in.
    EXPECT_EQ(*result.screenshot, stored);
    EXPECT_TRUE(stored.id);
    EXPECT_TRUE(stored.filePath.startsWith(root() + "/"));
    EXPECT_TRUE(stored.isOrganized);
    EXPECT_EQ(stored.category, category(DocKind::invoice));
    EXPECT_EQ(bytesOf(stored.filePath), "document");
    EXPECT_FALSE(QFileInfo::exists(record.filePath));
    const FileFacts facts = *world.library->facts(record.uuid);
    EXPECT_EQ(facts.status, Status::filed);
    // The inbox path is kept in the facts, since the record itself now points at the new place.
    EXPECT_EQ(facts.originalPath, record.filePath);
    const auto batch = world.library->latestBatch();
    ASSERT_TRUE(batch);
    // The move is recorded under a batch whose name starts with "auto-", and its target has to
    // match the path in the record.
    EXPECT_TRUE(batch->startsWith("auto-"));
    EXPECT_EQ(world.library->moves(*batch).front().toPath, stored.filePath);
    EXPECT_EQ(FileTags::shared().read(stored.filePath), QStringList{ finderTag(category(DocKind::invoice)) });
    // A note of the move is kept while it is under way. None may be left once the record says
    // filed.
    EXPECT_TRUE(world.notes.pending().isEmpty());
    EXPECT_TRUE(result.success);
    EXPECT_FALSE(result.isDuplicate);
    EXPECT_EQ(posts.count(), 1);
}

TEST_F(DocumentPipelineArrival, arrivalsFinishingAtOnceForOneNameEachTakeAFreeOne)
{
    QList<Screenshot> records;
    // The contents differ but the facts below are the same, so all eight want one name. The number
    // in the bytes shows later which file ended up where.
    for (int index = 0; index < 8; ++index)
        records.append(arrival(QStringLiteral("scan-%1.pdf").arg(index), QByteArray("document ") + QByteArray::number(index)));
    secondsAfterArrival(records.first(), 10);

    // All are under way before the first is awaited, so their filings overlap on the pool.
    std::vector<QCoro::Task<ProcessingResult>> finishing;
    for (const Screenshot &record : records)
        finishing.push_back(world.pipeline->finish(record, invoiceText, factsOf(DocKind::invoice, 0.9), FileKind::pdf, std::nullopt));
    for (QCoro::Task<ProcessingResult> &task : finishing)
        EXPECT_TRUE(runTask(std::move(task)).success);

    QSet<QString> places;
    for (int index = 0; index < records.size(); ++index) {
        SCOPED_TRACE(index);
        const Screenshot stored = *world.library->screenshot(records[index].uuid);
        EXPECT_TRUE(stored.isOrganized);
        EXPECT_EQ(world.library->facts(stored.uuid)->status, Status::filed);
        EXPECT_EQ(bytesOf(stored.filePath), QByteArray("document ") + QByteArray::number(index));
        places.insert(stored.filePath);
    }
    // Eight different paths, each holding its own bytes, mean that no filing overwrote another or
    // was given the same name.
    EXPECT_EQ(places.size(), records.size());
    EXPECT_TRUE(world.notes.pending().isEmpty());
}

TEST_F(DocumentPipelineArrival, aClosedFilingGateLeavesAFreshDocumentProposedWhereItLanded)
{
    bool mayFile = false;
    DocumentPipeline::setFilingOnArrivalGate([&mayFile] { return mayFile; });
    // The gate refers to a local variable, so it has to be taken down before that variable goes.
    // The guard is declared after it and therefore runs first.
    const auto openAgain = qScopeGuard([] { DocumentPipeline::setFilingOnArrivalGate({}); });
    Screenshot held = arrival("held.pdf");
    secondsAfterArrival(held, 10);

    finish(held, factsOf(DocKind::invoice, 0.9));

    const FileFacts heldFacts = *world.library->facts(held.uuid);
    EXPECT_EQ(heldFacts.status, Status::proposed);
    // The destination is still worked out and stored, so the proposal can be acted on later
    // although the file has not moved.
    ASSERT_TRUE(heldFacts.proposedPath);
    EXPECT_TRUE(heldFacts.proposedPath->startsWith(root() + "/"));
    EXPECT_TRUE(QFileInfo::exists(held.filePath));
    EXPECT_EQ(world.library->screenshot(held.uuid)->filePath, held.filePath);
    EXPECT_FALSE(world.library->latestBatch());

    // The gate is asked again for each arrival, so changing the variable is enough to let the next
    // document through.
    mayFile = true;
    Screenshot filed = arrival("filed.pdf", "other bytes");
    secondsAfterArrival(filed, 10);
    finish(filed, factsOf(DocKind::invoice, 0.9));
    EXPECT_EQ(world.library->facts(filed.uuid)->status, Status::filed);
    EXPECT_FALSE(QFileInfo::exists(filed.filePath));
}

TEST_F(DocumentPipelineArrival, asksForTheReminderOfADocumentFiledAtOnce)
{
    Screenshot record = arrival("bill.pdf");
    secondsAfterArrival(record, 10);
    DocumentFacts facts = factsOf(DocKind::bill, 0.9);
    // Lies ahead of today, so there is still something to be reminded of.
    facts.dueDate = QDateTime::currentDateTimeUtc().addDays(10);

    finish(record, facts);

    ASSERT_EQ(world.reminders.saved.size(), 1);
    EXPECT_EQ(world.library->facts(record.uuid)->reminderID, "reminder-1");
    // The reminder links to the filed document and not to its inbox path, so it can only be made
    // once the final path is known.
    EXPECT_EQ(world.reminders.saved.front().url, QUrl::fromLocalFile(world.library->screenshot(record.uuid)->filePath));
}

TEST_F(DocumentPipelineArrival, fileAtOnceOnlyWhatIsConfidentFreshAndNoInstaller)
{
    // Both limits are tested on either side: 0.7 files and 0.69 does not, 179 seconds files and
    // 180 does not. Not-a-number has its own case because it compares false with everything, so a
    // test for "below 0.7" alone would let it pass. An installer is only proposed, even at full
    // confidence.
    const struct {
        const char *name;
        DocKind kind;
        double confidence;
        double secondsAfter;
        bool filed;
    } cases[] = {
        { "confident, 10 s", DocKind::invoice, 0.7, 10, true },
        { "unsure, 10 s", DocKind::invoice, 0.69, 10, false },
        { "not a number", DocKind::invoice, std::nan(""), 10, false },
        { "confident, 179 s", DocKind::invoice, 0.9, 179, true },
        { "confident, 180 s", DocKind::invoice, 0.9, 180, false },
        { "installer", DocKind::installer, 1.0, 10, false },
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        Screenshot record = arrival(QStringLiteral("%1.pdf").arg(test.name));
        secondsAfterArrival(record, test.secondsAfter);

        finish(record, factsOf(test.kind, test.confidence), invoiceText, test.kind == DocKind::installer ? FileKind::installer : FileKind::pdf);

        const FileFacts facts = *world.library->facts(record.uuid);
        EXPECT_EQ(facts.status, test.filed ? Status::filed : Status::proposed);
        EXPECT_EQ(QFileInfo::exists(record.filePath), !test.filed);
        if (!test.filed) {
            EXPECT_TRUE(facts.proposedPath);
            // The suggested name is the last part of the proposed path, so the two cannot
            // disagree.
            EXPECT_EQ(world.library->screenshot(record.uuid)->suggestedName, QFileInfo(*facts.proposedPath).fileName());
        }
        // Below the limit the category stays unknown, although the facts keep the kind.
        // Not-a-number needs its own test here too, since it is not less than 0.7.
        if (test.confidence < 0.7 || std::isnan(test.confidence)) {
            EXPECT_EQ(world.library->screenshot(record.uuid)->category, Screenshot::Category::unknown);
        }
    }
}

TEST_F(DocumentPipelineArrival, aTakenDestinationGetsTheNextNumberWhileTheFactsKeepTheDestination)
{
    Screenshot first = arrival("first.pdf", "first");
    secondsAfterArrival(first, 10);
    finish(first, factsOf(DocKind::invoice, 0.9));
    // Nothing was in the way of the first document, so its proposed path is also where it lies.
    const QString taken = *world.library->facts(first.uuid)->proposedPath;
    Screenshot second = arrival("second.pdf", "second");
    secondsAfterArrival(second, 10);

    finish(second, factsOf(DocKind::invoice, 0.9));

    const QString reached = world.library->screenshot(second.uuid)->filePath;
    // The facts keep the name that was wanted and the record holds the one that was reached, which
    // has " 2" added before the suffix.
    EXPECT_EQ(world.library->facts(second.uuid)->proposedPath, taken);
    EXPECT_EQ(QFileInfo(reached).completeBaseName(), QFileInfo(taken).completeBaseName() + " 2");
    EXPECT_EQ(bytesOf(taken), "first");
    EXPECT_EQ(bytesOf(reached), "second");
}

TEST_F(DocumentPipelineArrival, aCopyOfAStoredItemGoesToDuplicates)
{
    Screenshot original = arrival("original.pdf", "same bytes");
    world.library->insert(original);
    Screenshot copy = arrival("copy.pdf", "same bytes");
    secondsAfterArrival(copy, 10);

    // Neither the empty text nor the confidence of 0.2 would file a document. An exact copy goes
    // to Duplicates all the same, under its own file name and with no category.
    const ProcessingResult result
        = runTask(world.pipeline->finish(copy, QString(), factsOf(DocKind::other, 0.2, std::nullopt), FileKind::pdf, original));

    const Screenshot stored = *world.library->screenshot(copy.uuid);
    EXPECT_EQ(stored.filePath, root() + "/Duplicates/copy.pdf");
    EXPECT_EQ(stored.category, Screenshot::Category::unknown);
    EXPECT_EQ(stored.tags, (QStringList{ "other", "duplicate" }));
    EXPECT_EQ(stored.suggestedName, "copy.pdf");
    EXPECT_TRUE(result.isDuplicate);
    EXPECT_EQ(result.duplicateType, ProcessingPipeline::DuplicateType::exact);
    EXPECT_EQ(world.library->facts(copy.uuid)->status, Status::filed);
}

TEST_F(DocumentPipelineArrival, aLongNameTakenInDuplicatesIsShortenedToTakeItsNumber)
{
    // 251 letters and ".pdf": the longest name a folder holds; " 2" makes it too long.
    const QString name = QString(251, u'q') + ".pdf";
    Screenshot original = arrival("original.pdf", "same bytes");
    world.library->insert(original);

    QStringList reached;
    for (int copyNumber = 1; copyNumber <= 2; ++copyNumber) {
        SCOPED_TRACE(copyNumber);
        // The same inbox name can be used again, because the first copy has been moved to
        // Duplicates by then.
        Screenshot copy = arrival(name, "same bytes");
        secondsAfterArrival(copy, 10);
        runTask(world.pipeline->finish(copy, QString(), factsOf(DocKind::other, 0.2, std::nullopt), FileKind::pdf, original));
        EXPECT_EQ(world.library->facts(copy.uuid)->status, Status::filed);
        reached.append(QFileInfo(world.library->screenshot(copy.uuid)->filePath).fileName());
        EXPECT_EQ(bytesOf(root() + "/Duplicates/" + reached.last()), "same bytes");
    }
    // 249 letters, " 2" and ".pdf" are again 255 characters, so two letters gave way to the number
    // and the suffix stayed whole.
    EXPECT_EQ(reached, (QStringList{ name, QString(249, u'q') + " 2.pdf" }));
}

TEST_F(DocumentPipelineArrival, findsTheCopyOnlyWhileItsFileIsThereAtAnotherPath)
{
    const QString path = world.files.write("inbox/twin.pdf", "twin bytes");
    Screenshot stored = arrival("stored.pdf", "twin bytes");
    world.library->insert(stored);
    Screenshot samePath = makeDocument(path);
    samePath.cryptographicHash = DocumentPipeline::sha256(path);
    samePath.uuid = QUuid::createUuid();

    // The stored record has the same hash, and its file exists at another path, which makes this
    // arrival a copy.
    const ProcessingResult copy = runTask(world.pipeline->process(path, FileKind::pdf));
    EXPECT_TRUE(copy.isDuplicate);

    PipelineWorld other;
    Screenshot gone = makeDocument(other.files.filePath("gone.pdf"));
    // "gone.pdf" is never written, so its hash is taken from a file with the same bytes. The hash
    // matches but there is no file behind it, and the new arrival must not be set aside for one
    // that is lost.
    gone.cryptographicHash = DocumentPipeline::sha256(stored.filePath);
    other.library->insert(gone);
    const QString arrivalPath = other.files.write("inbox/again.pdf", "twin bytes");
    EXPECT_FALSE(runTask(other.pipeline->process(arrivalPath, FileKind::pdf)).isDuplicate);

    PipelineWorld third;
    const QString here = third.files.write("inbox/here.pdf", "twin bytes");
    // Here the library already has a record for this very path. A file seen a second time is not a
    // copy of itself.
    Screenshot atThisPath = makeDocument(here);
    atThisPath.cryptographicHash = DocumentPipeline::sha256(here);
    third.library->insert(atThisPath);
    EXPECT_FALSE(runTask(third.pipeline->process(here, FileKind::pdf)).isDuplicate);
}

TEST_F(DocumentPipelineArrival, givesReviewLeftAndTheTagsByWhatWasRead)
{
    auto model = std::make_shared<FakeLanguageModel>();
    // With no model to ask, the document under review keeps that status and is not picked up by a
    // model pass during the test.
    model->available = false;
    LanguageModel::setShared(model);
    Screenshot unsure = arrival("unsure.pdf");
    Screenshot empty = arrival("empty.pdf");
    Screenshot receipt = arrival("receipt.pdf");
    // Well past the 180 seconds, so the receipt is not moved. Its tags come from the facts and do
    // not depend on filing.
    secondsAfterArrival(receipt, 1000);

    // Words that no rule can place leave something for a person to review. The next document has
    // no words at all, so it is left alone, and its text is stored as absent and not as an empty
    // string.
    finish(unsure, factsOf(DocKind::other, 0.3, std::nullopt), "Some words the rules cannot place");
    finish(empty, factsOf(DocKind::other, 0, std::nullopt), QString());
    finish(receipt, factsOf(DocKind::receipt, 0.9, QStringLiteral("Corner Cafe")));
    // The shared model outlives the test, so the fake is taken away again.
    LanguageModel::setShared(nullptr);

    EXPECT_EQ(world.library->facts(unsure.uuid)->status, Status::review);
    EXPECT_EQ(world.library->facts(empty.uuid)->status, Status::left);
    EXPECT_FALSE(world.library->screenshot(empty.uuid)->ocrText);
    EXPECT_EQ(world.library->screenshot(receipt.uuid)->tags, (QStringList{ "receipt", "Corner Cafe" }));
}

TEST_F(DocumentPipelineArrival, aDocumentUnderReviewStartsTheModelPass)
{
    auto model = std::make_shared<FakeLanguageModel>();
    // The answer the fake gives to the pass that the document under review sets off.
    model->answer = LanguageModel::Answer{ { "kind", "invoice" }, { "sender", "Acme" }, { "title", "" } };
    LanguageModel::setShared(model);
    Screenshot unsure = arrival("unsure.pdf");

    finish(unsure, factsOf(DocKind::other, 0.3, std::nullopt), invoiceText + " for the services of March");

    EXPECT_TRUE(world.pipeline->modelRunning());
    // The pass goes on after finish() has returned and needs the event loop to make progress. The
    // fake has to stay in place until it has ended.
    while (world.pipeline->modelRunning())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    LanguageModel::setShared(nullptr);
    // One document under review makes one request, however often the events were processed.
    EXPECT_EQ(model->requests.size(), 1);
}

TEST_F(DocumentPipelineArrival, aFailedMoveIsLoggedAndTheDocumentStaysProposed)
{
    // A plain file with the root's name stops the folder from being made, so the move fails
    // without any fake calls.
    world.files.write("Filed", "a file where the root folder should be");
    Screenshot record = arrival("scan.pdf");
    secondsAfterArrival(record, 10);
    CapturedLog log;

    finish(record, factsOf(DocKind::invoice, 0.9));

    EXPECT_EQ(log.matching("Could not file scan.pdf: ").size(), 1);
    EXPECT_EQ(world.library->facts(record.uuid)->status, Status::proposed);
    EXPECT_EQ(bytesOf(record.filePath), "document");
    // A move that did not happen must leave no batch, or undoing the latest batch would act on
    // nothing.
    EXPECT_FALSE(world.library->latestBatch());
}

TEST_F(DocumentPipelineArrival, aMoveAFullDiskRefusedIsTriedAgainOnATimerAndAtTheNextArrival)
{
    // A fresh world for each turn, since both use the same file names and the first ends its
    // pipeline.
    for (const bool byArrival : {false, true}) {
        SCOPED_TRACE(byArrival ? "at the next arrival" : "on the timer");
        PipelineWorld fresh;
        ScopedFilingRoot filing{ fresh.files.filePath("Filed") };
        // With an hour for both timings no timer can fire within the test, so the filing can only
        // come from the next arrival. The short timings of the other turn need no second document.
        fresh.pipeline->setDiskRetryTiming(byArrival ? DiskRetry::Timing{ std::chrono::hours(1), std::chrono::hours(1) }
                                                     : DiskRetry::Timing{ std::chrono::milliseconds(200), std::chrono::milliseconds(20) });
        const QString path = fresh.files.write("inbox/scan.pdf", "document");
        Screenshot record = ProcessingPipeline::createScreenshotRecord(path, DocumentPipeline::sha256(path), std::nullopt, std::nullopt);
        const QDateTime arrived = QFileInfo(path).metadataChangeTime().toUTC();
        fresh.pipeline->setClock([arrived] { return arrived.addSecs(10); });
        FakeFileSystemCalls calls;
        FileSystemCalls::setShared(&calls);
        // The move renames without replacing, so refusing that call with ENOSPC looks like a full
        // disk while the rest of the file work goes on as usual.
        calls.refuse(FileSystemCalls::Call::renameNoReplace, ENOSPC);
        CapturedLog log;

        runTask(fresh.pipeline->finish(record, invoiceText, factsOf(DocKind::invoice, 0.9), FileKind::pdf, std::nullopt));

        EXPECT_EQ(log.matching("Could not file scan.pdf: ").size(), 1);
        EXPECT_EQ(fresh.library->facts(record.uuid)->status, Status::proposed);
        EXPECT_FALSE(QFileInfo::exists(fresh.files.filePath("Filed"))) << "the folders the failed move made are gone";
        // A failure for lack of room is remembered and tried again. The proposed status alone does
        // not show that.
        EXPECT_EQ(fresh.pipeline->waitingForDisk(), 1);

        // Only the refusal ends here. On the timer's turn nothing else is done, and the document
        // has to be filed without further help.
        calls.allow(FileSystemCalls::Call::renameNoReplace);
        // The text file has nothing to do with the waiting invoice. Its arrival is merely the
        // occasion for another try.
        if (byArrival)
            runTask(fresh.pipeline->process(fresh.files.write("inbox/notes.txt", "Some notes"), FileKind::text));
        // Waits with the event loop running, which the retries need, and stops as soon as the
        // status changes. The 30 seconds are only an upper bound.
        EXPECT_TRUE(QTest::qWaitFor([&] { return fresh.library->facts(record.uuid)->status == Status::filed; }, 30'000));
        const Screenshot filed = *fresh.library->screenshot(record.uuid);
        EXPECT_TRUE(filed.filePath.startsWith(fresh.files.filePath("Filed/")));
        EXPECT_EQ(bytesOf(filed.filePath), "document");
        EXPECT_FALSE(QFileInfo::exists(path));
        EXPECT_EQ(fresh.pipeline->waitingForDisk(), 0);
        // The fake is a local of this loop, so the work that may still call it has to end before
        // it is taken down.
        endWorkOnTheFakeCalls(fresh);
        FileSystemCalls::setShared(nullptr);
    }
}

TEST_F(DocumentPipelineArrival, aBurstOfArrivalsOnAFullDiskDoesNotPutOffTheNextTry)
{
    // The free space given here never changes, so no try can be set off by room coming back. What
    // remains are the arrivals and the timer.
    world.pipeline->setDiskRetryTiming({ std::chrono::milliseconds(300), std::chrono::milliseconds(20) },
        [](const QString &) -> std::optional<qint64> { return 4096; });
    FakeFileSystemCalls calls;
    FileSystemCalls::setShared(&calls);
    const auto restore = qScopeGuard([] { FileSystemCalls::setShared(nullptr); });
    calls.refuse(FileSystemCalls::Call::renameNoReplace, ENOSPC);
    QList<Screenshot> records;
    // Each text gets a number of its own, so the twelve files have different hashes and none of
    // them is taken for a copy.
    for (int index = 0; index < 12; ++index) {
        // Each arrival is also a try of those before it, which fails the same way.
        const QString path = world.files.write(QStringLiteral("inbox/Acme invoice %1.txt").arg(index),
            (invoiceText + QStringLiteral("\nReference %1").arg(index)).toUtf8());
        const ProcessingResult result = runTask(world.pipeline->process(path, FileKind::text));
        ASSERT_TRUE(result.screenshot);
        records.append(*result.screenshot);
        // The burst spreads over less than one wait between tries: each arrival must not put it off.
        QTest::qWait(20);
    }
    // Makes sure that the whole burst was refused. A document filed too early would make the wait
    // below prove less.
    for (const Screenshot &record : records)
        ASSERT_EQ(world.library->facts(record.uuid)->status, Status::proposed) << record.fileName.toStdString();

    // No arrival follows from here, so it is the timer that has to file all twelve.
    calls.allow(FileSystemCalls::Call::renameNoReplace);

    EXPECT_TRUE(QTest::qWaitFor([&] {
        return std::all_of(records.cbegin(), records.cend(),
            [&](const Screenshot &record) { return world.library->facts(record.uuid)->status == Status::filed; });
    }, 30'000)) << "every document of the burst is filed soon after the disk has room";
    // The wait only says that some document was not filed. This names each one and the status it
    // is stuck in.
    for (const Screenshot &record : records) {
        const FileFacts facts = *world.library->facts(record.uuid);
        if (facts.status != Status::filed)
            ADD_FAILURE() << record.fileName.toStdString() << " is still " << toRaw(facts.status).toStdString();
    }
    EXPECT_EQ(world.pipeline->waitingForDisk(), 0);
    // Comes before the end of the scope, where the guard takes the fake down and the fake itself
    // goes.
    endWorkOnTheFakeCalls(world);
}

TEST_F(DocumentPipelineArrival, filesAgainAtOnceWhenTheDiskItGoesToIsSeenToHaveRoom)
{
    // Read by reference whenever the pipeline asks for the free space, so the test can make room
    // by changing the number.
    qint64 freeSpace = 4096;
    // The ordinary wait of an hour is far beyond the test's limit, so the document can be filed in
    // time only if the change in free space is noticed.
    world.pipeline->setDiskRetryTiming({ std::chrono::hours(1), std::chrono::milliseconds(20) },
        [&freeSpace](const QString &) -> std::optional<qint64> { return freeSpace; });
    FakeFileSystemCalls calls;
    FileSystemCalls::setShared(&calls);
    const auto restore = qScopeGuard([] { FileSystemCalls::setShared(nullptr); });
    calls.refuse(FileSystemCalls::Call::renameNoReplace, ENOSPC);
    Screenshot record = arrival("scan.pdf");
    secondsAfterArrival(record, 10);
    finish(record, factsOf(DocKind::invoice, 0.9));
    ASSERT_EQ(world.pipeline->waitingForDisk(), 1);

    // The rename is allowed before the space goes up, since a try may follow at once and would
    // otherwise be refused again.
    calls.allow(FileSystemCalls::Call::renameNoReplace);
    // Raises the figure by the very amount that counts as room having come back.
    freeSpace += DiskRetry::roomCameBack;

    EXPECT_TRUE(QTest::qWaitFor([&] { return world.library->facts(record.uuid)->status == Status::filed; }, 30'000));
    endWorkOnTheFakeCalls(world);
}

TEST_F(DocumentPipelineArrival, whatAFullDiskHeldUpIsFiledAfterARestartWhileTheSettingsSayFileAtOnce)
{
    // Two documents are left as proposals for different reasons, one by the full disk and one by
    // the closed gate. After the restart only the first may be filed, and only if the setting and
    // the gate allow it then.
    const struct {
        const char *name;
        bool fileAtOnce; // the person's setting at the restart
        bool welcomeHolds; // the welcome holds arrivals at the restart, and then lets go
    } cases[] = {
        { "filing at once", true, false },
        { "only proposing now", false, false },
        { "the welcome holds arrivals for a while", true, true },
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        PipelineWorld fresh;
        ScopedFilingRoot filing{ fresh.files.filePath("Filed") };
        const auto arrivalOf = [&](const QString &name, const QByteArray &bytes) {
            const QString path = fresh.files.write("inbox/" + name, bytes);
            return ProcessingPipeline::createScreenshotRecord(path, DocumentPipeline::sha256(path), std::nullopt, std::nullopt);
        };
        const Screenshot record = arrivalOf("scan.pdf", "document");
        // Arrived while the welcome held arrivals: only proposed, whatever happens later.
        const Screenshot held = arrivalOf("held.pdf", "other bytes");
        const QDateTime arrived = QFileInfo(record.filePath).metadataChangeTime().toUTC();
        // Ten seconds after arrival both documents are fresh, so age is not what keeps either of
        // them in the inbox.
        fresh.pipeline->setClock([arrived] { return arrived.addSecs(10); });
        {
            // The refusal covers this one document. The second is finished with real file calls,
            // so only the gate can hold it back.
            FakeFileSystemCalls calls;
            FileSystemCalls::setShared(&calls);
            const auto restore = qScopeGuard([] { FileSystemCalls::setShared(nullptr); });
            calls.refuse(FileSystemCalls::Call::renameNoReplace, ENOSPC);
            runTask(fresh.pipeline->finish(record, invoiceText, factsOf(DocKind::invoice, 0.9), FileKind::pdf, std::nullopt));
        }
        {
            DocumentPipeline::setFilingOnArrivalGate([] { return false; });
            const auto openAgain = qScopeGuard([] { DocumentPipeline::setFilingOnArrivalGate({}); });
            runTask(fresh.pipeline->finish(held, invoiceText, factsOf(DocKind::invoice, 0.9), FileKind::pdf, std::nullopt));
        }
        ASSERT_EQ(fresh.library->facts(record.uuid)->status, Status::proposed);
        ASSERT_EQ(fresh.library->facts(held.uuid)->status, Status::proposed);

        // The app ends with the disk still full; by its next start there is room.
        fresh.pipeline.reset();
        // Uses the same library, reminders and notes but has no memory of the failed move. It must
        // find what was waiting from what the library stored.
        DocumentPipeline restarted(*fresh.library, fresh.lifeAdmin, fresh.notes);
        restarted.setDiskRetryTiming({ std::chrono::milliseconds(100), std::chrono::milliseconds(20) });
        AppSettings settings = SettingsStorage::current();
        settings.autoFileNewDocuments = testCase.fileAtOnce;
        SettingsStorage::save(settings);
        bool welcomeHolds = testCase.welcomeHolds;
        // Refers to the local variable, so the welcome can let go in the middle of the test
        // without a new gate.
        DocumentPipeline::setFilingOnArrivalGate([&welcomeHolds] { return !welcomeHolds; });
        const auto openAgain = qScopeGuard([] { DocumentPipeline::setFilingOnArrivalGate({}); });

        // Takes the documents that were held up for room back into the queue. The tries themselves
        // come later, by the timing set above.
        runTask(restarted.takeUpWhatWaitedForDisk());

        // That nothing happens can only be shown by waiting, so running out the 400 ms is the
        // expected result. The file must still be in the inbox.
        if (!testCase.fileAtOnce || testCase.welcomeHolds) {
            // Several tries come and go meanwhile.
            EXPECT_FALSE(QTest::qWaitFor([&] { return fresh.library->facts(record.uuid)->status != Status::proposed; }, 400))
                << "it is not filed: this does not happen";
            EXPECT_EQ(bytesOf(record.filePath), "document");
        }
        if (testCase.welcomeHolds) {
            EXPECT_EQ(restarted.waitingForDisk(), 1) << "it waits for the welcome to let go";
        }
        if (testCase.fileAtOnce) {
            // Matters to the case in which the welcome holds arrivals. In the first case it was
            // already false, and the document is filed on its first try.
            welcomeHolds = false;
            EXPECT_TRUE(QTest::qWaitFor([&] { return fresh.library->facts(record.uuid)->status == Status::filed; }, 3000));
            const Screenshot filed = *fresh.library->screenshot(record.uuid);
            EXPECT_TRUE(filed.filePath.startsWith(fresh.files.filePath("Filed/")));
            EXPECT_EQ(bytesOf(filed.filePath), "document");
            // The tag marks a document as waiting for room. It has to go with the filing, or a
            // later start would take the document up again.
            EXPECT_FALSE(filed.tags.contains(Screenshot::waitsForDiskTag));
            EXPECT_EQ(restarted.waitingForDisk(), 0);
        }
        // True in each of the three cases: a document that the gate held back is not one that
        // waited for the disk, so it stays proposed.
        EXPECT_EQ(fresh.library->facts(held.uuid)->status, Status::proposed);
        EXPECT_EQ(bytesOf(held.filePath), "other bytes");
    }
}

// The folders are made before the move, so both an early and a late failure have to clear them
// away again. Folders made for a filing that did not happen would otherwise stay behind empty.
TEST_F(DocumentPipelineArrival, aFilingThatFailsLeavesNoFolderItMade)
{
    const struct {
        const char *name;
        bool refuseDeepestFolder; // else the library write after the move fails
    } cases[] = {
        { "the disk fills while the folders are made", true },
        { "the library refuses the write after the move", false },
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        PipelineWorld fresh;
        ScopedFilingRoot filing{ fresh.files.filePath("Filed") };
        const QString path = fresh.files.write("inbox/scan.pdf", "document");
        Screenshot record = ProcessingPipeline::createScreenshotRecord(path, DocumentPipeline::sha256(path), std::nullopt, std::nullopt);
        const QDateTime arrived = QFileInfo(path).metadataChangeTime().toUTC();
        fresh.pipeline->setClock([arrived] { return arrived.addSecs(10); });
        FakeFileSystemCalls calls;
        FileSystemCalls::setShared(&calls);
        const auto restore = qScopeGuard([] { FileSystemCalls::setShared(nullptr); });
        QStringList made;
        // Called for each file operation. It lets all but the making of folders through, where 0
        // means go ahead and an error number makes the call fail.
        calls.setScript([&](FileSystemCalls::Call call, const char *folder, const char *) {
            if (call != FileSystemCalls::Call::makeFolder)
                return 0;
            made.append(QFile::decodeName(folder));
            // The folder is already in the list at this point, so size 3 means that two were made
            // and the third is refused.
            return testCase.refuseDeepestFolder && made.size() == 3 ? ENOSPC : 0;
        });
        if (!testCase.refuseDeepestFolder) {
            // The trigger refuses the record of the move, which is written after the file has been
            // moved. The filing therefore has to be taken back from further along.
            outsideConnection(fresh.library.path())->write([](Database &database) {
                database.execute("CREATE TRIGGER refuse BEFORE INSERT ON file_moves BEGIN SELECT RAISE(ABORT, 'disk full'); END");
            });
        }

        // A refused library write may come out as an exception, while a failed move is only
        // logged. Either is accepted, because the test is about what remains on disk.
        try {
            runTask(fresh.pipeline->finish(record, invoiceText, factsOf(DocKind::invoice, 0.9), FileKind::pdf, std::nullopt));
        } catch (const DatabaseError &) {
        }

        EXPECT_FALSE(QFileInfo::exists(fresh.files.filePath("Filed"))) << "the filing root was made for this filing";
        if (testCase.refuseDeepestFolder) {
            // No further folder was tried after the refusal.
            EXPECT_EQ(made.size(), 3);
        }
        // In the second case the file had already left the inbox, so finding it here means that it
        // was moved back.
        EXPECT_EQ(bytesOf(path), "document");
    }
}

TEST_F(DocumentPipelineArrival, aStoreThatFailsAfterTheMovePutsTheFileBackAndPostsNothing)
{
    Screenshot record = arrival("scan.pdf");
    secondsAfterArrival(record, 10);
    // Refuses the facts, without which the document cannot be stored at all. The outside
    // connection plays a failure the pipeline did not cause itself.
    outsideConnection(world.library.path())->write([](Database &database) {
        database.execute("CREATE TRIGGER refuse BEFORE INSERT ON file_facts BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    });
    PostCounter posts;

    // Unlike a failed move, which leaves a proposal, a failed store reaches the caller as an
    // exception.
    EXPECT_THROW(finish(record, factsOf(DocKind::invoice, 0.9)), DatabaseError);

    EXPECT_EQ(bytesOf(record.filePath), "document");
    // No half of the work may remain: the record and the batch are gone, the tag is off the file,
    // the note of the move is cleared and no one was told of a change.
    EXPECT_FALSE(world.library->screenshot(record.uuid));
    EXPECT_FALSE(world.library->latestBatch());
    EXPECT_TRUE(FileTags::shared().read(record.filePath).isEmpty());
    EXPECT_TRUE(world.notes.pending().isEmpty());
    EXPECT_EQ(posts.count(), 0);
}

TEST_F(DocumentPipelineArrival, processReadsAndStoresADocumentFile)
{
    const QString path = world.files.write("inbox/Acme invoice.txt", invoiceText.toUtf8());
    PostCounter posts;

    const ProcessingResult result = runTask(world.pipeline->process(path, FileKind::text));

    ASSERT_TRUE(result.screenshot);
    // process() makes the record itself, so its id is known only from the result.
    const Screenshot stored = *world.library->screenshot(result.screenshot->uuid);
    EXPECT_EQ(stored.ocrText, invoiceText);
    EXPECT_EQ(stored.mimeType, "text/plain");
    EXPECT_EQ(stored.width, 0);
    // Hashed again at the place where the file now lies, which also shows that filing did not
    // change its bytes.
    EXPECT_EQ(stored.cryptographicHash, DocumentPipeline::sha256(stored.filePath));
    ASSERT_TRUE(world.library->facts(stored.uuid));
    // The text was in the file and did not come from recognition. The source is stored because
    // recognised text is understood by stricter rules.
    EXPECT_EQ(world.library->facts(stored.uuid)->textSource, DocumentUnderstanding::TextSource::typed);
    EXPECT_EQ(posts.count(), 1);
}

TEST_F(DocumentPipelineArrival, copiesArrivingTogetherAreOneDocumentAndItsDuplicates)
{
    QStringList paths;
    // Three files with the same text and, below, one with another. The names do not matter to the
    // search for copies, which goes by the hash.
    for (const char *name : { "Acme invoice.txt", "Acme invoice (1).txt", "Acme invoice (2).txt" })
        paths.append(world.files.write(QStringLiteral("inbox/") + name, invoiceText.toUtf8()));
    paths.append(world.files.write("inbox/notes.txt", "Some other notes"));

    // All are under way before the first is awaited, so their reads overlap.
    std::vector<QCoro::Task<ProcessingResult>> processing;
    for (const QString &path : paths)
        processing.push_back(world.pipeline->process(path, FileKind::text));
    QList<ProcessingResult> results;
    for (QCoro::Task<ProcessingResult> &task : processing)
        results.append(runTask(std::move(task)));

    QStringList duplicates;
    for (qsizetype index = 0; index < results.size(); ++index) {
        const ProcessingResult &result = results[index];
        ASSERT_TRUE(result.screenshot);
        if (result.isDuplicate) {
            duplicates.append(QFileInfo(paths[index]).fileName());
            EXPECT_TRUE(world.library->screenshot(result.screenshot->uuid)->tags.contains("duplicate"));
        }
    }
    // Which of the three becomes the original depends on timing, so the test counts the copies and
    // does not name them: two of three, and never the notes.
    EXPECT_EQ(duplicates.size(), 2) << duplicates.join(", ").toStdString();
    EXPECT_FALSE(duplicates.contains("notes.txt"));
}

// A scan's text comes from recognition: a figure behind a misread mark is no total, while a
// receipt whose total reads as its money keeps it.
TEST_F(DocumentPipelineArrival, processReadsAScannedPdfAsRecognisedText)
{
    // In the first page the total has lost its "$" while the other figures have theirs, so no
    // amount is taken from it. In the second, $11.00 agrees with 4.50 + 6.50 and with 20.00 less
    // 9.00 change.
    const struct {
        const char *name;
        QString page;
        std::optional<double> amount;
    } cases[] = {
        {"misread",
         "CORNER CAFE\nSales receipt 1024\nCoffee $4.50\nCake $6.50\nTotal 11.00\nPaid by card\n"
         "Thank you for your purchase",
         std::nullopt},
        {"clean",
         "CORNER CAFE\nSales receipt 1024\nCoffee $4.50\nCake $6.50\nTotal $11.00\nCash $20.00\n"
         "Change $9.00\nThank you for your purchase",
         11.0},
    };
    for (const auto &testCase : cases) {
        // Written empty to get a path in the inbox, and then overwritten by the scanned PDF.
        const QString path = world.files.write(QStringLiteral("inbox/%1.pdf").arg(testCase.name), "");
        DocumentFixtures::writeScannedPdf(path, {testCase.page});

        const ProcessingResult result = runTask(world.pipeline->process(path, FileKind::pdf));

        ASSERT_TRUE(result.screenshot) << testCase.name;
        const std::optional<FileFacts> facts = world.library->facts(result.screenshot->uuid);
        ASSERT_TRUE(facts) << testCase.name;
        EXPECT_EQ(facts->kind(), DocKind::receipt) << testCase.name;
        EXPECT_TRUE(world.library->screenshot(result.screenshot->uuid)->ocrText.value_or("").contains("Cake"))
            << testCase.name;
        EXPECT_EQ(facts->amount, testCase.amount) << testCase.name;
        // Kept, so that the text is understood again as recognised text.
        EXPECT_EQ(facts->textSource, DocumentUnderstanding::TextSource::recognised) << testCase.name;
    }
}

TEST_F(DocumentPipelineArrival, processGivesUnknownTypesTheGenericMimeTypeAndEmptyOtherFilesNoConfidence)
{
    // One name has no suffix and the other has an unknown one. Both fall back to the generic type.
    const struct {
        const char *name;
        const char *mimeType;
    } cases[] = { { "notes", "application/octet-stream" }, { "data.zzqq", "application/octet-stream" } };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        const QString path = world.files.write(QStringLiteral("inbox/") + test.name, QByteArray("\x00\x01") + test.name);

        const ProcessingResult result = runTask(world.pipeline->process(path, FileKind::other));

        EXPECT_EQ(result.screenshot->mimeType, test.mimeType);
        EXPECT_EQ(world.library->facts(result.screenshot->uuid)->confidence, 0);
        // With no confidence and nothing to review the file is left where it is, without a
        // proposal to act on.
        EXPECT_EQ(world.library->facts(result.screenshot->uuid)->status, Status::left);
    }
}

TEST_F(DocumentPipelineArrival, aFileGoneBeforeHashingThrowsAndStoresNothing)
{
    PostCounter posts;

    // The path was never written. Hashing comes before anything is stored, so the error leaves
    // neither a record nor a post behind.
    EXPECT_THROW(runTask(world.pipeline->process(world.files.filePath("inbox/gone.pdf"), FileKind::pdf)), FileHashError);

    EXPECT_TRUE(world.library->documents(std::nullopt, std::nullopt, 10).isEmpty());
    EXPECT_EQ(posts.count(), 0);
}

TEST_F(DocumentPipelineArrival, readsDatesFromThePipelinesClockOnBothRoads)
{
    // Far enough ahead that the wall clock would find the date implausible.
    world.pipeline->setClock([] { return QDateTime(QDate(2100, 6, 1), QTime(12, 0), Qt::UTC); });
    // The date in the text is about a year before the pipeline's clock, so it is plausible only to
    // code that asks this clock.
    const QString text = QStringLiteral("INVOICE\nAcme Supplies\nInvoice number 4711\nInvoice date: 12 March 2099\n"
                                        "Total due 120.00 EUR");

    const QString path = world.files.write("inbox/Acme invoice.txt", text.toUtf8());
    const ProcessingResult typed = runTask(world.pipeline->process(path, FileKind::text));
    Screenshot photographed = arrival("IMG_2042.jpg");
    // An image takes another road: its text is handed in, already recognised, and no file is read
    // for it. Both roads have to use the same clock.
    runTask(world.pipeline->processImage(photographed, text));

    ASSERT_TRUE(typed.screenshot);
    for (const QUuid &uuid : { typed.screenshot->uuid, photographed.uuid }) {
        const FileFacts facts = *world.library->facts(uuid);
        SCOPED_TRACE(facts.fileKind.toStdString());
        ASSERT_TRUE(facts.docDate);
        EXPECT_EQ(facts.docDate->date(), QDate(2099, 3, 12));
    }
}

TEST_F(DocumentPipelineArrival, anImageTheRulesCannotPlaceIsAPhoto)
{
    // One image has no text and the other has words that fit no kind. Both become a photo with the
    // middling confidence of 0.5, which is below the 0.7 needed for filing at once.
    const struct {
        const char *name;
        QString text;
    } cases[] = {
        { "Beach at sunset.jpg", QString() },
        { "Garden party.jpg", QStringLiteral("hello there") },
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        Screenshot record = arrival(test.name);

        runTask(world.pipeline->processImage(record, test.text));

        const FileFacts facts = *world.library->facts(record.uuid);
        EXPECT_EQ(facts.docKind, "photo");
        EXPECT_EQ(facts.confidence, 0.5);
        // With nothing to go by in the picture, the subject is made from the file name, and no
        // sender is guessed.
        EXPECT_EQ(facts.subject, DocumentUnderstanding::plainTitle(test.name));
        EXPECT_FALSE(facts.sender);
        EXPECT_EQ(facts.fileKind, "image");
    }
}

TEST_F(DocumentPipelineArrival, aConfidentReceiptPhotoIsFinishedAsAReceipt)
{
    Screenshot record = arrival("IMG_2041.jpg");
    // A total, the way of payment and a word of thanks give the rules enough to go on, so the
    // image is not treated as a mere photo.
    const QString text = QStringLiteral("CORNER CAFE\nRECEIPT\n2 x Flat white 7.00\nTOTAL 7.00 EUR\nPaid by card\n"
                                        "Thank you for your purchase\n12/03/2025 09:14");

    runTask(world.pipeline->processImage(record, text));

    const FileFacts facts = *world.library->facts(record.uuid);
    EXPECT_EQ(facts.docKind, "receipt");
    // At 0.7 or above the record gets the category of the kind. Below it the category would have
    // stayed unknown.
    EXPECT_GE(facts.confidence, 0.7);
    EXPECT_EQ(world.library->screenshot(record.uuid)->category, category(DocKind::receipt));
}

TEST_F(DocumentPipelineArrival, anInvoicePrintedWithLigaturesIsNamedAndStoredInPlainLetters)
{
    const QString path = world.files.filePath("inbox/office-invoice.pdf");
    // The PDF writer is given a plain path, so the folder has to be made first.
    QDir().mkpath(QFileInfo(path).path());
    DocumentFixtures::writeTextPdf(path,
        { "INVOICE\nOﬃce Supplies Ltd\nInvoice number 4711\nInvoice date 12 March 2025\nStaﬀ desks and ﬁling "
          "cabinets\nTotal due 120.00 EUR\nPlease pay within 30 days" });

    const ProcessingResult result = runTask(world.pipeline->process(path, FileKind::pdf));

    ASSERT_TRUE(result.screenshot);
    const Screenshot stored = *world.library->screenshot(result.screenshot->uuid);
    const FileFacts facts = *world.library->facts(stored.uuid);
    // The ligature characters that must not survive in stored text. A name that held one could not
    // be found by typing its plain letters.
    const QString ligatures = QStringLiteral("ﬀﬁﬂﬃﬄﬅﬆ");
    // An absent text counts as plain, so a field that was not filled passes. The check is about
    // the letters and not about whether the field was found.
    const auto plain = [&](const std::optional<QString> &text) {
        return std::none_of(ligatures.cbegin(), ligatures.cend(),
            [&](QChar ligature) { return text.value_or(QString()).contains(ligature); });
    };
    EXPECT_TRUE(stored.ocrText.value_or(QString()).contains("Office Supplies Ltd")) << stored.ocrText->toStdString();
    EXPECT_TRUE(plain(stored.ocrText));
    EXPECT_TRUE(plain(stored.suggestedName)) << stored.suggestedName->toStdString();
    EXPECT_TRUE(plain(facts.sender)) << facts.sender.value_or("no sender").toStdString();
    EXPECT_TRUE(plain(facts.subject)) << facts.subject.value_or("no subject").toStdString();
    EXPECT_TRUE(plain(facts.proposedPath)) << facts.proposedPath.value_or("no proposal").toStdString();
    // Typed in plain letters, as a person would. The page prints the word with a ligature, so the
    // search succeeds only if the text was converted before it was stored.
    const QList<Screenshot> found = world.library->allScreenshots({ .searchQuery = "office", .limit = 5 });
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found.front().uuid, stored.uuid);
}
