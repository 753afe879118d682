/*
 * Drives MenuBarPanelModel through loading, File All, Undo and change notices, first over the
 * fakes of PanelWorld and towards the end over a real library and pipeline. The model reads on
 * workers and hears of changes through the notification centre, so a test acts, lets the event
 * loop run until the model is idle, and then compares the card and the counts. Semaphores and held
 * reads stop a worker midway where the order of events matters. A world is declared before its
 * model because the model goes on using the world's services until it is destroyed.
 */
#include "HalvernApp/MenuBar/MenuBarPanelModel.h"

#include "HalvernCore/Database/FullTextRebuild.h"
#include "FakePanelServices.h"
#include "OlderLibrary.h"
#include "HalvernCore/Models/SettingsStorage.h"
#include "HalvernCore/Platform/MovesInFlight.h"
#include "HalvernCore/Services/Documents/DocumentPipeline.h"
#include "HalvernCore/Services/Documents/LifeAdmin.h"
#include "TestEnvironment.h"
#include "UiThreadStatements.h"

#include "QtPrinters.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <thread>

namespace {

using Summary = HalvernDatabase::DocumentSummary;
using CardState = MenuBarPanelModel::CardState;
using CardControl = MenuBarPanelModel::CardControl;

// Runs the event loop while it waits, so queued posts and results from workers are delivered
// meanwhile. It returns as soon as the condition holds and gives up after five seconds.
bool waitFor(const std::function<bool()> &condition)
{
    return QTest::qWaitFor(condition, 5000);
}

// Posts reach the panel through the event loop: let them in, then wait for the loads they
// start, twice over for loads that start more.
void waitForLoads(MenuBarPanelModel &model)
{
    // Events are handled before each wait: a post not yet delivered leaves isLoading() false, and
    // the wait would end before its load had begun.
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::processEvents();
        // A failed ASSERT leaves this helper only, so the calling test goes on and may report
        // further failures that follow from this one.
        ASSERT_TRUE(waitFor([&] { return !model.isLoading(); }));
    }
}

// Padded to five digits, DOC-00000 onwards, so the names are distinct and a set made from them has
// as many members as the list.
QStringList identifiers(int count)
{
    QStringList list;
    for (int index = 0; index < count; ++index)
        list.append(QStringLiteral("DOC-%1").arg(index, 5, 10, QLatin1Char('0')));
    return list;
}

// The posts the centre made, as they were made.
QStringList postsOf(QSignalSpy &spy)
{
    // The first argument of the posted signal is the notification's name; a payload, where there
    // is one, comes second.
    QStringList names;
    for (const QList<QVariant> &post : spy)
        names.append(post.at(0).toString());
    return names;
}

void runFileAll(MenuBarPanelModel &model)
{
    // fileAll() returns while the run is still going, so the helper waits for its end and then for
    // the load that follows.
    model.fileAll();
    ASSERT_TRUE(waitFor([&] { return !model.filing(); }));
    waitForLoads(model);
}

// The Undo runs on a worker: wait for it, then for the load its post starts.
void runUndo(MenuBarPanelModel &model)
{
    model.undo();
    ASSERT_TRUE(waitFor([&] { return !model.undoing(); }));
    waitForLoads(model);
}

// The id is given by hand so that two records of one path can be told apart.
Screenshot record(const QString &path, qint64 id)
{
    Screenshot record;
    record.id = id;
    record.filePath = path;
    record.fileName = QFileInfo(path).fileName();
    return record;
}

TEST(MenuBarPanelModel, showsTheCardOnlyWhenThereIsSomethingToFile)
{
    // The three numbers of a Summary are files waiting, files filed and copies. Files already
    // filed do not bring up the card, copies do, but without a button, since File All needs at
    // least one file waiting. An unreadable library looks the same as one with nothing waiting.
    const struct
    {
        const char *name;
        std::optional<Summary> summary;
        bool card;
        QString text;
        CardControl control;
        std::optional<QString> badge;
    } cases[] = {
        {"unreadable library", std::nullopt, false, "0 files ready to file", CardControl::none, std::nullopt},
        {"nothing waiting", Summary{0, 12, 0}, false, "0 files ready to file", CardControl::none, std::nullopt},
        {"only copies", Summary{0, 0, 3}, true, "0 files ready to file", CardControl::none, "3 copies"},
        {"one copy", Summary{0, 0, 1}, true, "0 files ready to file", CardControl::none, "1 copy"},
        {"one ready", Summary{1, 0, 0}, true, "1 file ready to file", CardControl::fileAll, std::nullopt},
        {"many ready", Summary{1234, 5, 2}, true, "1,234 files ready to file", CardControl::fileAll, "2 copies"},
    };
    for (const auto &entry : cases) {
        // A new world for each case, so no summary or saved state carries over from the case
        // before.
        PanelWorld world;
        world.library->setSummary(entry.summary);
        MenuBarPanelModel model(world.services());
        EXPECT_FALSE(model.showsCard()) << entry.name << ": before the first load";

        model.loadData();
        waitForLoads(model);

        EXPECT_EQ(model.files(), entry.summary) << entry.name;
        EXPECT_EQ(model.showsCard(), entry.card) << entry.name;
        EXPECT_EQ(model.cardState(), CardState::ready) << entry.name;
        EXPECT_EQ(model.readyText(), entry.text) << entry.name;
        EXPECT_EQ(model.cardControl(), entry.control) << entry.name;
        EXPECT_EQ(model.copiesBadge(), entry.badge) << entry.name;
    }
}

