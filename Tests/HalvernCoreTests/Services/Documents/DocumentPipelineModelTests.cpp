/*
 * Exercises the pass that asks a language model about documents in review status and turns its
 * answers into proposals or filings. Tests store documents with unsure, start a pass and turn the
 * event loop until the pipeline reports that it has ended, then compare stored facts, records and
 * post counts with what they expect. The fake model is shared process-wide, so the fixture
 * installs it before a test and removes it after waiting for the pass. Its hook runs in the middle
 * of a pass, which lets a test trash, rename or stop at exactly that moment.
 */
#include "HalvernCore/Services/Documents/DocumentPipeline.h"

#include "CapturedLog.h"
#include "DocumentPipelineWorld.h"
#include "HalvernCore/Documents/DocumentModelReader.h"
#include "FakeLanguageModel.h"
#include "QtPrinters.h"

#include <QElapsedTimer>

#include <QScopeGuard>

#include <gtest/gtest.h>

#include <functional>

using namespace LibraryTestSupport;
using Status = FileFacts::Status;

namespace {

// Long enough to be sent to the model, unlike the brief texts some tests use to keep a document
// from being asked about.
const QString invoiceText = QStringLiteral("Invoice from Acme Supplies for the services of March, total 120.00 EUR");

// A model that can act, as the person might, while it thinks about a file.
class ThinkingModel : public FakeLanguageModel
{
public:
    // Called with the file name of each request before it is answered.
    std::function<void(const QString &fileName)> whileAnswering;

    // Not a coroutine itself, so the hook runs to its end before the base class starts its answer.
    // What the hook sets on the model, such as thrown, therefore already applies to this same
    // request.
    QCoro::Task<Answer> respond(Request request) override
    {
        if (whileAnswering) {
            // 11 is the length of "File name: ". The newline is searched from the start of the
            // prompt, so the file name must stand on the first line: in "File name: a.pdf" the
            // name starts at 11, the newline is at 16, and 5 characters are taken.
            const qsizetype start = request.prompt.indexOf("File name: ") + 11;
            whileAnswering(request.prompt.mid(start, request.prompt.indexOf(u'\n') - start));
        }
        return FakeLanguageModel::respond(std::move(request));
    }
};

class DocumentPipelineModel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        model->answer = LanguageModel::Answer{ { "kind", "invoice" }, { "sender", "Acme" }, { "title", "" } };
        LanguageModel::setShared(model);
    }
    void TearDown() override
    {
        // The pass needs the event loop and the fixture's world, so it has to end before the
        // shared model is removed and the members are destroyed.
        waitForThePass();
        LanguageModel::setShared(nullptr);
    }

    // A review document with the text, created the given time before now.
    PipelineWorld::Document unsure(const QString &name, const QString &text, qint64 secondsAgo = 86'400 * 30)
    {
        // The default age is 30 days, far too old to be filed at once, so a placed document stays
        // a proposal unless a test asks for a younger one.
        auto document = world.store(name, Status::review, std::nullopt, QDateTime::currentDateTimeUtc().addSecs(-secondsAgo));
        Screenshot record = world.recordOf(document);
        record.ocrText = text;
        record.category = Screenshot::Category::unknown;
        world.library->update(record);
        // The returned copy keeps the state before the pass, which tests later compare with what
        // the library holds.
        document.record = record;
        return document;
    }

    // Gives up after 20 seconds without failing by itself; a pass that hangs shows in the
    // expectations that follow.
    void waitForThePass()
    {
        QElapsedTimer waited;
        waited.start();
        while (world.pipeline->modelRunning() && waited.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // One more round handles events still queued when the pass stopped running.
        QCoreApplication::processEvents();
    }

    void runPass()
    {
        world.pipeline->askModelAboutUnsure();
        waitForThePass();
    }

    std::shared_ptr<ThinkingModel> model = std::make_shared<ThinkingModel>();
    PipelineWorld world;
};

} // namespace

