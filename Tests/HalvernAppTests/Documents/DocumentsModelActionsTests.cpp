/*
 * Drives the documents window's model through its actions and checks the message, the undo offer
 * and the calls that reach the library. Most tests build a ModelWorld, whose fakes record calls,
 * can be told to fail or to report a chosen count, and run on a clock the test advances. Three
 * tests use RealWindow instead, where a real library and pipeline show what happened to the files
 * themselves. A test usually sets its rows, loads, acts, lets the work finish and only then reads
 * the result. Where work runs on threads, semaphores hold an action open so that requests made
 * meanwhile can be observed.
 */
#include "HalvernApp/Documents/DocumentsModel.h"

#include "../../HalvernCoreTests/Services/Documents/DocumentPipelineWorld.h"
#include "FactsRowBuilder.h"
#include "ModelWorld.h"
#include "HalvernCore/Platform/NotificationCenter.h"
#include "QtPrinters.h"
#include "UiThreadStatements.h"
#include "UnwritableFolder.h"

#include <QElapsedTimer>
#include <QSemaphore>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Status = FileFacts::Status;

// The rows keep the builder's default status, which the model counts as ready, so File All on a
// loaded list of these takes all of them. The index keeps the file names apart.
QList<FactsRow> readyRows(int count)
{
    QList<FactsRow> rows;
    for (int index = 0; index < count; ++index)
        rows.append(FactsRowBuilder(QStringLiteral("ready-%1.pdf").arg(index)));
    return rows;
}

// Lets a running File All go on to its end, a chunk per turn of the fake clock (or, with
// work on threads, as the chunks come back).
void finishFiling(ModelWorld &world)
{
    // The limit is in real time, since the fake clock stands still here. A run that hangs ends the
    // loop after ten seconds and is then caught by the caller's expectations.
    QElapsedTimer waited;
    waited.start();
    while (world.model->filing() && waited.elapsed() < 10'000) {
        // Advancing by zero runs what is already due without moving the clock, which is enough for
        // the next chunk and leaves longer delays alone.
        world.timers.advance(0);
        QCoreApplication::processEvents(QEventLoop::AllEvents, world.timers.workOnThreads ? 5 : 0);
    }
}

// Returns at once when the model refuses or has nothing to file, because filing() is then false
// before the first turn.
void fileAll(ModelWorld &world)
{
    world.model->fileAll();
    finishFiling(world);
}

// A window over a real library and pipeline.
struct RealWindow
{
    // The order of the members matters: the model holds on to the timers and reaches into the
    // core, so both must be built before it and destroyed after it. The lambdas capture this, so a
    // RealWindow must stay where it was built.
    PipelineWorld core;
    FakeWindowTimers timers;
    DocumentsModel model{DocumentsServices::over([this]() -> HalvernDatabase & { return *core.library; },
                                                 [this]() -> DocumentPipeline & { return *core.pipeline; }),
                         timers};

    // Documents ready to file, one a day from the first of the month, each proposed for a
    // file of its own in Invoices/2025.
    QList<PipelineWorld::Document> storeReady(const QString &stem, int count, int month, int firstBytes = 0)
    {
        // With "Water", 7 and 3 this stores water-0.pdf to water-6.pdf, proposed as
        // "Invoices/2025/Water 0.pdf" and so on, dated 1 to 7 March, with the bytes "0" to "6".
        // The count has to fit the month's days. A different firstBytes gives a set other bytes:
        // 100 makes them "100" to "104" for five documents.
        QList<PipelineWorld::Document> ready;
        for (int index = 0; index < count; ++index)
            ready.append(core.store(QStringLiteral("%1-%2.pdf").arg(stem.toLower()).arg(index), Status::proposed,
                                    QStringLiteral("Invoices/2025/%1 %2.pdf").arg(stem).arg(index),
                                    LibraryTestSupport::at(2025, month, 1 + index), QByteArray::number(firstBytes + index)));
        return ready;
    }

    bool load()
    {
        // The spy has to be in place before the reload, or a load that ends quickly would be
        // missed and the wait would run out.
        QSignalSpy applied(&model, &DocumentsModel::loadApplied);
        model.reload(false);
        return ModelWorld::waitFor(applied);
    }
};

} // namespace

