/*
 * Checks how stored documents are read again after the naming rules change: when a pass starts,
 * which documents it leaves alone, and what happens when it is stopped or the person makes a
 * change meanwhile. A stamp in the shared defaults decides between a full background re-read and a
 * quick path that only withdraws garbled proposals. Tests store documents whose facts are wrong on
 * purpose, run a pass and look at the facts afterwards. Where timing matters, a statement observer
 * on the library holds the pass inside a store until the main thread has acted.
 */
#include "HalvernCore/Services/Documents/DocumentPipeline.h"

#include "DocumentPipelineWorld.h"
#include "HalvernCore/Documents/DocumentModelReader.h"
#include "HalvernCore/Documents/FilingProfile.h"
#include "HalvernCore/Models/SettingsStorage.h"
#include "HalvernCore/Platform/NotificationCenter.h"
#include "HalvernCore/Platform/UserDefaults.h"
#include "QtPrinters.h"

#include <QElapsedTimer>
#include <QSemaphore>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

using namespace LibraryTestSupport;
using Status = FileFacts::Status;

namespace {

const QString invoiceText = QStringLiteral("INVOICE\nAcme Supplies\nInvoice number 4711\nTotal due 120.00 EUR");

class DocumentPipelineReread : public ::testing::Test
{
protected:
    // The stamp lives in defaults shared by the whole process, so one left by an earlier test
    // would send the first check down the quick path.
    void SetUp() override { UserDefaults::standard().remove(DocumentPipeline::rulesVersionKey); }

    // A document with the text and stored facts that say nothing yet.
    PipelineWorld::Document stored(const QString &name, Status status, const QString &text,
        const std::optional<QString> &proposed = std::nullopt)
    {
        auto document = world.store(name, status, proposed);
        Screenshot record = world.recordOf(document);
        record.ocrText = text;
        world.library->update(record);
        FileFacts facts = world.factsOf(document);
        // Wrong on purpose for most texts used here: a change from other to invoice or receipt is
        // the sign that the document was read again.
        facts.docKind = "other";
        world.library->saveFacts(facts);
        return { record, facts };
    }