TEST(MenuBarPanelModel, writesTheStatusOfARunInThePluralWhileFiling)
{
    // The seven shows up in the last case alone: while a run is going or has filed something, the
    // text comes from the run and not from the summary.
    const Summary summary{7, 0, 0};
    const struct
    {
        bool filing;
        qint64 filedNow;
        QString text;
    } cases[] = {
        {true, 0, "Filing 0 files\u2026"},
        {true, 1, "Filing 1 files\u2026"},
        {true, 1234, "Filing 1,234 files\u2026"},
        {false, 1, "Filed 1 file"},
        {false, 2, "Filed 2 files"},
        {false, 20000, "Filed 20,000 files"},
        {false, 0, "7 files ready to file"},
    };
    for (const auto &entry : cases)
        EXPECT_EQ(MenuBarPanelModel::readyText(summary, entry.filing, entry.filedNow), entry.text) << entry.text.toStdString();
}

TEST(MenuBarPanelModel, filesInChunksOfFiveBelow150AndInAbout30ChunksFromThere)
{
    // The sizes match the larger of five and the count divided by 30, rounded down. For 149 that
    // is 4, so five is used: 29 full chunks and one of 4. For 299 it is 9: 33 chunks make 297 and
    // a 34th takes the last 2.
    const struct
    {
        int proposed;
        qsizetype chunks;
        qsizetype firstSize;
        qsizetype lastSize;
    } cases[] = {
        {1, 1, 1, 1},
        {149, 30, 5, 4},
        {150, 30, 5, 5},
        {299, 34, 9, 2},
        {3000, 30, 100, 100},
    };
    for (const auto &entry : cases) {
        PanelWorld world;
        world.library->proposed = identifiers(entry.proposed);
        MenuBarPanelModel model(world.services());

        runFileAll(model);

        const QList<FakePanelPipeline::Call> &calls = world.pipeline->filings;
        // Asserted before front() and back(), which are undefined on an empty list.
        ASSERT_EQ(calls.size(), entry.chunks) << entry.proposed;
        EXPECT_EQ(calls.front().uuids.size(), entry.firstSize) << entry.proposed;
        EXPECT_EQ(calls.back().uuids.size(), entry.lastSize) << entry.proposed;
        QSet<QString> filed;
        for (const FakePanelPipeline::Call &call : calls) {
            EXPECT_EQ(call.batch, *model.filedBatch());
            // The chunks are filed silently; the run makes a single post once it is over.
            EXPECT_FALSE(call.notify);
            filed.unite(call.uuids);
        }
        // The union must equal the proposals and the total below their number, so a document left
        // out or filed twice would show.
        EXPECT_EQ(filed, QSet<QString>(world.library->proposed->begin(), world.library->proposed->end()));
        EXPECT_EQ(model.filedNow(), entry.proposed);
    }
}

TEST(MenuBarPanelModel, readsAtMost20000ProposedDocumentsUnderOneNewBatch)
{
    PanelWorld world;
    // One more than the limit, so a run that did not pass the limit on would file 20001.
    world.library->proposed = identifiers(20001);
    MenuBarPanelModel model(world.services());

    runFileAll(model);

    EXPECT_EQ(world.library->proposedLimitAsked, 20000);
    EXPECT_EQ(model.filedNow(), 20000);
    const QString batch = model.filedBatch().value_or(QString());
    EXPECT_TRUE(batch.startsWith("batch-")) << batch.toStdString();
    // Six characters of prefix and the 36 of a UUID written without braces.
    EXPECT_EQ(batch.size(), 42);
    // The UUID has to be in upper case behind a prefix in lower case. toUpper() raises the prefix
    // as well, so it is put back before comparing.
    EXPECT_EQ(batch, batch.toUpper().replace("BATCH-", "batch-"));
    // fromString() gives a null UUID for malformed text, so this checks the part after the prefix.
    EXPECT_FALSE(QUuid::fromString(batch.mid(6)).isNull());
}

TEST(MenuBarPanelModel, countsUpChunkByChunkAndGoesOnPastAChunkThatThrows)
{
    PanelWorld world;
    world.library->proposed = identifiers(20);
    // Twenty documents make four chunks of five, with calls numbered from zero. The second throws
    // and the third files just one of its five, so the total has to come from what the pipeline
    // returns and not from the chunk sizes.
    world.pipeline->filing = [](const QSet<QString> &uuids, int call) -> qint64 {
        if (call == 1)
            throw std::runtime_error("the disk is full");
        return call == 2 ? 1 : uuids.size();
    };
    MenuBarPanelModel model(world.services());
    QList<std::pair<bool, qint64>> seen;
    QObject::connect(&model, &MenuBarPanelModel::changed, [&] { seen.append({model.filing(), model.filedNow()}); });

    runFileAll(model);

    EXPECT_EQ(world.pipeline->filings.size(), 4);
    // One term for each chunk; the one that threw adds nothing, and the last is still filed.
    EXPECT_EQ(model.filedNow(), 5 + 0 + 1 + 5);
    QList<qint64> counts;
    for (const auto &[filing, count] : seen) {
        // The changed signal may come more than once with the same count, so repeats are folded.
        // The chunk that threw brings no new number, which leaves 0, 5, 6 and 11.
        if (filing && (counts.isEmpty() || counts.back() != count))
            counts.append(count);
    }
    EXPECT_EQ(counts, (QList<qint64>{0, 5, 6, 11}));
    EXPECT_EQ(model.cardState(), CardState::filed);
    EXPECT_EQ(model.readyText(), "Filed 11 files");
    EXPECT_EQ(model.cardControl(), CardControl::undo);
}

TEST(MenuBarPanelModel, letsTheEventLoopRunBetweenChunks)
{
    PanelWorld world;
    world.library->proposed = identifiers(15);
    int delivered = 0;
    int queued = 0;
    world.onYield = [&] {
        ++queued;
        // Queued, so it is delivered only when the event loop runs. The count of deliveries at the
        // start of a chunk therefore tells whether the loop ran since the chunk before.
        QMetaObject::invokeMethod(&world.center, [&] { ++delivered; }, Qt::QueuedConnection);
    };
    QList<int> deliveredAtChunk;
    world.pipeline->filing = [&](const QSet<QString> &uuids, int) -> qint64 {
        deliveredAtChunk.append(delivered);
        return uuids.size();
    };
    MenuBarPanelModel model(world.services());

    runFileAll(model);

    // Three chunks have two gaps between them, so there is no yield after the last. Chunks run
    // back to back would have seen 0, 0, 0 below.
    EXPECT_EQ(queued, 2);
    EXPECT_EQ(deliveredAtChunk, (QList<int>{0, 1, 2}));
}