TEST_F(DocumentPipelineModel, placesAnUnsureDocumentWithTheModelsKind)
{
    auto document = unsure("scan_0042.pdf", invoiceText);
    PostCounter posts;
    CapturedLog log;

    runPass();

    const FileFacts facts = world.factsOf(document);
    EXPECT_EQ(facts.status, Status::proposed);
    EXPECT_EQ(facts.docKind, "invoice");
    ASSERT_TRUE(facts.proposedPath);
    EXPECT_EQ(facts.originalPath, document.facts.originalPath);
    const Screenshot record = world.recordOf(document);
    EXPECT_EQ(record.suggestedName, QFileInfo(*facts.proposedPath).fileName());
    EXPECT_EQ(record.category, category(DocKind::invoice));
    EXPECT_EQ(record.subcategory, "invoice");
    EXPECT_TRUE(record.tags.contains(DocumentModelReader::triedTag));
    // A month-old document is only proposed: its record gets a suggested name, but the file stays
    // where it was.
    EXPECT_EQ(record.filePath, document.record.filePath);
    // One document is short of the fifteen that bring a refresh on the way, so this is the post at
    // the end of the pass.
    EXPECT_EQ(posts.count(), 1);
    EXPECT_EQ(log.matching("com.halvern.app.Model: Model placed 1 of 1 unsure files").size(), 1);
}

TEST_F(DocumentPipelineModel, shortTextIsOnlyTaggedAndCorrectedDocumentsAreNeverRead)
{
    auto brief = unsure("brief.pdf", "Too short to ask about");
    auto corrected = unsure("corrected.pdf", invoiceText);
    Screenshot record = world.recordOf(corrected);
    // The tag alone keeps the document out of the pass. Its text is long enough to be asked about,
    // and it does not even get the tried tag.
    record.tags.append(Screenshot::userCorrectedTag);
    world.library->update(record);
    PostCounter posts;

    runPass();

    EXPECT_TRUE(model->requests.isEmpty());
    EXPECT_TRUE(world.recordOf(brief).tags.contains(DocumentModelReader::triedTag));
    EXPECT_EQ(world.factsOf(brief), brief.facts);
    EXPECT_FALSE(world.recordOf(corrected).tags.contains(DocumentModelReader::triedTag));
    EXPECT_EQ(posts.count(), 0);
}

TEST_F(DocumentPipelineModel, oneRunsAtATimeAndALaterOneSeesOnlyUntriedDocuments)
{
    unsure("first.pdf", invoiceText);

    world.pipeline->askModelAboutUnsure();
    EXPECT_TRUE(world.pipeline->modelRunning());
    // A second call while a pass is running starts nothing, which is why one request is expected
    // below.
    world.pipeline->askModelAboutUnsure();
    waitForThePass();
    EXPECT_EQ(model->requests.size(), 1);

    auto later = unsure("later.pdf", invoiceText);
    runPass();

    // Two in total, not three: first.pdf was tried in the earlier pass and is not asked about
    // again.
    ASSERT_EQ(model->requests.size(), 2);
    EXPECT_TRUE(model->requests.back().prompt.contains("later.pdf"));
    EXPECT_EQ(world.factsOf(later).status, Status::proposed);
}

TEST_F(DocumentPipelineModel, filesAFreshPlacedDocumentAtOnceUnderABatchOfItsOwn)
{
    // These ages sit on either side of the limit: 899 seconds still counts as fresh, 900 does not.
    // Time spent in the test only adds to an age, so the stale document cannot become fresh.
    auto fresh = unsure("fresh.pdf", invoiceText, 899);
    auto stale = unsure("stale.pdf", invoiceText, 900);

    runPass();

    EXPECT_EQ(world.factsOf(fresh).status, Status::filed);
    EXPECT_EQ(world.recordOf(fresh).filePath, *world.factsOf(fresh).proposedPath);
    const auto batch = world.library->latestBatch();
    ASSERT_TRUE(batch);
    EXPECT_TRUE(batch->startsWith("batch-"));
    // The batch holds one move, because the stale document was placed in the same pass but not
    // moved.
    EXPECT_EQ(world.library->moves(*batch).size(), 1);
    EXPECT_EQ(world.factsOf(stale).status, Status::proposed);
    EXPECT_TRUE(QFileInfo::exists(stale.record.filePath));
}