    void waitForTheReread()
    {
        QElapsedTimer waited;
        waited.start();
        // The re-read works in the background, so events are handled while waiting and once more
        // after it ends. After 20 seconds this returns without failing and leaves that to the
        // caller's checks.
        while (world.pipeline->rereading() && waited.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::processEvents();
    }

    // Holds the pass inside its first store, asks for the stop in one of two ways, then lets the
    // pass go. Of the six documents exactly one may come out re-read, and a new check must then
    // finish the rest.
    void stopWhileTheRereadRuns(bool pipelineGoes)
    {
        QList<PipelineWorld::Document> documents;
        for (int number = 0; number < 6; ++number)
            documents.append(stored(QStringLiteral("scan-%1.pdf").arg(number), Status::review, invoiceText));
        const std::thread::id mainThread = std::this_thread::get_id();
        QSemaphore passWriting;
        QSemaphore passMayGoOn;
        std::atomic<bool> held = false;
        // The pass is held in its first store until the stop has been asked for.
        world.library->setStatementObserver([&](const QString &sql) {
            // Statements from the main thread pass through, and held turns true only once, so a
            // single store waits and the later ones do not.
            if (std::this_thread::get_id() == mainThread || !sql.startsWith("UPDATE") || held.exchange(true))
                return;
            passWriting.release();
            EXPECT_TRUE(passMayGoOn.tryAcquire(1, 20000));
        });

        world.pipeline->rereadIfRulesChanged(true);
        ASSERT_TRUE(passWriting.tryAcquire(1, 20000));
        if (pipelineGoes) {
            // The reset blocks this thread until the pass has ended, so another thread has to let
            // the pass go.
            std::thread letGo([&] {
                // The pass is let go only after the reset has had time to begin waiting for it.
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                passMayGoOn.release();
            });
            world.pipeline.reset();
            letGo.join();
            world.pipeline = std::make_unique<DocumentPipeline>(*world.library, world.lifeAdmin, world.notes);
        } else {
            // This must return without waiting for the pass, which is still held and is released
            // only by the next line.
            DocumentPipeline::stopPassesUnderWay();
            passMayGoOn.release();
            waitForTheReread();
        }
        // The observer refers to locals of this function, so it has to be gone before they are.
        world.library->setStatementObserver({});

        int reread = 0;
        for (const auto &document : std::as_const(documents)) {
            const FileFacts facts = world.factsOf(document);
            if (facts.docKind == "invoice") {
                ++reread;
                EXPECT_EQ(facts.status, Status::proposed) << "a record re-read is stored whole";
            }
        }
        EXPECT_EQ(reread, 1) << "only the record under way was finished";
        // With no stamp stored, the unforced check below still sees the rules as changed, which is
        // how a stopped re-read gets finished later.
        EXPECT_FALSE(UserDefaults::standard().integer(DocumentPipeline::rulesVersionKey));

        world.pipeline->rereadIfRulesChanged(false);
        waitForTheReread();
        for (const auto &document : std::as_const(documents))
            EXPECT_EQ(world.factsOf(document).docKind, "invoice");
        EXPECT_EQ(UserDefaults::standard().integer(DocumentPipeline::rulesVersionKey), DocumentPipeline::rulesStamp());
    }

    PipelineWorld world;
    // Declared after world because its path comes from there, and members are built in the order
    // they are declared.
    ScopedFilingRoot filingRoot{ world.files.filePath("Filed") };
};

} // namespace

TEST_F(DocumentPipelineReread, theStampIsTheRulesVersionAndTheProfilesTime)
{
    // A profile that already exists would add its own time, so the bare version is checked only
    // where there is none.
    if (!FilingProfile::current()) {
        EXPECT_EQ(DocumentPipeline::rulesStamp(), 10'000'000'000'000);
    }

    FilingProfile profile;
    profile.learnedAt = QDateTime(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC);
    FilingProfile::save(profile);

    // Version 10 times 1,000,000,000,000, plus the profile's time in seconds: the start of 2025 in
    // UTC is 1,735,689,600, which gives 10,001,735,689,600.
    EXPECT_EQ(DocumentPipeline::rulesStamp(), 10'001'735'689'600);
}

TEST_F(DocumentPipelineReread, theFirstCheckRereadsAndALaterOneTakesTheQuickPath)
{
    auto document = stored("scan.pdf", Status::review, invoiceText);
    PostCounter posts;

    world.pipeline->rereadIfRulesChanged(false);
    EXPECT_TRUE(world.pipeline->rereading());
    // Even a forced check starts no second pass while one is running; the single post counted
    // below belongs to the first.
    world.pipeline->rereadIfRulesChanged(true);
    waitForTheReread();

    EXPECT_EQ(world.factsOf(document).docKind, "invoice");
    EXPECT_EQ(UserDefaults::standard().integer(DocumentPipeline::rulesVersionKey), DocumentPipeline::rulesStamp());
    EXPECT_EQ(posts.count(), 1);

    // Makes the facts wrong again but leaves the stamp, so the kind stays other on the quick path
    // and turns back to invoice only when a re-read is forced.
    FileFacts facts = world.factsOf(document);
    facts.docKind = "other";
    world.library->saveFacts(facts);
    world.pipeline->rereadIfRulesChanged(false);
    EXPECT_FALSE(world.pipeline->rereading());
    EXPECT_EQ(world.factsOf(document).docKind, "other");

    world.pipeline->rereadIfRulesChanged(true);
    waitForTheReread();
    EXPECT_EQ(world.factsOf(document).docKind, "invoice");
}

TEST_F(DocumentPipelineReread, theQuickPathWithdrawsGarbledProposalsInTheBackground)
{
    // With the present stamp already stored, the unforced checks below skip the re-read.
    UserDefaults::standard().setValue(DocumentPipeline::rulesVersionKey, DocumentPipeline::rulesStamp());
    auto garbled = stored("scan.pdf", Status::proposed, QString(), "Filed/Xq zzkv wrt.pdf");
    auto sound = stored("letter.pdf", Status::proposed, QString(), "Filed/Acme invoice.pdf");
    int posted = 0;
    QObject context;
    NotificationCenter::shared().observe(Notifications::documentsChanged, &context, [&](const QVariant &) { ++posted; });

    world.pipeline->rereadIfRulesChanged(false);
    world.pipeline->rereadIfRulesChanged(false);
    EXPECT_FALSE(world.pipeline->rereading()) << "no re-read starts";
    EXPECT_EQ(world.factsOf(garbled).status, Status::proposed) << "the check does not run on the caller's thread";

    // Waits for the stored status and for the post, handling events meanwhile. Two checks were
    // asked for, yet only one post may follow.
    EXPECT_TRUE(QTest::qWaitFor([&] { return world.factsOf(garbled).status == Status::review && posted > 0; }, 10000));
    EXPECT_EQ(posted, 1);
    EXPECT_FALSE(world.recordOf(garbled).suggestedName);
    EXPECT_EQ(world.factsOf(sound).status, Status::proposed);
    EXPECT_EQ(UserDefaults::standard().integer(DocumentPipeline::rulesVersionKey), DocumentPipeline::rulesStamp());
}

// Quitting while the re-read runs: the app stops its passes, or the pipeline goes with it.
// Either way the pass ends at its next record, and a re-read begun afterwards runs to its end.
TEST_F(DocumentPipelineReread, aStoppedRereadEndsAtItsNextRecordAndStoresNoStamp)
{
    stopWhileTheRereadRuns(false);
}

TEST_F(DocumentPipelineReread, aPipelineThatGoesWaitsOnlyForTheRecordUnderWay)
{
    stopWhileTheRereadRuns(true);
}

TEST_F(DocumentPipelineReread, leavesFiledAndCorrectedDocumentsAndKeepsTheModelsTag)
{
    auto filed = stored("filed.pdf", Status::filed, invoiceText);
    auto corrected = stored("corrected.pdf", Status::review, invoiceText);
    Screenshot record = world.recordOf(corrected);
    record.tags.append(Screenshot::userCorrectedTag);
    world.library->update(record);
    auto placed = stored("placed.pdf", Status::proposed, invoiceText, "Filed/x.pdf");
    Screenshot tagged = world.recordOf(placed);
    tagged.tags.append(DocumentModelReader::triedTag);
    world.library->update(tagged);

    // All three documents have the same invoice text. The filed one and the corrected one are
    // passed over, so only the proposed one counts.
    EXPECT_EQ(world.pipeline->rereadNow(SettingsStorage::current()), 1);

    EXPECT_EQ(world.factsOf(filed).docKind, "other");
    EXPECT_EQ(world.factsOf(corrected).docKind, "other");
    EXPECT_EQ(world.factsOf(placed).docKind, "invoice");
    EXPECT_TRUE(world.recordOf(placed).tags.contains(DocumentModelReader::triedTag));
}

// Neither document has any text. The image is recognised by its file kind and ends as a photo with
// a confidence of 0.5 and nothing proposed to the person, while the copy keeps the place in
// Duplicates it was given.
TEST_F(DocumentPipelineReread, anImageReadAsOtherIsAPhotoAndADuplicateKeepsItsProposal)
{
    auto image = stored("Beach.jpg", Status::review, QString());
    FileFacts imageFacts = world.factsOf(image);
    imageFacts.fileKind = "image";
    world.library->saveFacts(imageFacts);
    auto copy = stored("copy.pdf", Status::proposed, QString(), "Filed/Duplicates/copy.pdf");
    Screenshot copyRecord = world.recordOf(copy);
    copyRecord.tags.append("duplicate");
    world.library->update(copyRecord);

    world.pipeline->rereadNow(SettingsStorage::current());

    EXPECT_EQ(world.factsOf(image).docKind, "photo");
    EXPECT_EQ(world.factsOf(image).confidence, 0.5);
    EXPECT_EQ(world.factsOf(image).status, Status::left);
    EXPECT_EQ(world.factsOf(copy).proposedPath, world.files.filePath("Filed/Duplicates/copy.pdf"));
    EXPECT_EQ(world.factsOf(copy).status, Status::proposed);
}

TEST_F(DocumentPipelineReread, withdrawsOnlyProposalsThatReadAsGarbage)
{
    // Leaving out case, digits and punctuation, Report_2024-final and report 2025 FINAL both come
    // down to reportfinal. A current name such as 0042 has no letters to share, so it cannot save
    // a garbled proposal.
    const struct {
        const char *name;
        const char *current;
        const char *proposal;
        bool kept;
    } cases[] = {
        { "real words", "scan.pdf", "Acme invoice.pdf", true },
        { "the current name's letters", "Report_2024-final.pdf", "report 2025 FINAL.pdf", true },
        { "no letters in common", "scan.pdf", "Xq zzkv wrt.pdf", false },
        { "a name without letters", "0042.pdf", "Xq zzkv wrt.pdf", false },
    };
    QList<std::pair<PipelineWorld::Document, bool>> documents;
    for (const auto &test : cases)
        documents.append({ stored(test.current, Status::proposed, QString(), QStringLiteral("Filed/") + test.proposal), test.kept });
    auto corrected = stored("mine.pdf", Status::proposed, QString(), "Filed/Xq zzkv wrt.pdf");
    Screenshot record = world.recordOf(corrected);
    record.tags.append(Screenshot::userCorrectedTag);
    world.library->update(record);

    // Three garbled proposals are stored, but the one on the corrected document has to stay, which
    // leaves 2.
    EXPECT_EQ(world.pipeline->unproposeGarbledNames(), 2);

    for (qsizetype index = 0; index < documents.size(); ++index) {
        SCOPED_TRACE(cases[index].name);
        const auto &[document, kept] = documents[index];
        EXPECT_EQ(world.factsOf(document).status, kept ? Status::proposed : Status::review);
        EXPECT_EQ(world.factsOf(document).proposedPath.has_value(), kept);
        if (!kept) {
            EXPECT_FALSE(world.recordOf(document).suggestedName);
        }
    }
    EXPECT_EQ(world.factsOf(corrected).status, Status::proposed);
}

TEST_F(DocumentPipelineReread, aCorrectionThePersonMakesWhileTheRereadRunsIsNeverUndone)
{
    // Re-read newest first: four newer documents, then the older one.
    // Long texts give the re-read time between its stores for the person's rename to get in.
    const QString longInvoice = invoiceText + QStringLiteral("\nItem line with a description and a price 4.20").repeated(3000);
    QList<PipelineWorld::Document> newer;
    // Creation dates of 5 to 8 March put these four ahead of the document of 1 March in a
    // newest-first pass.
    for (int day = 5; day < 9; ++day) {
        newer.append(stored(QStringLiteral("scan-%1.pdf").arg(day), Status::review, longInvoice));
        newer.last().record.createdAt = at(2025, 3, day);
        world.library->update(newer.last().record);
    }
    auto older = stored("scan-1.pdf", Status::review, invoiceText);
    older.record.createdAt = at(2025, 3, 1);
    world.library->update(older.record);
    const std::thread::id mainThread = std::this_thread::get_id();
    QSemaphore rereadWriting;
    QSemaphore personReading;
    std::atomic<bool> signalled = false;
    // When the re-read starts storing the newest document, the person renames the oldest:
    // that store waits until the rename has read the document, so the rename lands while
    // the re-read is busy with the newer ones, before it reaches the oldest, whose reading
    // it took before the person's change.
    world.library->setStatementObserver([&](const QString &sql) {
        if (std::this_thread::get_id() == mainThread) {
            // Runs for each statement of the main thread once the re-read has signalled. The
            // waiting store takes one release, and the others have no effect.
            if (signalled)
                personReading.release();
            return;
        }
        if (!sql.startsWith("UPDATE") || signalled.exchange(true))
            return;
        rereadWriting.release();
        EXPECT_TRUE(personReading.tryAcquire(1, 20000));
        // A slow write: the person's read must not wait for it.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    });
    const AppSettings settings = AppSettings::shared();
    std::future<qint64> rereading = std::async(std::launch::async, [&] { return world.pipeline->rereadNow(settings); });

    ASSERT_TRUE(rereadWriting.tryAcquire(1, 20000));
    world.pipeline->rename(older.record.uuid, "Mine");
    const qint64 reread = rereading.get();
    world.library->setStatementObserver({});

    // Four and not five: the oldest document had been corrected by the time its turn came, so it
    // is not counted.
    EXPECT_EQ(reread, newer.size());
    for (const auto &document : std::as_const(newer)) {
        EXPECT_EQ(world.factsOf(document).status, Status::proposed);
        EXPECT_TRUE(world.factsOf(document).proposedPath->contains("/Filed/"));
    }
    // The person's name applies in the folder the document already lies in. Had the re-read stored
    // its own result over it, the path would lie below Filed.
    EXPECT_EQ(world.factsOf(older).proposedPath, world.files.filePath("inbox/Mine.pdf"));
    EXPECT_EQ(world.factsOf(older).status, Status::proposed);
    EXPECT_EQ(world.recordOf(older).suggestedName, "Mine.pdf");
    EXPECT_TRUE(world.recordOf(older).tags.contains(Screenshot::userCorrectedTag));
}

// A scanned PDF's stored text came from recognition: read again, a figure behind a misread mark
// is still no total, while the same text typed names one.
TEST_F(DocumentPipelineReread, aStoredScanIsReadAgainAsRecognisedText)
{
    using DocumentUnderstanding::TextSource;
    const QString misread = "CORNER CAFE\nSales receipt 1024\nCoffee $4.50\nCake $6.50\nTotal 11.00\nPaid by card\n"
                            "Thank you for your purchase";
    const struct {
        const char *name;
        TextSource source;
        std::optional<double> amount;
    } cases[] = { { "scan.pdf", TextSource::recognised, std::nullopt }, { "typed.pdf", TextSource::typed, 6.5 } };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        auto document = stored(testCase.name, Status::review, misread);
        FileFacts facts = world.factsOf(document);
        facts.textSource = testCase.source;
        // Only the stored source tells the two cases apart, so it must be saved before the pass.
        // The same text then gives no amount as a scan and 6.50 when typed.
        world.library->saveFacts(facts);

        world.pipeline->rereadNow(SettingsStorage::current());

        EXPECT_EQ(world.factsOf(document).docKind, "receipt");
        EXPECT_EQ(world.factsOf(document).amount, testCase.amount);
        // The source has to outlast the pass, or the next re-read would judge the same text
        // differently.
        EXPECT_EQ(world.factsOf(document).textSource, testCase.source);
    }
}