TEST(MenuBarPanelModel, postsDocumentsChangedOnceAtTheEndAndThenReloads)
{
    PanelWorld world;
    world.library->proposed = identifiers(12);
    world.library->setSummary(Summary{12, 0, 0});
    MenuBarPanelModel model(world.services());
    QSignalSpy posts(&world.center, &NotificationCenter::posted);
    // Minus one tells a last chunk that was never reached from one that found no posts.
    int postsBeforeTheLastChunk = -1;
    world.pipeline->filing = [&](const QSet<QString> &uuids, int call) -> qint64 {
        // Twelve documents go as 5, 5 and 2, so call 2 is the last chunk.
        if (call == 2)
            postsBeforeTheLastChunk = int(posts.size());
        return uuids.size();
    };

    runFileAll(model);

    EXPECT_EQ(postsBeforeTheLastChunk, 0);
    EXPECT_EQ(postsOf(posts), QStringList{Notifications::documentsChanged});
    // The run's own post also comes back to the model, and must not start a second load beside the
    // one the run makes.
    EXPECT_EQ(world.library->summaryReads, 1) << "the run's own load at its end";
}

TEST(MenuBarPanelModel, aRunIgnoresDocumentsChangedButNotANewScreenshot)
{
    const struct
    {
        QString posted;
        int reads; // summary reads once the run has ended and loaded
    } cases[] = {
        {Notifications::documentsChanged, 1},
        {Notifications::screenshotProcessed, 2},
    };
    for (const auto &entry : cases) {
        PanelWorld world;
        world.library->proposed = identifiers(10);
        world.pipeline->filing = [&](const QSet<QString> &uuids, int call) -> qint64 {
            // Posted from inside the first of two chunks, so it arrives while the run is still
            // going.
            if (call == 0)
                world.center.post(entry.posted);
            return uuids.size();
        };
        MenuBarPanelModel model(world.services());

        runFileAll(model);

        EXPECT_EQ(world.library->summaryReads, entry.reads) << entry.posted.toStdString();
    }
}

TEST(MenuBarPanelModel, aRunThatFilesNothingReturnsToReady)
{
    // The summary keeps saying eight, so with nothing filed the card goes back to offering those
    // eight instead of claiming that some were filed.
    const struct
    {
        const char *name;
        std::optional<QStringList> proposed;
        std::function<qint64(const QSet<QString> &, int)> filing;
    } cases[] = {
        {"no proposed documents", QStringList(), nullptr},
        {"unreadable proposals", std::nullopt, nullptr},
        {"every file gone", identifiers(8), [](const QSet<QString> &, int) -> qint64 { return 0; }},
    };
    for (const auto &entry : cases) {
        PanelWorld world;
        world.library->setSummary(Summary{8, 0, 0});
        world.library->proposed = entry.proposed;
        world.pipeline->filing = entry.filing;
        MenuBarPanelModel model(world.services());
        QSignalSpy posts(&world.center, &NotificationCenter::posted);

        runFileAll(model);

        EXPECT_EQ(model.cardState(), CardState::ready) << entry.name;
        EXPECT_EQ(model.cardControl(), CardControl::fileAll) << entry.name;
        EXPECT_EQ(model.readyText(), "8 files ready to file") << entry.name;
        // The post is made even when nothing was filed, and exactly once.
        EXPECT_EQ(postsOf(posts), QStringList{Notifications::documentsChanged}) << entry.name;
    }
}

TEST(MenuBarPanelModel, fileAllDoesNotStartTwice)
{
    PanelWorld world;
    world.library->proposed = identifiers(10);
    MenuBarPanelModel model(world.services());

    model.fileAll();
    // Read straight after fileAll(), so the batch has to be set before the call returns. The
    // second call must neither replace it nor add to the two chunks that ten documents make.
    const std::optional<QString> batch = model.filedBatch();
    model.fileAll();
    ASSERT_TRUE(waitFor([&] { return !model.filing(); }));

    EXPECT_EQ(world.pipeline->filings.size(), 2);
    EXPECT_EQ(model.filedBatch(), batch);
}

TEST(MenuBarPanelModel, undoTakesBackExactlyItsRunAndKeepsTheFiledStateUntilThen)
{
    PanelWorld world;
    world.library->proposed = identifiers(1);
    world.library->setSummary(Summary{1, 0, 0});
    MenuBarPanelModel model(world.services());
    runFileAll(model);
    // Copied before the Undo, which clears the model's batch.
    const QString batch = *model.filedBatch();
    // What the library says once the file is filed: nothing is waiting, so it is the finished run
    // alone that keeps the card up through the reloads.
    world.library->setSummary(Summary{0, 1, 0});

    // New arrivals and reloads leave the filed state in place.
    world.center.post(Notifications::screenshotProcessed);
    world.center.post(Notifications::documentsChanged);
    waitForLoads(model);
    EXPECT_EQ(model.readyText(), "Filed 1 file");
    EXPECT_EQ(model.cardControl(), CardControl::undo);
    EXPECT_TRUE(model.showsCard());

    // The fake's summary does not follow the Undo by itself, so the count it should find
    // afterwards is set here.
    world.library->setSummary(Summary{1, 0, 0});
    // The spy starts after the posts made above, so just the Undo's own post is counted.
    QSignalSpy posts(&world.center, &NotificationCenter::posted);
    runUndo(model);

    EXPECT_EQ(world.pipeline->undone, QStringList{batch});
    EXPECT_EQ(model.filedNow(), 0);
    EXPECT_FALSE(model.filedBatch());
    EXPECT_EQ(postsOf(posts), QStringList{Notifications::documentsChanged});
    EXPECT_EQ(model.readyText(), "1 file ready to file");
    EXPECT_EQ(model.cardControl(), CardControl::fileAll);
}