TEST_F(DocumentPipelineModel, judgesFreshnessByThePipelinesClock)
{
    auto document = unsure("monthOld.pdf", invoiceText);
    const QDateTime arrived = world.recordOf(document).createdAt;
    // By the system clock the document is 30 days old, by this one 60 seconds, so it is filed only
    // if the pipeline asks its own clock.
    world.pipeline->setClock([arrived] { return arrived.addSecs(60); });

    runPass();

    EXPECT_EQ(world.factsOf(document).status, Status::filed);
}

TEST_F(DocumentPipelineModel, aClosedFilingGateKeepsAFreshPlacedDocumentProposed)
{
    DocumentPipeline::setFilingOnArrivalGate([] { return false; });
    // The gate is static and would stay closed for later tests. The guard opens it again even when
    // the test leaves early.
    const auto openAgain = qScopeGuard([] { DocumentPipeline::setFilingOnArrivalGate({}); });
    auto fresh = unsure("fresh.pdf", invoiceText, 10);

    runPass();

    EXPECT_EQ(world.factsOf(fresh).status, Status::proposed);
    EXPECT_TRUE(world.factsOf(fresh).proposedPath);
    EXPECT_TRUE(QFileInfo::exists(fresh.record.filePath));
    EXPECT_FALSE(world.library->latestBatch());
}