// A table of actions, each with the message it must leave and whether that message comes with an
// Undo button. Counts from file and trash are written in plain digits, while File All and undo
// group the thousands.
TEST(DocumentsModelActions, eachActionSaysWhatItDid)
{
    // One action run in a world of its own: the steps, then the exact message and the undo offer
    // expected after them.
    struct Case
    {
        const char *name;
        std::function<void(ModelWorld &)> act;
        const char *message;
        bool offerUndo;
    };
    // No rows are loaded for these identifiers, so the cases that use them show that trash and
    // file pass on what they are given without looking it up in the list.
    const QSet<QString> one{QStringLiteral("A")};
    const QSet<QString> two{QStringLiteral("A"), QStringLiteral("B")};
    const Case cases[] = {
        {"trash one", [&](ModelWorld &world) { world.model->trash(one); }, "Moved to the Trash.", true},
        {"trash many", [&](ModelWorld &world) { world.model->trash(two); }, "Moved 2 files to the Trash.", true},
        {"trash 1234 in plain digits",
         [&](ModelWorld &world) {
             // Makes the actions report 1234 although only two identifiers are passed, which shows
             // that the message takes its number from the result and not from the size of the set.
             world.actions->trashedPerCall = 1234;
             world.model->trash(two);
         },
         "Moved 1234 files to the Trash.", true},
        {"file one", [&](ModelWorld &world) { world.model->file(one); }, "Filed.", true},
        {"file 1234 in plain digits",
         [&](ModelWorld &world) {
             world.actions->filedPerCall = 1234;
             world.model->file(two);
         },
         "Filed 1234 files.", true},
        {"file none", [&](ModelWorld &world) {
             // Nothing was filed, so there is nothing to take back: the message still appears, but
             // without the offer.
             world.actions->filedPerCall = 0;
             world.model->file(one);
         },
         "Filed 0 files.", false},
        {"file failing", [&](ModelWorld &world) {
             world.actions->failFiling = true;
             world.model->file(one);
         },
         "Could not file: The disk is full.", false},
        {"file all of one",
         [&](ModelWorld &world) {
             // File All works from the loaded ready list, unlike file, so these cases need rows
             // and a load first.
             world.library->setRows(readyRows(1));
             world.load();
             fileAll(world);
         },
         "Filed 1 file.", true},
        {"file all of 1,234 grouped",
         [&](ModelWorld &world) {
             world.library->setRows(readyRows(1234));
             world.load();
             fileAll(world);
         },
         "Filed 1,234 files.", true},
        {"relabel",
         [&](ModelWorld &world) {
             world.model->relabel(DocumentRow(FactsRowBuilder("a.pdf")), DocKind::bankStatement);
         },
         "Marked as statement. It is ready to file.", false},
        {"relabel failing",
         [&](ModelWorld &world) {
             // The same switch makes relabel, rename and leave fail; the first two report the
             // reason after their own opening words.
             world.actions->failCorrections = true;
             world.model->relabel(DocumentRow(FactsRowBuilder("a.pdf")), DocKind::identity);
         },
         "Could not change it: The library cannot be written.", false},
        {"rename failing",
         [&](ModelWorld &world) {
             world.actions->failCorrections = true;
             world.model->rename(DocumentRow(FactsRowBuilder("a.pdf")), QStringLiteral("b"));
         },
         "Could not rename: The library cannot be written.", false},
        {"undo one",
         [&](ModelWorld &world) {
             // The trash comes first because undo needs something the window did. Its own offer is
             // gone once the undo has reported.
             world.model->trash(one);
             world.model->undo();
         },
         "Put 1 file back.", false},
        {"undo 1,234 grouped",
         [&](ModelWorld &world) {
             world.model->trash(one);
             // Set after the trash, so that only the number reported by the undo changes.
             world.actions->undoCount = 1234;
             world.model->undo();
         },
         "Put 1,234 files back.", false},
    };
    for (const Case &test : cases) {
        // A new world for each case keeps the switches, the message and the undo list of one case
        // out of the next.
        ModelWorld world;
        test.act(world);
        EXPECT_EQ(world.model->message(), QString::fromUtf8(test.message)) << test.name;
        EXPECT_EQ(world.model->offerUndo(), test.offerUndo) << test.name;
    }
}

// Renames and relabels of documents are not undoable here, so they must not cover up the offer
// left by an earlier trash. In the table above a relabel ends without an offer only because there
// was none before it.
TEST(DocumentsModelActions, aRenameOrSuccessfulRelabelKeepsUndoAsItWas)
{
    ModelWorld world;
    world.model->trash({QStringLiteral("A")});

    world.model->relabel(DocumentRow(FactsRowBuilder("a.pdf")), DocKind::receipt);
    world.model->rename(DocumentRow(FactsRowBuilder("a.pdf")), QStringLiteral("b"));

    EXPECT_TRUE(world.model->offerUndo());
    EXPECT_TRUE(world.model->canUndo());
    // Shows that the rename really went through to the actions, so the kept offer is not the
    // result of a call that did nothing.
    EXPECT_EQ(world.actions->renameCalls.size(), 1);
}