TEST(MenuBarPanelModel, undoesOnAWorkerSayingSoAndStartsNoOtherRunMeanwhile)
{
    PanelWorld world;
    world.library->proposed = identifiers(12);
    world.library->setSummary(Summary{12, 0, 0});
    MenuBarPanelModel model(world.services());
    runFileAll(model);
    const QString batch = *model.filedBatch();
    // The worker releases the first semaphore once it is inside the Undo and then waits on the
    // second, which holds the Undo open while the test looks at the model. The time limit keeps a
    // failing test from hanging.
    QSemaphore undoing;
    QSemaphore mayFinish;
    world.pipeline->whileUndoing = [&] {
        undoing.release();
        EXPECT_TRUE(mayFinish.tryAcquire(1, 20000));
    };
    // Taken after the run has loaded, so what follows is measured from here.
    const int reads = world.library->summaryReads;
    QSignalSpy posts(&world.center, &NotificationCenter::posted);

    model.undo();
    // This blocks the UI thread without running its event loop, so the Undo has to reach its
    // worker with no help from that loop.
    ASSERT_TRUE(undoing.tryAcquire(1, 5000));
    // While the files go back: a second Undo, File All and the pipeline's posts start nothing.
    model.undo();
    model.fileAll();
    world.center.post(Notifications::documentsChanged);
    QTest::qWait(20); // ample for the post to reach the panel and be seen to start nothing
    EXPECT_TRUE(model.undoing());
    EXPECT_FALSE(model.filing());
    EXPECT_EQ(model.cardState(), CardState::undoing);
    EXPECT_EQ(model.cardControl(), CardControl::progress);
    EXPECT_EQ(model.readyText(), "Undoing 12 files\u2026");
    EXPECT_TRUE(model.showsCard());
    // The post that arrived meanwhile has started no read; the Undo makes its own once it ends,
    // which is the one more counted below.
    EXPECT_EQ(world.library->summaryReads, reads);
    mayFinish.release();
    ASSERT_TRUE(waitFor([&] { return !model.undoing(); }));
    waitForLoads(model);

    EXPECT_NE(world.pipeline->undoThread.load(), QThread::currentThread());
    EXPECT_EQ(world.pipeline->undone, QStringList{batch});
    // The three chunks belong to the first run, 5, 5 and 2.
    EXPECT_EQ(world.pipeline->filings.size(), 3) << "File All during the Undo filed nothing";
    EXPECT_EQ(postsOf(posts), (QStringList{Notifications::documentsChanged, Notifications::documentsChanged}))
        << "the test's own post, then the Undo's";
    EXPECT_EQ(world.library->summaryReads, reads + 1);
    EXPECT_EQ(model.cardState(), CardState::ready);
    EXPECT_EQ(model.filedNow(), 0);
    EXPECT_EQ(MenuBarPanelModel::undoingText(1), "Undoing 1 file\u2026");
    EXPECT_EQ(MenuBarPanelModel::undoingText(3000), "Undoing 3,000 files\u2026");
}

// The app quits with the panel: the files it is moving back are not left to a worker that
// outlives it (and the library with it).
TEST(MenuBarPanelModel, thePanelGoingWaitsForTheUndoUnderWay)
{
    PanelWorld world;
    world.library->proposed = identifiers(3);
    // Held by pointer so that the test picks the moment of its destruction.
    auto model = std::make_unique<MenuBarPanelModel>(world.services());
    runFileAll(*model);
    QSemaphore undoing;
    QSemaphore mayFinish;
    // Written on the worker and read here, hence atomic.
    std::atomic<bool> finished = false;
    world.pipeline->whileUndoing = [&] {
        undoing.release();
        EXPECT_TRUE(mayFinish.tryAcquire(1, 20000));
        finished = true;
    };
    model->undo();
    ASSERT_TRUE(undoing.tryAcquire(1, 5000));

    std::thread letGo([&] {
        // The Undo ends only after the panel has begun to go, which must wait for it.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        mayFinish.release();
    });
    // This call blocks in the destructor until the Undo has ended, so the release has to come from
    // another thread.
    model.reset();
    // True only if the destructor waited; had it returned at once, the worker would still be held
    // for about 100 milliseconds.
    EXPECT_TRUE(finished);
    // A std::thread that is still joinable when destroyed ends the process.
    letGo.join();
}

TEST(MenuBarPanelModel, aFailedUndoStillReturnsToReadyAndReloads)
{
    PanelWorld world;
    world.library->proposed = identifiers(3);
    MenuBarPanelModel model(world.services());
    runFileAll(model);
    world.pipeline->undoThrows = true;
    // Counted after the run's own load, so the one read more is the reload after the failed Undo.
    const int reads = world.library->summaryReads;

    runUndo(model);

    EXPECT_EQ(world.pipeline->undone.size(), 1);
    EXPECT_EQ(model.cardState(), CardState::ready);
    EXPECT_EQ(world.library->summaryReads, reads + 1);
}

TEST(MenuBarPanelModel, undoWithoutARunTakesNothingBack)
{
    PanelWorld world;
    MenuBarPanelModel model(world.services());

    runUndo(model);

    EXPECT_TRUE(world.pipeline->undone.isEmpty()) << "no batch: the library's latest must not be undone";
}

TEST(MenuBarPanelModel, takesRecentScreenshotsWhoseFilesExistOncePerPath)
{
    TestFolder folder;
    const QString first = folder.write("first.png", "png");
    const QString second = folder.write("second.png", "png");
    Screenshot document = record(folder.write("bill.pdf", "pdf"), 1);
    document.subcategory = QStringLiteral("invoice");
    // Record 1 has its file but is a document, an invoice, 2 has no file, and 4 repeats the path
    // of 3. That leaves 3 and 5: the first record of a path wins and the given order stays.
    const QList<Screenshot> newest = {document, record(folder.filePath("deleted.png"), 2), record(first, 3),
                                      record(first, 4), record(second, 5)};

    const QList<Screenshot> taken = MenuBarPanelModel::takeRecent(newest);

    ASSERT_EQ(taken.size(), 2);
    EXPECT_EQ(taken[0].id, 3);
    EXPECT_EQ(taken[1].id, 5);
}