TEST_F(DocumentPipelineModel, refreshesTheWindowEveryFifteenthStoredCandidate)
{
    QList<PipelineWorld::Document> documents;
    for (int index = 0; index < 30; ++index) {
        // Indexes 14 and 29 are the 15th and 30th candidates, the positions where a refresh is
        // due. The short ones between them are never sent to the model but still count.
        const bool asked = index == 14 || index == 29;
        // Newest first: the first made is the newest.
        documents.append(unsure(QStringLiteral("doc-%1.pdf").arg(index), asked ? invoiceText : "short", 86'400 + index));
    }
    PostCounter posts;

    runPass();

    EXPECT_EQ(model->requests.size(), 2);
    EXPECT_EQ(world.factsOf(documents[14]).status, Status::proposed);
    EXPECT_EQ(posts.count(), 3); // after positions 14 and 29, and the final one
}

TEST_F(DocumentPipelineModel, aCandidateThatFailsToStorePostsNothing)
{
    QList<PipelineWorld::Document> documents;
    for (int index = 0; index < 15; ++index)
        documents.append(unsure(QStringLiteral("doc-%1.pdf").arg(index), index == 14 ? invoiceText : "short", 86'400 + index));
    // The record is marked deleted while its answer is pending, so the result can no longer be
    // stored. That leaves 14 stored candidates, one short of a refresh, and nothing placed that
    // would call for a final post.
    model->whileAnswering = [&](const QString &) {
        Screenshot record = world.recordOf(documents[14]);
        record.isDeleted = true;
        world.library->update(record);
    };
    PostCounter posts;

    runPass();

    EXPECT_EQ(posts.count(), 0);
    EXPECT_EQ(world.factsOf(documents[14]).status, Status::review);
}

TEST_F(DocumentPipelineModel, leavesWhatThePersonDidWhileTheModelThought)
{
    auto trashed = unsure("trashed.pdf", invoiceText);
    auto relabelled = unsure("relabelled.pdf", invoiceText);
    auto filed = unsure("filed.pdf", invoiceText);
    // Each branch acts on the very document being asked about, so the answer arrives after the
    // person's change and has to give way to it.
    model->whileAnswering = [&](const QString &fileName) {
        if (fileName == "trashed.pdf") {
            world.pipeline->trash({ trashed.id() });
        } else if (fileName == "relabelled.pdf") {
            world.pipeline->relabel(relabelled.record.uuid, DocKind::bill);
        } else if (fileName == "filed.pdf") {
            world.pipeline->rename(filed.record.uuid, "Mine");
            world.pipeline->fileProposed(QSet<QString>{ filed.id() }, std::nullopt, false);
        }
    };

    runPass();

    // All three were still asked about, so the outcomes below come from discarding answers and not
    // from skipping documents.
    EXPECT_EQ(model->requests.size(), 3);
    EXPECT_TRUE(world.recordOf(trashed).isDeleted);
    EXPECT_EQ(world.factsOf(trashed).status, Status::review);
    EXPECT_EQ(world.recordOf(relabelled).subcategory, "bill");
    EXPECT_EQ(world.factsOf(relabelled).docKind, "bill");
    EXPECT_EQ(world.factsOf(filed).status, Status::filed);
    EXPECT_EQ(world.recordOf(filed).fileName, "Mine.pdf");
}

TEST_F(DocumentPipelineModel, withoutAModelNothingStartsAndNothingIsLogged)
{
    model->available = false;
    auto document = unsure("scan.pdf", invoiceText);
    CapturedLog log;

    world.pipeline->askModelAboutUnsure();

    EXPECT_FALSE(world.pipeline->modelRunning());
    QCoreApplication::processEvents();
    EXPECT_TRUE(log.lines().isEmpty());
    // Comparing the whole record also shows that no tried tag was added, so the document can still
    // be asked about once a model is there.
    EXPECT_EQ(world.recordOf(document), document.record);
}

TEST_F(DocumentPipelineModel, aModelThatFailsCostsOnlyItsDocument)
{
    // Candidates are taken newest first, so the one second between the ages puts the failing
    // document ahead of the fine one.
    auto failing = unsure("failing.pdf", invoiceText, 86'400);
    auto fine = unsure("fine.pdf", invoiceText, 86'401);
    model->whileAnswering = [&](const QString &fileName) {
        // The exception stays set on the model until replaced, so it is cleared for other files;
        // otherwise fine.pdf would fail too.
        model->thrown = fileName == "failing.pdf" ? std::make_exception_ptr(std::runtime_error("model crashed")) : nullptr;
    };

    runPass();

    // A failed request still counts as tried, while the status stays in review for the person to
    // decide.
    EXPECT_TRUE(world.recordOf(failing).tags.contains(DocumentModelReader::triedTag));
    EXPECT_EQ(world.factsOf(failing).status, Status::review);
    EXPECT_EQ(world.factsOf(fine).status, Status::proposed);
}

TEST_F(DocumentPipelineModel, aPassStoppedForQuittingEndsBeforeItsNextDocument)
{
    QList<PipelineWorld::Document> documents;
    for (int number = 0; number < 3; ++number)
        documents.append(unsure(QStringLiteral("scan-%1.pdf").arg(number), invoiceText, 86'400 * (30 + number)));
    // The stop comes during the first request. That answer is dropped as well, so even the first
    // document keeps its facts and gets no tried tag.
    model->whileAnswering = [](const QString &) { DocumentPipeline::stopPassesUnderWay(); };

    runPass();

    EXPECT_EQ(model->requests.size(), 1);
    for (const auto &document : std::as_const(documents)) {
        EXPECT_EQ(world.factsOf(document), document.facts);
        EXPECT_FALSE(world.recordOf(document).tags.contains(DocumentModelReader::triedTag));
    }

    model->whileAnswering = {};
    runPass();
    // One request from the stopped pass plus three from the new one: the stop applies to passes
    // already under way, not to later ones.
    EXPECT_EQ(model->requests.size(), 4) << "a pass begun after the stop reads every document";
    for (const auto &document : std::as_const(documents))
        EXPECT_EQ(world.factsOf(document).status, Status::proposed);
}

TEST_F(DocumentPipelineModel, aModelThatGoesAwayLeavesTheRestUntriedForItsReturn)
{
    QList<PipelineWorld::Document> documents;
    for (int number = 0; number < 3; ++number)
        documents.append(unsure(QStringLiteral("scan-%1.pdf").arg(number), invoiceText, 86'400 * (30 + number)));
    // The model becomes unavailable while answering the first document. Unlike a stop for
    // quitting, that answer is still used, and only the remaining two are left untouched.
    model->whileAnswering = [this](const QString &) { model->available = false; };

    runPass();

    ASSERT_EQ(model->requests.size(), 1);
    EXPECT_EQ(world.factsOf(documents[0]).status, Status::proposed);
    for (const auto &document : documents.mid(1)) {
        EXPECT_EQ(world.factsOf(document), document.facts);
        EXPECT_FALSE(world.recordOf(document).tags.contains(DocumentModelReader::triedTag));
    }

    model->whileAnswering = {};
    model->available = true;
    runPass();
    // One request before the model went away and two after its return; the first document is not
    // asked about twice.
    EXPECT_EQ(model->requests.size(), 3);
    for (const auto &document : std::as_const(documents))
        EXPECT_EQ(world.factsOf(document).status, Status::proposed);
}