// Follows the selection and the undo offer through three trashes: of nothing, of two files of
// which none moves, and of one that does move.
TEST(DocumentsModelActions, trashLeavesTheSelectionAndOffersUndoOnlyWhenSomethingMoved)
{
    ModelWorld world;
    // An empty set ends before the actions are called and leaves no message, so it differs from a
    // trash that ran and moved 0 files.
    world.model->trash({});
    EXPECT_TRUE(world.actions->trashCalls.isEmpty());
    EXPECT_FALSE(world.model->message());

    world.model->setSelection({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    world.actions->trashedPerCall = 0;
    world.model->trash({QStringLiteral("A"), QStringLiteral("B")});

    EXPECT_EQ(world.model->message(), QStringLiteral("Moved 0 files to the Trash."));
    EXPECT_FALSE(world.model->offerUndo());
    EXPECT_FALSE(world.model->canUndo());
    // A and B leave the selection because they were asked for, even though the count came back as
    // 0. C was not part of the call and stays.
    EXPECT_EQ(world.model->selection(), QSet<QString>{QStringLiteral("C")});

    // Without a fixed count the actions report as many files as they were given, here one, so this
    // trash can be undone.
    world.actions->trashedPerCall.reset();
    world.model->trash({QStringLiteral("C")});
    EXPECT_TRUE(world.model->canUndo());
    EXPECT_TRUE(world.model->selection().isEmpty());
}

// Checks how File All splits its list, that the chunks belong together for undo, and that the
// window's listeners are told once and not once per chunk.
TEST(DocumentsModelActions, fileAllFilesTheReadyListInChunksUnderOneBatchAndPostsOnce)
{
    // How a list of total rows is split: the number of chunks, the size of the first and the size
    // of the last.
    struct Case
    {
        int total;
        qsizetype chunks;
        qsizetype size;
        qsizetype last;
    };
    // The cases fit chunks of five until forty of them no longer suffice, then forty larger ones.
    // 199 rows make 39 chunks of 5, which is 195, and a last one of 4; 1000 rows make 40 chunks of
    // 25; 3 rows fit in a single chunk.
    const Case cases[] = {{199, 40, 5, 4}, {200, 40, 5, 5}, {1000, 40, 25, 25}, {3, 1, 3, 3}};
    for (const Case &test : cases) {
        ModelWorld world;
        world.library->setRows(readyRows(test.total));
        ASSERT_TRUE(world.load());
        PostCounter posts;
        QList<qint64> progress;
        // Connected before fileAll because the first chunk is filed inside that call, and its
        // progress would otherwise be missed.
        QObject::connect(world.model.get(), &DocumentsModel::filingDoneChanged, world.model.get(),
                         [&] { progress.append(world.model->filingDone()); });

        world.model->fileAll();
        EXPECT_TRUE(world.model->filing());
        EXPECT_EQ(world.model->filingTotal(), test.total);
        // With no threads in play the first chunk is done by the time fileAll returns; the
        // remaining ones wait for turns of the clock.
        EXPECT_EQ(world.model->filingDone(), test.size);
        EXPECT_EQ(world.actions->fileCalls.size(), 1);
        // A second request during a run is refused. If it started a run of its own, the number of
        // calls checked below would be too high.
        world.model->fileAll();
        finishFiling(world);

        const QList<FakeDocumentActions::FileCall> &calls = world.actions->fileCalls;
        ASSERT_EQ(calls.size(), test.chunks) << test.total;
        EXPECT_EQ(calls.first().uuids->size(), test.size);
        EXPECT_EQ(calls.last().uuids->size(), test.last);
        QSet<QString> filed;
        for (const FakeDocumentActions::FileCall &call : calls) {
            // One batch identifier over all the chunks lets a single undo take back the whole run.
            // The chunks are filed with notify off, and the one post counted below stands for all
            // of them.
            EXPECT_EQ(call.batch, calls.first().batch);
            EXPECT_FALSE(call.notify);
            filed += *call.uuids;
        }
        // The set drops repeated identifiers, so reaching the total means that no ready row was
        // left out.
        EXPECT_EQ(filed.size(), test.total);
        EXPECT_TRUE(calls.first().batch->startsWith(QStringLiteral("batch-")));
        EXPECT_EQ(progress.size(), test.chunks);
        EXPECT_EQ(world.model->lastFiled(), test.total);
        EXPECT_EQ(world.model->filingDone(), test.total);
        EXPECT_TRUE(world.model->canUndo());
        EXPECT_EQ(posts.count(), 1);
    }
}

// Covers the two ways File All can end with nothing filed: an empty list, which starts no run, and
// a run whose chunks fail.
TEST(DocumentsModelActions, fileAllWithNothingReadyDoesNothingAndAFailedChunkAddsNothing)
{
    ModelWorld world;
    ASSERT_TRUE(world.load());
    world.model->fileAll();
    EXPECT_FALSE(world.model->filing());
    EXPECT_TRUE(world.actions->fileCalls.isEmpty());

    world.library->setRows(readyRows(10));
    ASSERT_TRUE(world.load());
    world.actions->failFiling = true;
    fileAll(world);
    // Ten rows make two chunks of five. Both are tried, so a failed chunk does not stop the run,
    // and the final message counts what was filed and does not give the error.
    EXPECT_EQ(world.actions->fileCalls.size(), 2);
    EXPECT_EQ(world.model->lastFiled(), 0);
    EXPECT_EQ(world.model->message(), QStringLiteral("Filed 0 files."));
}

// With work on threads, no chunk may run on the UI thread, not even the first, which runs inside
// fileAll when there are no threads.
TEST(DocumentsModelActions, fileAllFilesEveryChunkOnAWorker)
{
    ModelWorld world;
    world.timers.workOnThreads = true;
    world.library->setRows(readyRows(200));
    ASSERT_TRUE(world.load());
    fileAll(world);
    ASSERT_EQ(world.model->lastFiled(), 200);
    // The workers write to this list, so it is read under the same mutex that guards it.
    const QMutexLocker lock(&world.actions->fileMutex);
    ASSERT_EQ(world.actions->fileCalls.size(), 40);
    for (const FakeDocumentActions::FileCall &call : world.actions->fileCalls)
        EXPECT_FALSE(call.onMainThread) << "a chunk was filed on the UI thread";
}

// Holds an undo open on its worker to see what the model does with requests that arrive before it
// ends.
TEST(DocumentsModelActions, undoPutsTheBatchBackOnAWorkerAndRefusesMoreMeanwhile)
{
    ModelWorld world;
    world.timers.workOnThreads = true;
    world.library->setRows(readyRows(3));
    ASSERT_TRUE(world.load());
    world.model->trash({readyRows(1).first().id()});
    // The trash also runs on a worker. Its message shows that it has ended, so the undo below
    // finds it finished and can start at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return world.model->message() == QStringLiteral("Moved to the Trash."); }, 10'000));
    // An older batch in the library would be taken back too if the second undo went through, so
    // its survival at the end shows that only one ran.
    world.actions->batches.prepend(QStringLiteral("batch-older"));
    QSemaphore held;
    world.actions->holdUndo = &held;

    world.model->undo();
    // The flag is set within the call itself, before the worker has done anything, and that is
    // what lets the next two requests be turned away.
    ASSERT_TRUE(world.model->undoing());
    // Another Undo and a File All wait for this one.
    world.model->undo();
    world.model->fileAll();
    // Released only after both requests were made. Released earlier, the undo could end first and
    // they would be accepted.
    held.release();
    QElapsedTimer waited;
    waited.start();
    while (world.model->undoing() && waited.elapsed() < 10'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);

    EXPECT_FALSE(world.model->undoing());
    // One undo call and no file call: the requests made meanwhile were refused and did not run
    // after the release.
    EXPECT_EQ(world.actions->undoCalls.size(), 1);
    EXPECT_FALSE(world.actions->undoOnMainThread) << "the files were put back on the UI thread";
    EXPECT_TRUE(world.actions->fileCalls.isEmpty());
    EXPECT_EQ(world.model->message(), QStringLiteral("Put 1 file back."));
    EXPECT_EQ(world.actions->batches, QStringList{QStringLiteral("batch-older")});
}

// Asks for four things in a row while the first is held, to show that they queue in the order
// asked and that an undo takes its place in that queue.
TEST(DocumentsModelActions, smallActionsRunOffTheUiThreadInOrderAndAnUndoAskedMeanwhileTakesThemBack)
{
    ModelWorld world;
    world.timers.workOnThreads = true;
    world.library->setRows(readyRows(3));
    ASSERT_TRUE(world.load());
    const DocumentRows rows = world.model->list(FilesPlace::ready());
    ASSERT_EQ(rows.size(), 3);
    QSemaphore held;
    // Keeps the trash from ending until the release, so the rename, the relabel and the undo are
    // all asked for while it is under way.
    world.actions->holdTrash = &held;

    world.model->trash({rows[0].id()});
    world.model->rename(rows[1], QStringLiteral("Renamed"));
    world.model->relabel(rows[2], DocKind::invoice);
    // Undo while the trash is still under way: it waits for it, and takes it back.
    world.model->undo();
    // The undo is only queued so far, so the model does not yet call itself undoing, and the
    // rename has not reached the actions either.
    EXPECT_FALSE(world.model->undoing());
    EXPECT_TRUE(world.actions->renameCalls.isEmpty()) << "the rename overtook the trash asked before it";
    held.release();
    // The undo was asked last, so its message means that the rename and the relabel before it have
    // run as well.
    ASSERT_TRUE(QTest::qWaitFor([&] { return world.model->message() == QStringLiteral("Put 1 file back."); }, 10'000));

    EXPECT_EQ(world.actions->mainThreadCalls.load(), 0) << "an action touched the library on the UI thread";
    EXPECT_EQ(world.actions->trashCalls.size(), 1);
    EXPECT_EQ(world.actions->renameCalls.size(), 1);
    EXPECT_EQ(world.actions->relabelCalls.size(), 1);
    ASSERT_EQ(world.actions->undoCalls.size(), 1);
    ASSERT_TRUE(world.actions->undoCalls.first().has_value());
    // The undo names the trash's own batch, although the trash had not finished when the undo was
    // asked. The batch to take back is therefore settled when the undo's turn comes.
    EXPECT_TRUE(world.actions->undoCalls.first()->startsWith(QStringLiteral("trash-")));
    EXPECT_TRUE(world.actions->batches.isEmpty());
}

// A run that files nothing must neither create something to undo nor take away what was there
// before. It is checked for chunks that fail and for chunks that file 0.
TEST(DocumentsModelActions, fileAllThatFiledNothingLeavesUndoAsItWas)
{
    struct Case
    {
        const char *name;
        bool undoBefore; // the library has a batch to undo
        bool failing; // every chunk fails, else each files nothing
        bool undoAfter;
    };
    const Case cases[] = {
        {"nothing to undo, nothing filed", false, false, false},
        {"nothing to undo, every chunk failed", false, true, false},
        {"a batch to undo, nothing filed", true, false, true},
        {"a batch to undo, every chunk failed", true, true, true},
    };
    for (const Case &test : cases) {
        ModelWorld world;
        world.library->setRows(readyRows(12));
        // Has to be set before the load, because the load is where the model learns that the
        // library holds a batch to undo.
        if (test.undoBefore)
            world.library->setLatestBatch(QStringLiteral("batch-earlier"));
        ASSERT_TRUE(world.load());
        ASSERT_EQ(world.model->canUndo(), test.undoBefore) << test.name;
        world.actions->filedPerCall = 0;
        world.actions->failFiling = test.failing;
        int changes = 0;
        // Connected after the load, so only the run's own changes are counted. Expecting zero also
        // rules out a flag that goes off and comes back on, which the final value alone would not
        // show.
        QObject::connect(world.model.get(), &DocumentsModel::canUndoChanged, world.model.get(), [&] { ++changes; });
        fileAll(world);
        EXPECT_EQ(world.model->lastFiled(), 0) << test.name;
        EXPECT_EQ(world.model->canUndo(), test.undoAfter) << test.name;
        EXPECT_EQ(changes, 0) << test.name;
        EXPECT_FALSE(world.model->offerUndo()) << test.name;
    }
}

// Undo goes by what this window did and not by what is newest in the library, or it would take
// back work the user did not ask for here.
TEST(DocumentsModelActions, undoTakesBackWhatTheWindowDidLastInTimeOrder)
{
    ModelWorld world;
    world.library->setRows(readyRows(3));
    ASSERT_TRUE(world.load());
    fileAll(world);
    // The chunks of a run share a batch, so the first call's identifier stands for the whole File
    // All.
    const QString fileAllBatch = *world.actions->fileCalls.first().batch;
    // Filed by itself meanwhile: the library's newest batch, not the window's.
    world.actions->batches.append(QStringLiteral("batch-automatic"));

    world.model->undo();

    // The batch is passed by name. An undo without one would have picked the later automatic
    // batch, which must remain.
    EXPECT_EQ(world.actions->undoCalls, (QList<std::optional<QString>>{fileAllBatch}));
    EXPECT_EQ(world.actions->batches, QStringList{QStringLiteral("batch-automatic")});
}

// Labels on screenshots and moves of documents are taken back by different services, yet the
// window keeps them in one list by time. The trash came last and goes first; the label follows at
// the second undo.
TEST(DocumentsModelActions, aRelabelThenATrashAreUndoneTrashFirst)
{
    ModelWorld world;
    Screenshot shot;
    shot.fileName = "shot.png";
    world.library->setScreenshots({shot});
    world.model->label(shot.uuid, Screenshot::Category::bug);
    world.model->trash({QStringLiteral("A")});
    const QString trashBatch = world.actions->batches.last();

    world.model->undo();
    EXPECT_EQ(world.actions->undoCalls, (QList<std::optional<QString>>{trashBatch}));
    // The first undo must reach only the document actions; the label keeps its place in the list
    // until the next one.
    EXPECT_TRUE(world.labels->undoCalls.isEmpty());

    world.model->undo();
    EXPECT_EQ(world.labels->undoCalls.size(), 1);
    EXPECT_EQ(world.model->message(), QStringLiteral("Label put back."));
}

// Two undos with nothing left to take back: one for an entry the window still remembers, one with
// its list empty. Both stay silent.
TEST(DocumentsModelActions, anEntryUndoneElsewhereIsDroppedQuietlyAndAnEmptyListUndoesTheNewestBatch)
{
    ModelWorld world;
    world.model->trash({QStringLiteral("A")});
    // Removes the message of the trash, so that a message found later could only come from an
    // undo.
    world.model->setMessage(std::nullopt);
    // The tray panel undid it.
    world.actions->batches.clear();

    // The model still holds the entry and asks for its batch. The library no longer has it, so the
    // entry is dropped without a message.
    world.model->undo();
    EXPECT_FALSE(world.model->message());
    EXPECT_EQ(world.actions->undoCalls.size(), 1);

    world.model->undo();
    // With its own list empty the window passes no batch, which asks for the newest one in the
    // library.
    EXPECT_EQ(world.actions->undoCalls.last(), std::nullopt);
    EXPECT_FALSE(world.model->message());
}

// The opposite of an entry undone elsewhere: when the undo fails, the entry stays, and the next
// undo asks for the same batch again.
TEST(DocumentsModelActions, aFailedUndoShowsNothingAndCanBeTriedAgain)
{
    ModelWorld world;
    world.model->trash({QStringLiteral("A")});
    world.model->setMessage(std::nullopt);
    const QString batch = world.actions->batches.last();
    world.actions->failUndo = true;

    world.model->undo();
    EXPECT_FALSE(world.model->message());

    world.actions->failUndo = false;
    world.model->undo();
    EXPECT_EQ(world.actions->undoCalls.last(), batch);
    EXPECT_EQ(world.model->message(), QStringLiteral("Put 1 file back."));
}

// Leaving several documents works through them one by one, so a missing row or a failure must not
// stop the rest.
TEST(DocumentsModelActions, leaveSkipsIdentifiersWithoutARowAndGoesOnAfterAFailure)
{
    ModelWorld world;
    const FactsRow first = FactsRowBuilder("first.pdf").status(Status::review);
    const FactsRow second = FactsRowBuilder("second.pdf").status(Status::review);
    world.library->setRows({first, second});
    ASSERT_TRUE(world.load());
    // Each call to leave now fails. Both documents are still tried, and no message reports the
    // failures.
    world.actions->failCorrections = true;

    world.model->leave({first.id(), second.id(), QStringLiteral("GONE")});

    // Compared as sets because the identifiers arrive in a set, whose order is not fixed. GONE has
    // no loaded row and never reaches the actions.
    EXPECT_EQ(QSet<QString>(world.actions->leaveCalls.begin(), world.actions->leaveCalls.end()),
              (QSet<QString>{first.id(), second.id()}));
    EXPECT_FALSE(world.model->message());
}

// Runs the export twice: once with no place chosen, once with a real file whose contents are read
// back.
TEST(DocumentsModelActions, theSpendingExportWritesAllFilesAsGuardedUtf8)
{
    QTemporaryDir folder;
    ModelWorld world;
    // The sender begins with an equals sign, which a spreadsheet would take for a formula, and
    // holds a letter outside ASCII, so this one row tests both the guard and the encoding.
    FactsRow receipt = FactsRowBuilder("receipt.pdf").kind(DocKind::receipt).sender(QStringLiteral("=Café"));
    receipt.facts.amount = 12.5;
    receipt.facts.currency = QStringLiteral("EUR");
    world.library->setRows({receipt});
    ASSERT_TRUE(world.load());

    // No save location is set yet, which stands for a dialog that was cancelled: the model asked
    // for a place, saved nothing and says nothing.
    world.model->exportSpending();
    EXPECT_FALSE(world.model->message());
    ASSERT_EQ(world.saveAsked.size(), 1);
    EXPECT_EQ(world.saveAsked.first(), std::pair(QStringLiteral("Spending.csv"), QStringLiteral("CSV (*.csv)")));

    // Given without an extension on purpose: the file is expected as Spending.csv, both in the
    // message and on disk.
    world.saveLocation = folder.filePath("Spending");
    world.model->exportSpending();

    EXPECT_EQ(world.model->message(), QStringLiteral("Saved Spending.csv."));
    QFile saved(folder.filePath("Spending.csv"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(saved.readAll());
    EXPECT_TRUE(text.startsWith(QStringLiteral("Date,From,Kind,Amount,Currency,File"))) << text.toStdString();
    // The apostrophe before the equals sign makes a spreadsheet show the cell as text.
    EXPECT_TRUE(text.contains(QStringLiteral("'=Café"))) << text.toStdString();
}

// Tries a folder that cannot be written, then an existing file in a folder made read-only, where
// the old contents must survive.
TEST(DocumentsModelActions, aFailedExportSaysWhyAndLeavesTheOldFile)
{
    TestFolder folder;
    ModelWorld world;
    const QString locked = unwritableFolder(folder);
    world.saveLocation = locked + QStringLiteral("/Spending.csv");

    world.model->exportSpending();

    ASSERT_TRUE(world.model->message());
    EXPECT_TRUE(world.model->message()->startsWith(QStringLiteral("Could not save: "))) << world.model->message()->toStdString();

    const QString existing = folder.write(QStringLiteral("old/Spending.csv"), "old");
    // Takes the write permission from the folder and not from the file. The save is expected to
    // fail even so, and to leave the old bytes as they are.
    QFile::setPermissions(folder.filePath("old"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    world.saveLocation = existing;
    world.model->exportSpending();
    // Given back before the checks, so that the folder can be removed afterwards whatever they
    // find.
    QFile::setPermissions(folder.filePath("old"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Root is not bound by permission bits and could save here, so the failure is expected only
    // for other users.
    if (geteuid() != 0) {
        EXPECT_TRUE(world.model->message()->startsWith(QStringLiteral("Could not save: ")));
        EXPECT_EQ(bytesOf(existing), "old");
    }
}

// The second row is a copy with the same identifier but quite different text. Getting the first
// answer again shows that guesses are kept by identifier and not worked out from the text each
// time.
TEST(DocumentsModelActions, guessesAreWorkedOutOncePerDocument)
{
    ModelWorld world;
    const FactsRow invoice = FactsRowBuilder("scan.pdf").text(QStringLiteral("Invoice number 7. Amount due. Payment terms."));
    FactsRow changed = invoice;
    changed.item.ocrText = QStringLiteral("Boarding pass. Flight. Gate. Seat.");

    const QList<DocKind> first = world.model->guesses(DocumentRow(invoice));

    EXPECT_EQ(world.model->guesses(DocumentRow(changed)), first);
    EXPECT_EQ(world.model->cachedGuesses(invoice.id()), first);
}

// Tries a step to the parent folder, a path separator and a null character as typed names. The
// rename goes ahead without a message, but the proposal must keep its folder and its extension.
TEST(DocumentsModelActions, aTypedNameNeverTakesTheDocumentOutOfItsFolder)
{
    for (const QString &typed : {QStringLiteral("../x"), QStringLiteral("a/b"), QStringLiteral("na\u0000me")}) {
        RealWindow window;
        PipelineWorld &core = window.core;
        DocumentsModel &model = window.model;
        const PipelineWorld::Document document = core.store("scan.pdf", Status::proposed, "Invoices/2025/Water.pdf");
        ASSERT_TRUE(window.load());

        model.rename(*model.row(document.id()), typed);

        EXPECT_FALSE(model.message()) << typed.toStdString();
        const QString proposed = core.factsOf(document).proposedPath.value_or(QString());
        // Only the folder and the ending are compared, so how the typed characters are replaced
        // within the name is left open.
        EXPECT_EQ(QFileInfo(proposed).absolutePath(), core.files.filePath("Invoices/2025")) << proposed.toStdString();
        EXPECT_TRUE(proposed.endsWith(QStringLiteral(".pdf"))) << proposed.toStdString();
    }
}

// Goes through search and File All with real storage, since the fakes cannot show whether text is
// fetched when needed or whether files really move.
TEST(DocumentsModelActions, overTheRealLibraryFileAllMovesEveryReadyFileAndSearchReadsTheTextItNeeds)
{
    RealWindow window;
    PipelineWorld &core = window.core;
    DocumentsModel &model = window.model;
    FakeWindowTimers &timers = window.timers;
    const QList<PipelineWorld::Document> ready = window.storeReady(QStringLiteral("Water"), 7, 3);
    Screenshot withText = core.recordOf(ready.first());
    // Written to the library before the load, and only for the first of the seven documents, so a
    // search for one of its words has exactly one right answer.
    withText.ocrText = QStringLiteral("Meter reading for the harbour flat");
    core.library->update(withText);
    ASSERT_TRUE(window.load());
    ASSERT_EQ(model.counts().value(FilesPlace::ready()), 7);
    EXPECT_FALSE(model.row(ready.first().id()).value()->item.ocrText.has_value()) << "list rows carry no text";

    // The word is only in the recognised text, which the list rows do not hold.
    model.setPlace(FilesPlace::all());
    model.setQuery(QStringLiteral("harbour"));
    // The search starts only after its pause, so the clock is moved by exactly that much. The
    // result then arrives through the event loop and has to be waited for.
    timers.advance(DocumentsModel::searchDelay);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.visible().size() == 1; }, 5000));
    EXPECT_EQ(model.visible().first().id(), ready.first().id());
    model.setQuery(QString());

    // The window is still showing all files here; File All takes the ready list whatever place is
    // on screen.
    model.fileAll();
    QElapsedTimer waited;
    waited.start();
    while (model.filing() && waited.elapsed() < 10'000) {
        timers.advance(0);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    EXPECT_EQ(model.lastFiled(), 7);
    EXPECT_TRUE(model.canUndo());
    for (const PipelineWorld::Document &document : ready) {
        // Filing has to change the status, point the record at the new file and leave nothing at
        // the old path. The document kept from before the run still holds that old path.
        EXPECT_EQ(core.factsOf(document).status, Status::filed);
        EXPECT_TRUE(QFileInfo::exists(core.recordOf(document).filePath));
        EXPECT_FALSE(QFileInfo::exists(document.record.filePath));
    }
}

// Runs five different actions on real storage with work on threads, then an undo, and watches for
// library statements made by the UI thread.
TEST(DocumentsModelActions, overTheRealLibraryTheSmallActionsNeverTouchItOnTheUiThread)
{
    RealWindow window;
    PipelineWorld &core = window.core;
    DocumentsModel &model = window.model;
    window.timers.workOnThreads = true;
    const QList<PipelineWorld::Document> ready = window.storeReady(QStringLiteral("Bill"), 5, 4, 100);
    ASSERT_TRUE(window.load());
    // Takes the row out of the model's loaded list without a check, so the document must still be
    // loaded when this is called.
    const auto rowOf = [&](int index) { return *model.row(ready[index].id()); };

    // Set up after the load, so that only the statements of the actions are recorded.
    UiThreadStatements onTheUiThread(*core.library);
    model.file({ready[0].id()});
    model.trash({ready[1].id()});
    model.rename(rowOf(2), QStringLiteral("Harbour water"));
    model.leave({ready[4].id()});
    // Asked last because its message is the one waited for below. If another action is added, it
    // has to go before this one.
    model.relabel(rowOf(3), DocKind::receipt);
    // They run in the order asked: the last one's word says all are done.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.message().value_or(QString()).startsWith(QStringLiteral("Marked as")); }, 10'000));
    EXPECT_EQ(onTheUiThread.take(), QStringList());

    EXPECT_EQ(core.factsOf(ready[4]).status, Status::left);

    EXPECT_EQ(core.factsOf(ready[0]).status, Status::filed);
    EXPECT_TRUE(core.recordOf(ready[1]).isDeleted);
    EXPECT_FALSE(QFileInfo::exists(ready[1].record.filePath));
    EXPECT_TRUE(core.factsOf(ready[2]).proposedPath.value_or(QString()).contains(QStringLiteral("Harbour water")));
    EXPECT_EQ(core.factsOf(ready[3]).docKind, toRaw(DocKind::receipt));

    // Undo takes back the trash, the newest move.
    onTheUiThread.take();
    model.undo();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.message() == QStringLiteral("Put 1 file back."); }, 10'000));
    EXPECT_EQ(onTheUiThread.take(), QStringList());
    EXPECT_FALSE(core.recordOf(ready[1]).isDeleted);
    EXPECT_TRUE(QFileInfo::exists(ready[1].record.filePath));
}