TEST(MenuBarPanelModel, loadsTheTwentyNewestRecordsAndHidesWhatAFailedReadFeeds)
{
    TestFolder folder;
    PanelWorld world;
    world.library->setSummary(Summary{2, 0, 0});
    world.library->setNewest(QList<Screenshot>{record(folder.write("a.png", "png"), 1)});
    MenuBarPanelModel model(world.services());
    QSignalSpy loaded(&model, &MenuBarPanelModel::loaded);

    model.loadData();
    waitForLoads(model);
    EXPECT_EQ(world.library->newestLimitAsked, 20);
    EXPECT_EQ(model.recentScreenshots().size(), 1);
    EXPECT_EQ(loaded.size(), 1);

    // No value stands for a read that failed. What the earlier load found must not stay on show,
    // and loaded is still emitted so that listeners learn the load is over.
    world.library->setSummary(std::nullopt);
    world.library->setNewest(std::nullopt);
    model.loadData();
    waitForLoads(model);
    EXPECT_FALSE(model.files());
    EXPECT_TRUE(model.recentScreenshots().isEmpty());
    EXPECT_EQ(loaded.size(), 2);
}

TEST(MenuBarPanelModel, foldsTriggersDuringALoadIntoOneMoreAndKeepsTheNewestResult)
{
    PanelWorld world;
    // Reads now block on their worker until released, which keeps the first load open while the
    // triggers arrive.
    world.library->holdReads();
    world.library->setSummary(Summary{1, 0, 0});
    MenuBarPanelModel model(world.services());

    model.loadData();
    ASSERT_TRUE(waitFor([&] { return model.isLoading(); }));
    world.center.post(Notifications::screenshotProcessed);
    world.center.post(Notifications::menuBarWillOpen);
    world.center.post(Notifications::documentsChanged);
    model.loadData();
    // The posts reach the panel while its read is still held.
    QCoreApplication::processEvents();
    // Set while the first read is held, so the final summary has to be this newer one.
    world.library->setSummary(Summary{4, 0, 0});
    // More permits than reads are expected, so a surplus read would not hang but show in the count
    // below.
    world.library->release(10);
    waitForLoads(model);

    // One read for the load under way and one more for the three posts and the second loadData()
    // together.
    EXPECT_EQ(world.library->summaryReads, 2);
    EXPECT_EQ(model.files(), (Summary{4, 0, 0}));
}

TEST(MenuBarPanelModel, theSwitchShowsAndSavesAutomaticFiling)
{
    PanelWorld world;
    // Set to false first, so that switching it on is a real change whatever the default is.
    world.settings.update([](AppSettings &settings) { settings.autoFileNewDocuments = false; });
    MenuBarPanelModel model(world.services());
    QSignalSpy changed(&model, &MenuBarPanelModel::changed);
    EXPECT_FALSE(model.autoFileNewDocuments());

    model.setAutoFileNewDocuments(true);

    EXPECT_TRUE(model.autoFileNewDocuments());
    // Read from the storage and not from the model, which shows that the switch was saved and not
    // merely shown.
    EXPECT_TRUE(SettingsStorage::current().autoFileNewDocuments);
    EXPECT_GE(changed.size(), 1);
}

TEST(MenuBarPanelModel, opensTheDocumentsWindowAndItsPlaceAMomentLater)
{
    for (const QString &place : {QStringLiteral("ready"), QStringLiteral("cleanUp")}) {
        PanelWorld world;
        MenuBarPanelModel model(world.services());
        QSignalSpy closing(&model, &MenuBarPanelModel::closeRequested);
        QSignalSpy posts(&world.center, &NotificationCenter::posted);
        QElapsedTimer clock;
        clock.start();
        qint64 postedAfter = -1;
        // The time is taken as the post is made, not after the wait below, whose polling would add
        // to it and could hide a post that came too early.
        QObject::connect(&world.center, &NotificationCenter::posted, [&] { postedAfter = clock.elapsed(); });

        model.openFiles(place);

        // Closing and opening have both happened by the time openFiles() returns; the place is
        // what follows later through the event loop.
        EXPECT_EQ(closing.size(), 1) << place.toStdString();
        EXPECT_EQ(world.actions.calls, QStringList{"openFiles"}) << place.toStdString();
        EXPECT_TRUE(posts.isEmpty()) << place.toStdString();
        ASSERT_TRUE(waitFor([&] { return !posts.isEmpty(); })) << place.toStdString();
        EXPECT_EQ(posts.front().at(0).toString(), Notifications::showPlace);
        EXPECT_EQ(posts.front().at(1).toString(), place);
        EXPECT_GE(postedAfter, 200) << place.toStdString();
    }
}

TEST(MenuBarPanelModel, eachWindowRowClosesThePanelThenAsksTheShell)
{
    using Window = MenuBarPanelModel::Window;
    const struct
    {
        Window window;
        const char *call;
    } cases[] = {
        {Window::files, "openFiles"},
        {Window::screenshots, "openMainWindow"},
        {Window::capture, "triggerScreenshot"},
        {Window::settings, "openSettings"},
    };
    for (const auto &entry : cases) {
        PanelWorld world;
        MenuBarPanelModel model(world.services());
        QStringList order;
        QObject::connect(&model, &MenuBarPanelModel::closeRequested, [&] {
            order.append("close");
            // The calls made so far are copied at the moment of closing. Had the window been
            // opened first, its call would stand behind close in the list.
            order.append(world.actions.calls);
        });

        model.open(entry.window);

        EXPECT_EQ(order, QStringList{"close"}) << entry.call << ": closed before the window opens";
        EXPECT_EQ(world.actions.calls, QStringList{entry.call});
    }

    PanelWorld lone;
    lone.withActions = false;
    MenuBarPanelModel model(lone.services());
    QSignalSpy closing(&model, &MenuBarPanelModel::closeRequested);
    model.open(Window::settings);
    EXPECT_EQ(closing.size(), 1) << "without a delegate the row only closes the panel";
}

}

TEST(MenuBarPanelModel, saysTheLibraryIsUpdatingWhileAnOlderSearchIndexIsRebuiltAndThenHidesIt)
{
    TestFolder folder;
    const int records = 1200; // more than the first batch
    // The library is written to disk in its older form before it is opened, which is what gives
    // the rebuild its work.
    makeOlderLibrary(folder.path(), records);
    HalvernDatabase library(folder.path());
    FullTextRebuild rebuild([&]() -> HalvernDatabase & { return library; });
    PanelWorld world;
    MenuBarPanelModel::Services services = world.services();
    // The model keeps a plain pointer, so the rebuild is declared before the model and outlives
    // it.
    services.rebuild = &rebuild;

    MenuBarPanelModel model(services);
    QList<std::optional<HalvernDatabase::FullTextProgress>> seen;
    QObject::connect(&model, &MenuBarPanelModel::changed, [&] { seen.append(model.libraryUpdate()); });
    // Search reads the old index until the new one is whole.
    EXPECT_EQ(library.allScreenshots({.searchQuery = "needle", .limit = 10}).size(), 1);

    ASSERT_TRUE(QTest::qWaitFor([&] { return !rebuild.running(); }, 20000));
    EXPECT_EQ(model.libraryUpdate(), std::nullopt);
    // Progress counts up batch by batch, then the row goes.
    ASSERT_GE(seen.size(), 3);
    EXPECT_EQ(seen.first(), (HalvernDatabase::FullTextProgress{0, records}));
    EXPECT_EQ(seen.at(1), (HalvernDatabase::FullTextProgress{FullTextRebuild::firstBatchSize, records}));
    // The bounds leave out the first entry, checked above, and the last, which has no value. Those
    // between must rise strictly and stay below the total, so a finished rebuild shows as no row
    // and not as a full one.
    for (qsizetype index = 1; index + 1 < seen.size(); ++index) {
        ASSERT_TRUE(seen.at(index).has_value());
        EXPECT_GT(seen.at(index)->done, seen.at(index - 1)->done);
        EXPECT_LT(seen.at(index)->done, records);
    }
    EXPECT_EQ(seen.last(), std::nullopt);
    // 500 of 1200 is 41.67 percent, which is rounded down.
    EXPECT_EQ(MenuBarPanelModel::libraryUpdatePercent({500, records}), 41);
    EXPECT_EQ(MenuBarPanelModel::libraryUpdateText(), "Updating the library...");
    EXPECT_EQ(library.fullTextRebuild(), std::nullopt);
    const QList<Screenshot> found = library.allScreenshots({.searchQuery = "needle", .limit = 10});
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found.first().fileName, "r7.png");
}

namespace {

// The real library's reads, the counts among them counted.
class CountedReads : public PanelLibrary
{
public:
    // Hands the library to the real implementation as a function, and the methods below pass their
    // calls on to it.
    explicit CountedReads(HalvernDatabase &library)
        : m_inner(PanelLibrary::over([&library]() -> HalvernDatabase & { return library; }))
    {
    }

    // Atomic because the model reads on workers while the test compares on its own thread.
    std::atomic<int> counts{0};

    // Not counted, so the test can ask for a fresh summary to compare with and leave the model's
    // tally alone.
    Summary documentSummary() override { return m_inner->documentSummary(); }
    HalvernDatabase::CountedSummary countedSummary() override
    {
        ++counts;
        return m_inner->countedSummary();
    }
    QList<Screenshot> newestRecords(qint64 limit) override { return m_inner->newestRecords(limit); }
    QStringList proposedDocuments(qint64 limit) override { return m_inner->proposedDocuments(limit); }

private:
    std::shared_ptr<PanelLibrary> m_inner;
};

} // namespace

// A real library and pipeline through what a person does: after every step the panel's
// counts are what a fresh count says, and only the change it cannot follow is counted again.
TEST(MenuBarPanelModel, followsTheLibrarysChangesToExactlyAFreshCount)
{
    TestFolder folder;
    HalvernDatabase library(folder.filePath("data"));
    MovesInFlight notes(folder.filePath("moves-in-flight"));
    DocumentPipeline pipeline(library, LifeAdmin::shared(), notes);
    PanelWorld world;
    auto reads = std::make_shared<CountedReads>(library);
    MenuBarPanelModel::Services services = world.services();
    services.library = reads;
    services.pipeline = PanelPipeline::over([&]() -> DocumentPipeline & { return pipeline; });
    // The shared centre instead of the world's own, so that what the real library and pipeline
    // post reaches the model.
    services.center = &NotificationCenter::shared();
    MenuBarPanelModel model(services);

    QList<Screenshot> added;
    const auto add = [&](const QString &name, FileFacts::Status status, const QByteArray &bytes) {
        const QString path = folder.write("Downloads/" + name, bytes);
        Screenshot record;
        record.filePath = path;
        record.fileName = name;
        record.createdAt = QDateTime::currentDateTimeUtc();
        record.modifiedAt = record.createdAt;
        record.fileSize = bytes.size();
        record.mimeType = "application/pdf";
        record.subcategory = "invoice";
        record.ocrText = QStringLiteral("Invoice 2025 total 12.00 EUR");
        // The hash comes from the bytes, so two files written with the same content count as
        // copies of each other.
        record.cryptographicHash = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
        DocumentFacts understood;
        understood.kind = DocKind::invoice;
        FileFacts facts(record.uuid, FileKind::pdf, understood, folder.filePath("Documents/" + name), path, status);
        library.writeDocument({.record = &record, .facts = &facts});
        added.append(record);
    };
    // The braces are dropped and the letters raised, the form of identifier that fileProposed and
    // trash are given here.
    const auto uuidText = [&](int index) { return added.at(index).uuid.toString(QUuid::WithoutBraces).toUpper(); };

    // Each step works on what the one before left behind, so the order matters. In added, 0 is
    // a.pdf, 1 is b.pdf and 2 the copy of the first. The number is a running total: one count when
    // the panel opens, and a second only after the tidy.
    const struct
    {
        const char *step;
        int counts; // the counts read so far
        std::function<void()> act;
    } steps[] = {
        {"the panel opens", 1, [&] { model.loadData(); }},
        {"two documents arrive, proposed", 1,
         [&] {
             add("a.pdf", FileFacts::Status::proposed, "first");
             add("b.pdf", FileFacts::Status::proposed, "second");
         }},
        {"a copy of the first arrives for review", 1, [&] { add("a copy.pdf", FileFacts::Status::review, "first"); }},
        {"the copy is proposed", 1, [&] { pipeline.relabel(added.at(2).uuid, DocKind::receipt); }},
        {"File All", 1, [&] { runFileAll(model); }},
        {"its undo", 1, [&] { runUndo(model); }},
        {"one is filed from the list", 1, [&] { pipeline.fileProposed(QSet<QString>{uuidText(1)}, std::nullopt, false); }},
        {"a correction keeps one where it is", 1, [&] { pipeline.leave(added.at(0).uuid); }},
        {"the copy goes to the Trash", 1, [&] { pipeline.trash({uuidText(2)}); }},
        {"a re-read of the whole library", 1, [&] { pipeline.rereadNow(SettingsStorage::current()); }},
        {"the filing is undone", 1, [&] { pipeline.undo(std::nullopt); }},
        {"a record is removed", 1, [&] { library.remove(*library.screenshot(added.at(1).uuid)); }},
        {"a tidy retires a document whose file is gone", 2,
         [&] {
             QFile::remove(library.screenshot(added.at(0).uuid)->filePath);
             library.tidyLibrary();
         }},
    };
    for (const auto &step : steps) {
        step.act();
        waitForLoads(model);
        ASSERT_TRUE(model.files()) << step.step;
        // The left side was kept up by adding changes, the right is counted now, so an error in a
        // single change shows at the step that made it.
        EXPECT_EQ(*model.files(), library.documentSummary()) << step.step;
        EXPECT_EQ(reads->counts, step.counts) << step.step;
    }
    // The sequence moves on with the changes the model takes in, so this rules out steps that pass
    // merely because nothing was announced.
    EXPECT_GT(model.countsSequence(), 8) << "the steps above were followed, not counted";
}

// Opening the panel, File All and its Undo over the app's own wiring (its library, pipeline,
// settings and centre): the files go and come back, the counts follow, and not one statement
// runs on the UI thread.
TEST(MenuBarPanelModel, filesAndUndoesARealRunWithTheLibraryOnlyOnWorkers)
{
    TestFolder folder;
    // The process-wide library and not one in the test's folder, so the exact counts below need it
    // to hold no other documents at this point.
    HalvernDatabase &library = HalvernDatabase::shared();
    MenuBarPanelModel::Services services = MenuBarPanelModel::Services::standard({});
    QStringList arrived;
    for (int index = 0; index < 12; ++index) {
        const QString name = QStringLiteral("bill-%1.pdf").arg(index);
        const QByteArray bytes = name.toUtf8();
        Screenshot record;
        record.filePath = folder.write("Downloads/" + name, bytes);
        record.fileName = name;
        record.createdAt = QDateTime::currentDateTimeUtc();
        record.modifiedAt = record.createdAt;
        record.fileSize = bytes.size();
        record.subcategory = "invoice";
        record.cryptographicHash = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
        DocumentFacts understood;
        understood.kind = DocKind::invoice;
        FileFacts facts(record.uuid, FileKind::pdf, understood, folder.filePath("Documents/" + name), record.filePath,
                        FileFacts::Status::proposed);
        library.writeDocument({.record = &record, .facts = &facts});
        arrived.append(record.filePath);
    }
    // Counts how many of the arrived files exist in one of the two folders. Any text other than
    // Downloads stands for Documents, where the files keep their names.
    const auto onDisk = [&](const QString &where) {
        int count = 0;
        for (const QString &path : std::as_const(arrived))
            count += QFileInfo::exists(where == "Downloads" ? path : folder.filePath("Documents/" + QFileInfo(path).fileName()));
        return count;
    };
    // Begins after the documents were written, since that writing is done on this thread and would
    // be recorded too.
    UiThreadStatements onTheUiThread(library);
    MenuBarPanelModel model(services);

    model.loadData();
    waitForLoads(model);
    ASSERT_EQ(model.files(), (Summary{12, 0, 0}));

    runFileAll(model);
    EXPECT_EQ(model.filedNow(), 12);
    EXPECT_EQ(onDisk("Documents"), 12);
    EXPECT_EQ(model.files(), (Summary{0, 12, 0}));

    runUndo(model);
    EXPECT_EQ(onDisk("Downloads"), 12);
    EXPECT_EQ(onDisk("Documents"), 0);
    EXPECT_EQ(model.files(), (Summary{12, 0, 0}));
    EXPECT_EQ(model.cardControl(), CardControl::fileAll);

    // Taken at the very end, so opening, filing, undoing and the loads between are covered
    // together.
    EXPECT_EQ(onTheUiThread.take(), QStringList());
}

// How the panel takes each change notice after a count of library 7 as of change 40.
TEST(MenuBarPanelModel, addsOnlyTheNextChangeOfItsLibraryAndCountsAgainOtherwise)
{
    using Change = HalvernDatabase::CountsChange;
    // The model holds {5, 5, 1} as of change 40 of library 7. Change 41 adds {1, -1, 2} and gives
    // {6, 4, 3}. Change 40 is already in the count and library 8 is another one, so both are
    // ignored. Change 42 leaves a gap, a notice without a summary cannot be added, and 5 - 6 would
    // be negative, so these three make the model count again.
    const struct
    {
        const char *notice;
        Change change;
        Summary shown; // once the notice is taken (a count gives {9, 9, 9})
        int counts;
    } cases[] = {
        {"the next change", {7, 41, Summary{1, -1, 2}}, Summary{6, 4, 3}, 1},
        {"one the count holds", {7, 40, Summary{1, 0, 0}}, Summary{5, 5, 1}, 1},
        {"another library's", {8, 41, Summary{1, 0, 0}}, Summary{5, 5, 1}, 1},
        {"one after a missed change", {7, 42, Summary{1, 0, 0}}, Summary{9, 9, 9}, 2},
        {"one too broad to follow", {7, 41, std::nullopt}, Summary{9, 9, 9}, 2},
        {"one that would go below nothing", {7, 41, Summary{0, -6, 0}}, Summary{9, 9, 9}, 2},
    };
    for (const auto &entry : cases) {
        PanelWorld world;
        world.library->setSummary(Summary{5, 5, 1});
        // The library's number and the last change its count includes.
        world.library->numbered = std::pair<quint64, qint64>(7, 40);
        MenuBarPanelModel model(world.services());
        model.loadData();
        waitForLoads(model);
        // Set after the first load, so the nines appear only if the notice made the model count
        // again.
        world.library->setSummary(Summary{9, 9, 9});

        world.center.post(Notifications::documentCountsChanged, QVariant::fromValue(entry.change));
        waitForLoads(model);

        EXPECT_EQ(model.files(), entry.shown) << entry.notice;
        EXPECT_EQ(world.library->summaryReads, entry.counts) << entry.notice;
    }
}

// Notices that come while a count runs wait for it: those it holds are dropped, the rest added.
TEST(MenuBarPanelModel, addsTheChangesAfterACountThatCameWhileItRan)
{
    using Change = HalvernDatabase::CountsChange;
    PanelWorld world;
    world.library->holdReads();
    world.library->setSummary(Summary{5, 0, 0});
    // The held count belongs to library 3 and includes its changes up to 11.
    world.library->numbered = std::pair<quint64, qint64>(3, 11);
    MenuBarPanelModel model(world.services());
    model.loadData();
    ASSERT_TRUE(waitFor([&] { return model.isLoading(); }));

    // Changes 10 and 11 are in the count already and are dropped; 12 and 13 each add one file, so
    // 5 becomes 7.
    for (qint64 sequence = 10; sequence <= 13; ++sequence)
        world.center.post(Notifications::documentCountsChanged, QVariant::fromValue(Change{3, sequence, Summary{1, 0, 0}}));
    // The posts reach the panel while its read is still held.
    QCoreApplication::processEvents();
    // Room for a single read: a second count would stay held, and the wait below would fail.
    world.library->release(1);
    waitForLoads(model);

    EXPECT_EQ(model.files(), (Summary{7, 0, 0}));
    EXPECT_EQ(model.countsSequence(), 13);
    EXPECT_EQ(world.library->summaryReads, 1);
}

// The tray's File All files what Ready to File lists: an installer of something installed
// waits in Clean Up instead, and stays where it is.
TEST(PanelLibrary, leavesInstallersOfWhatIsInstalledOutOfWhatFileAllFiles)
{
    TestFolder folder;
    HalvernDatabase library(folder.filePath("data"));
    // A shell script that plays the package tool and reports one installed package, photomixer, so
    // the result does not depend on what this machine has installed.
    const QString dpkgQuery = folder.write("dpkg-query", "#!/bin/sh\nprintf 'ii \\tphotomixer\\n'\n");
    // The script can be run only with its execute permission set.
    QFile::setPermissions(dpkgQuery, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString applications = folder.write("applications/sketcher.desktop", "[Desktop Entry]\nName=Sketcher\n");
    const auto add = [&](const QString &name, DocKind kind) {
        Screenshot record;
        record.filePath = folder.write("Downloads/" + name, name.toUtf8());
        record.fileName = name;
        record.createdAt = QDateTime::currentDateTimeUtc();
        record.modifiedAt = record.createdAt;
        DocumentFacts understood;
        understood.kind = kind;
        FileFacts facts(record.uuid, kind == DocKind::installer ? FileKind::installer : FileKind::pdf, understood,
                        folder.filePath("Documents/Filed/" + name), record.filePath, FileFacts::Status::proposed);
        library.writeDocument({.record = &record, .facts = &facts});
        // The identifier is returned in the form proposedDocuments lists, upper case and without
        // braces.
        return record.uuid.toString(QUuid::WithoutBraces).toUpper();
    };
    const QString bill = add("bill.pdf", DocKind::bill);
    // Found through the package tool, whose photomixer has to match a file name that also carries
    // a version and an architecture.
    const QString installedPackage = add("photomixer_2.4_amd64.deb", DocKind::installer);
    // Found through the Name in the desktop entry instead, so both sources of installed apps are
    // used.
    const QString installedApp = add("Sketcher-1.0-x86_64.AppImage", DocKind::installer);
    const QString notInstalled = add("birdwatch_1.0_amd64.deb", DocKind::installer);
    // The first part names the folder to search for desktop entries, not the entry itself; the
    // second starts with the script to run.
    const auto reads = PanelLibrary::over([&]() -> HalvernDatabase & { return library; },
                                          {{QFileInfo(applications).path()}, {dpkgQuery, {}, {}, {}}});

    // The limit is well above the four documents, so a missing one was left out and not cut off.
    const QStringList proposed = reads->proposedDocuments(100);

    EXPECT_TRUE(proposed.contains(bill));
    EXPECT_TRUE(proposed.contains(notInstalled));
    EXPECT_FALSE(proposed.contains(installedPackage));
    EXPECT_FALSE(proposed.contains(installedApp));
    EXPECT_EQ(proposed.size(), 2);
}
