#include "HalvernCore/Services/Intake/HalvernCoreEngine.h"
#include "HalvernCore/Support/Background.h"
#include "HalvernCore/Support/HeapRelease.h"

#include "../../Database/LibraryTestSupport.h"
#include "CapturedLog.h"
#include "HalvernCore/Database/DatabaseError.h"
#include "HalvernCore/Database/LibraryOpenError.h"
#include "FileWatcherFakes.h"
#include "HalvernCore/Models/AppSettings.h"
#include "HalvernCore/Models/SettingsStorage.h"
#include "HalvernCore/Platform/NotificationCenter.h"
#include "QtPrinters.h"
#include "HalvernCore/Services/Documents/DocumentPipeline.h"
#include "TestEnvironment.h"

#include <QElapsedTimer>
#include <QSemaphore>
#include <QTest>

#include <sys/stat.h>

#include <algorithm>

#include <QCoro/QCoroTimer>

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

using LibraryTestSupport::TestLibrary;
using SourceContext = ProcessingPipeline::SourceContext;

namespace {

// A record of the file as it lies: its size, modification time and content hash.
Screenshot recordOf(const QString &path)
{
    Screenshot record = LibraryTestSupport::makeRecord(path);
    const QFileInfo info(path);
    record.fileSize = info.size();
    record.modifiedAt = info.lastModified().toUTC();
    record.cryptographicHash = DocumentPipeline::sha256(path);
    return record;
}

// The pipeline's stand-in: records each call, and throws for or takes long over the names
// it is told.
struct ScriptedPipeline
{
    struct Call
    {
        QString fileName;
        bool hadContext = false;
    };
    QList<Call> calls;
    QStringList finished;
    QSet<QString> failing;
    QHash<QString, int> diskFullTimes; // the first calls for the name fail as on a full disk
    QHash<QString, int> slowMilliseconds;
    int defaultMilliseconds = 0;
    bool duplicates = false;
    HalvernDatabase *storesInto = nullptr; // keeps each file's record there, as the real pipelines do
    int running = 0;
    int mostRunning = 0;

    QCoro::Task<ProcessingPipeline::ProcessingResult> process(QString path, std::optional<SourceContext> context)
    {
        const QString name = QFileInfo(path).fileName();
        calls.append({name, context.has_value()});
        mostRunning = std::max(mostRunning, ++running);
        if (const int pause = slowMilliseconds.value(name, defaultMilliseconds); pause > 0)
            co_await QCoro::sleepFor(std::chrono::milliseconds(pause));
        --running;
        const bool diskFull = diskFullTimes.value(name) > 0;
        if (storesInto && !failing.contains(name) && !diskFull) {
            Screenshot stored = recordOf(path);
            storesInto->insert(stored);
        }
        finished.append(name);
        if (failing.contains(name))
            throw ProcessingPipeline::PipelineError(ProcessingPipeline::PipelineError::Case::processingFailed);
        if (diskFull) {
            --diskFullTimes[name];
            throw DatabaseError(13, 13, "database or disk is full");
        }
        ProcessingPipeline::ProcessingResult result;
        result.success = true;
        result.screenshot = LibraryTestSupport::makeRecord(path);
        result.isDuplicate = duplicates;
        co_return result;
    }

    QStringList names() const
    {
        QStringList names;
        for (const Call &call : calls)
            names.append(call.fileName);
        return names;
    }
};

// An engine over a library, watcher, pipeline and clock of the test's own.
struct TestEngine
{
    TestLibrary library;
    ScriptedWatcher watcher;
    ScriptedPipeline pipeline;
    QDateTime now = QDateTime(QDate(2024, 6, 1), QTime(12, 0), Qt::UTC);
    QHash<QString, std::optional<QDateTime>> created; // by file name; others were made long ago
    int captures = 0;
    int releases = 0;
    int releasedWithFilesUnderWay = 0;
    std::atomic<int> libraryCalls = 0;
    std::atomic<QThread *> firstLibraryThread = nullptr;
    int failLibraryAfter = -1; // calls of library() that work before it throws
    bool libraryOpens = true;
    std::function<void()> opening; // runs in each call of library() off the main thread, before it answers
    std::function<void(const QString &path)> inspecting; // called as the engine looks at a file
    qint64 freeSpace = 4096; // what the library's disk has room for
    std::unique_ptr<HalvernCoreEngine> engine;

    // releaseEvery: the pace of releases while files are under way; zero, none.
    explicit TestEngine(std::chrono::milliseconds releaseEvery = {},
                        DiskRetry::Timing retry = {std::chrono::seconds(30), std::chrono::seconds(1)})
    {
        AppSettings settings;
        settings.processExistingScreenshots = false;
        SettingsStorage::save(settings);
        engine = std::make_unique<HalvernCoreEngine>(HalvernCoreEngine::Services{
            [this]() -> HalvernDatabase & {
                if (++libraryCalls == 1)
                    firstLibraryThread = QThread::currentThread();
                if (opening && QThread::currentThread() != QCoreApplication::instance()->thread())
                    opening();
                if (!libraryOpens)
                    throw LibraryOpenError("The library folder could not be made");
                if (failLibraryAfter >= 0 && libraryCalls > failLibraryAfter)
                    throw LibraryOpenError("The library could not be read");
                return *library;
            },
            &watcher.watcher,
            [this]() -> QCoro::Task<std::optional<SourceContext>> {
                ++captures;
                SourceContext context;
                context.appName = "Front";
                co_return context;
            },
            [this](QString path, std::optional<SourceContext> context) {
                return pipeline.process(std::move(path), std::move(context));
            },
            {},
            [this] { return now; },
            [this](const QString &path) -> std::optional<QDateTime> {
                if (inspecting)
                    inspecting(path);
                const QString name = QFileInfo(path).fileName();
                return created.contains(name) ? created.value(name) : std::optional(now.addDays(-10));
            },
            [this] {
                ++releases;
                releasedWithFilesUnderWay += pipeline.running;
            },
            std::chrono::milliseconds(600),
            releaseEvery,
            retry,
            [this](const QString &) -> std::optional<qint64> { return freeSpace; },
        });
    }

    QString file(const QString &name, const QByteArray &bytes = "content") const
    {
        return library.folder.write("Downloads/" + name, bytes);
    }

    // Hands one batch to the engine and waits until the pipeline has seen count files.
    void run(const QStringList &paths, qsizetype count = -1, quint32 flags = 0x100)
    {
        QList<FileWatcher::FileEvent> batch;
        for (const QString &path : paths)
            batch.append({path, flags, 0, now});
        const qsizetype before = pipeline.finished.size();
        engine->handleFileEvents(batch);
        if (count >= 0) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return pipeline.finished.size() >= before + count; }, 5000));
        }
        // Time for the batch to reach the pipeline, or to be seen not to: several tests count
        // on a file not being read.
        QTest::qWait(50);
    }
};

}

TEST(HalvernCoreEngine, initializesOnceAndStartsTheWatcher)
{
    TestEngine test;
    CapturedLog log;

    runTask(test.engine->initialize());
    EXPECT_TRUE(test.engine->isInitialized());
    EXPECT_EQ(test.watcher.stream->starts, 1);
    const QStringList expected{"Database initialized", "Settings loaded", "File watcher started",
                               "HalvernCore initialized successfully"};
    QStringList core = log.matching("HalvernCore:");
    for (const QString &line : expected)
        EXPECT_EQ(log.matching(line).size(), 1) << line.toStdString();

    runTask(test.engine->initialize());
    EXPECT_EQ(log.matching("HalvernCore:"), core);
    EXPECT_EQ(test.watcher.stream->starts, 1);
}

TEST(HalvernCoreEngine, opensTheLibraryOffTheMainThreadAndStartsOnceWhenStartsOverlap)
{
    TestEngine test;
    // The open is held until the check, however fast it would be on an idle machine.
    std::atomic<bool> checked = false;
    test.opening = [&] {
        checked.wait(false);
    };
    QCoro::Task<> first = test.engine->initialize();
    QCoro::Task<> second = test.engine->initialize();
    EXPECT_FALSE(test.engine->isInitialized());
    checked = true;
    checked.notify_all();
    runTask(std::move(first));
    runTask(std::move(second));

    EXPECT_TRUE(test.engine->isInitialized());
    EXPECT_EQ(test.watcher.stream->starts, 1);
    ASSERT_NE(test.firstLibraryThread.load(), nullptr);
    EXPECT_NE(test.firstLibraryThread.load(), QThread::currentThread()) << "the library was opened on the main thread";
}

TEST(HalvernCoreEngine, aShutDownWhileTheLibraryOpensStartsNothing)
{
    TestEngine test;
    // The open is held until the shut-down is done, however fast the open would be.
    std::atomic<bool> shutDown = false;
    test.opening = [&] {
        shutDown.wait(false);
    };
    QCoro::Task<> starting = test.engine->initialize();
    test.engine->shutdown();
    shutDown = true;
    shutDown.notify_all();
    runTask(std::move(starting));

    EXPECT_FALSE(test.engine->isInitialized());
    EXPECT_EQ(test.watcher.stream->starts, 0);
    // A later start still starts.
    runTask(test.engine->initialize());
    EXPECT_TRUE(test.engine->isInitialized());
}

TEST(HalvernCoreEngine, restartsWatchingOnlyOnceInitialized)
{
    TestEngine test;
    test.engine->restartWatching();
    EXPECT_EQ(test.watcher.stream->starts, 0);

    runTask(test.engine->initialize());
    test.engine->restartWatching();
    EXPECT_EQ(test.watcher.stream->starts, 2);
    EXPECT_TRUE(test.watcher.stream->running);
}

TEST(HalvernCoreEngine, shutsDownEvenBeforeInitializingAndCompactsOnlyASparseLibrary)
{
    TestEngine test;
    QStringList statements;
    test.library->setStatementObserver([&](const QString &sql) { statements.append(sql); });
    CapturedLog log;

    // Nothing to give back: the file is not rewritten.
    test.engine->shutdown();
    EXPECT_FALSE(test.engine->isInitialized());
    EXPECT_TRUE(statements.filter("VACUUM").isEmpty());
    EXPECT_EQ(log.matching("HalvernCore shutdown complete").size(), 1);

    // Most of what was stored is gone again: quitting compacts.
    QList<Screenshot> records;
    for (int index = 0; index < 100; ++index) {
        Screenshot record = LibraryTestSupport::makeRecord(QStringLiteral("/tmp/sparse-%1.png").arg(index));
        record.ocrText = QString(2000, u'x');
        test.library->insert(record);
        records.append(record);
    }
    for (const Screenshot &record : records)
        test.library->remove(record);
    test.engine->shutdown();
    EXPECT_FALSE(statements.filter("VACUUM").isEmpty());

    runTask(test.engine->initialize());
    test.engine->shutdown();
    EXPECT_FALSE(test.engine->isInitialized());
    EXPECT_FALSE(test.watcher.stream->running);

    test.libraryOpens = false;
    EXPECT_NO_THROW(test.engine->shutdown());
}

TEST(HalvernCoreEngine, throwsWhenTheLibraryCannotBeOpenedAndStartsNothing)
{
    TestEngine test;
    test.libraryOpens = false;

    EXPECT_THROW(runTask(test.engine->initialize()), LibraryOpenError);
    EXPECT_FALSE(test.engine->isInitialized());
    EXPECT_EQ(test.watcher.stream->starts, 0);
}

TEST(HalvernCoreEngine, processesEachNewFileOnceAndNeverWhatTheLibraryHolds)
{
    TestEngine test;
    runTask(test.engine->initialize());
    const QString fresh = test.file("fresh.pdf");
    const QString known = test.file("known.pdf");
    const QString trashed = test.file("trashed.pdf", "the trashed document");
    const QString reused = test.file("reused.pdf", "a new download under an old name");

    Screenshot live = recordOf(known);
    test.library->insert(live);
    Screenshot deleted = LibraryTestSupport::makeRecord(trashed);
    deleted.isDeleted = true;
    deleted.cryptographicHash = DocumentPipeline::sha256(trashed);
    test.library->insert(deleted);
    Screenshot deletedElsewhere = LibraryTestSupport::makeRecord(reused);
    deletedElsewhere.isDeleted = true;
    test.library->insert(deletedElsewhere);

    CapturedLog log;
    test.run({fresh, known, fresh, trashed, test.library.folder.filePath("Downloads/gone.pdf"), reused}, 2);

    EXPECT_EQ(test.pipeline.names(), (QStringList{"fresh.pdf", "reused.pdf"}));
    EXPECT_EQ(log.matching("HalvernCore:").size(), 2) << log.lines().join("\n").toStdString();
    EXPECT_EQ(log.matching("Processed: fresh.pdf [").size(), 1);

    // The watcher hands everything over again after a restart: the library knows it now.
    Screenshot stored = recordOf(fresh);
    test.library->insert(stored);
    test.engine->restartWatching();
    test.run({fresh, known, trashed});
    EXPECT_EQ(test.pipeline.names().size(), 2);
}

TEST(HalvernCoreEngine, readsANewFileUnderATrashedDocumentsNameInTheSameRun)
{
    TestEngine test;
    runTask(test.engine->initialize());
    const QString path = test.file("statement.pdf", "the first statement");
    test.run({path}, 1);

    // The person trashes it; its record stays, marked deleted; a new download takes the name.
    Screenshot trashed = LibraryTestSupport::makeRecord(path);
    trashed.isDeleted = true;
    trashed.cryptographicHash = DocumentPipeline::sha256(path);
    test.library->insert(trashed);
    test.run({path});
    EXPECT_EQ(test.pipeline.names().size(), 1) << "the trashed document itself is not read again";

    test.file("statement.pdf", "the next statement");
    test.run({path}, 1);
    EXPECT_EQ(test.pipeline.names(), (QStringList{"statement.pdf", "statement.pdf"}));
}

// Filed and then undone: the file is back where it arrived, and the event of its leaving
// reaches the engine after the batch read the library but before the undo's record did.
TEST(HalvernCoreEngine, neverReadsAgainAFileWhoseRecordCameBackWhileItsBatchLookedAtIt)
{
    TestEngine test;
    runTask(test.engine->initialize());
    const QString path = test.file("invoice.pdf");
    test.run({path}, 1);

    test.inspecting = [&](const QString &inspected) {
        if (inspected != path || test.library->knownFilePaths().contains(path))
            return;
        Screenshot back = recordOf(path);
        test.library->insert(back);
    };
    test.run({path});
    EXPECT_EQ(test.pipeline.names(), QStringList{"invoice.pdf"});

    // A file the library does not hold is still read, however often it came and went.
    const QString other = test.file("other.pdf");
    test.run({other}, 1);
    test.run({other}, 1);
    EXPECT_EQ(test.pipeline.names(), (QStringList{"invoice.pdf", "other.pdf", "other.pdf"}));
}

TEST(HalvernCoreEngine, capturesTheContextOfFreshFilesOnly)
{
    TestEngine test;
    runTask(test.engine->initialize());
    const struct {
        const char *name;
        std::optional<double> age; // seconds before now; none: no creation date
        bool context;
    } cases[] = {
        {"young.png", 14.9, true},
        {"old.png", 15.0, false},
        {"undated.png", std::nullopt, false},
        {"future.png", -60, true},
    };
    QStringList paths;
    for (const auto &testCase : cases) {
        paths.append(test.file(testCase.name));
        test.created[testCase.name] =
            testCase.age ? std::optional(test.now.addMSecs(-qint64(*testCase.age * 1000))) : std::nullopt;
    }

    test.run(paths, 4);

    ASSERT_EQ(test.pipeline.calls.size(), 4);
    for (qsizetype index = 0; index < 4; ++index)
        EXPECT_EQ(test.pipeline.calls[index].hadContext, cases[index].context) << cases[index].name;
    EXPECT_EQ(test.captures, 2);
}

TEST(HalvernCoreEngine, capturesNoContextForABrowsersFinishedDownload)
{
    TestEngine test;
    runTask(test.engine->initialize());
    const QString download = test.file("invoice.pdf");
    test.created["invoice.pdf"] = test.now;

    test.run({download}, 1, FolderEventStream::itemRenamed | FolderEventStream::fromPartialDownload);

    ASSERT_EQ(test.pipeline.calls.size(), 1);
    EXPECT_FALSE(test.pipeline.calls.first().hadContext);
    EXPECT_EQ(test.captures, 0);
}

// A browser's empty placeholder, then the download renamed over it; a file written again
// in place; a pipe named like a document.
TEST(HalvernCoreEngine, readsNewContentAtAKnownPathAgainAndNeverAnEmptyFileOrAPipe)
{
    TestEngine test;
    runTask(test.engine->initialize());
    const QString placeholder = test.file("statement.pdf", "");
    const QString unchanged = test.file("kept.pdf", "the same bytes");
    const QString rewritten = test.file("notes.txt", "first draft");
    Screenshot keptRecord = recordOf(unchanged);
    test.library->insert(keptRecord);
    Screenshot draftRecord = recordOf(rewritten);
    test.library->insert(draftRecord);
    const QString pipe = test.library.folder.filePath("Downloads/fifo-invoice.pdf");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    CapturedLog log;

    test.run({placeholder, unchanged, pipe});
    // The pipe is the batch's last file: once it is skipped the batch is done, even on a busy machine.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !log.matching("Skipped fifo-invoice.pdf: not a regular file").isEmpty(); }, 5000));
    EXPECT_TRUE(test.pipeline.names().isEmpty()) << test.pipeline.names().join(", ").toStdString();
    EXPECT_EQ(log.matching("Skipped fifo-invoice.pdf: not a regular file").size(), 1);

    test.file("statement.pdf", "the real statement");
    test.file("notes.txt", "second draft, longer");
    test.run({placeholder, unchanged, rewritten}, 2);

    EXPECT_EQ(test.pipeline.names(), (QStringList{"statement.pdf", "notes.txt"}));
    EXPECT_EQ(log.matching("Reading notes.txt again: its content changed").size(), 1);
    EXPECT_FALSE(test.library->screenshot(draftRecord.uuid)) << "the record of the first draft goes";
    EXPECT_TRUE(test.library->screenshot(keptRecord.uuid));
}

TEST(HalvernCoreEngine, announcesEveryProcessedFileDuplicatesIncluded)
{
    TestEngine test;
    runTask(test.engine->initialize());
    test.pipeline.duplicates = true;
    QObject context;
    QStringList announced;
    NotificationCenter::shared().observe(Notifications::screenshotProcessed, &context, [&](const QVariant &object) {
        announced.append(object.value<Screenshot>().fileName);
    });

    test.run({test.file("copy.png"), test.file("invoice.pdf")}, 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return announced.size() == 2; }, 2000));

    EXPECT_EQ(announced, (QStringList{"copy.png", "invoice.pdf"}));
}

TEST(HalvernCoreEngine, logsAFailedFileAndGoesOnWithTheNext)
{
    TestEngine test;
    runTask(test.engine->initialize());
    test.pipeline.failing = {"second.pdf"};
    CapturedLog log;

    const QString second = test.file("second.pdf");
    test.run({test.file("first.pdf"), second, test.file("third.pdf")}, 3);

    EXPECT_EQ(test.pipeline.names(), (QStringList{"first.pdf", "second.pdf", "third.pdf"}));
    EXPECT_EQ(log.matching("Failed to process second.pdf: Processing pipeline failed").size(), 1)
        << log.lines().join("\n").toStdString();

    // A file whose processing threw may be tried again by a later batch.
    test.pipeline.failing.clear();
    test.run({second}, 1);
    EXPECT_EQ(test.pipeline.names().count("second.pdf"), 2);
}

TEST(HalvernCoreEngine, givesOneRecordWhenBatchesOverlap)
{
    TestEngine test;
    runTask(test.engine->initialize());
    test.pipeline.slowMilliseconds["slow.pdf"] = 400;
    test.pipeline.slowMilliseconds["shared.pdf"] = 250;
    test.pipeline.storesInto = &*test.library;
    const QString shared = test.file("shared.pdf");

    test.run({test.file("slow.pdf"), shared});
    // The first batch is still on both its files; a second batch with a new file goes ahead
    // and leaves the shared one, in work, to the first.
    test.run({shared, test.file("new.pdf")}, 1);
    EXPECT_EQ(test.pipeline.finished, QStringList{"new.pdf"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return test.pipeline.finished.contains("slow.pdf"); }, 5000));
    // Once stored, a later batch finds it in the library.
    test.run({shared});
    QTest::qWait(100); // ample for a second reading of the shared file, were there one

    EXPECT_EQ(test.pipeline.names().count("shared.pdf"), 1);
    EXPECT_EQ(test.pipeline.finished, (QStringList{"new.pdf", "shared.pdf", "slow.pdf"}));
}

TEST(HalvernCoreEngine, keepsSeveralFilesOfABatchUnderWayAndStartsThemInBatchOrder)
{
    TestEngine test;
    runTask(test.engine->initialize());
    // Long enough that the batch has handed on a full set of files before the first ends.
    test.pipeline.defaultMilliseconds = 300;
    test.pipeline.slowMilliseconds["slow.png"] = 1500;
    QObject context;
    QStringList announced;
    NotificationCenter::shared().observe(Notifications::screenshotProcessed, &context, [&](const QVariant &object) {
        announced.append(object.value<Screenshot>().fileName);
    });
    QStringList paths{test.file("slow.png")};
    QStringList names{"slow.png"};
    for (int number = 0; number < 3 * HalvernCoreEngine::filesInFlight; ++number) {
        names.append(QStringLiteral("invoice-%1.pdf").arg(number));
        paths.append(test.file(names.back()));
    }

    test.run(paths, paths.size());
    ASSERT_TRUE(QTest::qWaitFor([&] { return announced.size() == paths.size(); }, 10000));

    EXPECT_EQ(test.pipeline.names(), names);
    EXPECT_EQ(test.pipeline.mostRunning, HalvernCoreEngine::filesInFlight);
    EXPECT_EQ(announced.last(), "slow.png") << "the slow file held up none of the others";
}

TEST(HalvernCoreEngine, beginsNoFileOfABatchOnceShutDownHasBegun)
{
    // Shut down while the batch still reads the library: not one file is looked at.
    {
        TestEngine test;
        runTask(test.engine->initialize());
        QStringList inspected;
        test.inspecting = [&](const QString &path) { inspected.append(QFileInfo(path).fileName()); };
        QList<FileWatcher::FileEvent> batch;
        for (const char *name : {"a.pdf", "b.pdf"})
            batch.append({test.file(name), 0x100, 0, test.now});
        // Every worker held until the shutdown, so the batch's read of the library cannot
        // have ended before it, however the threads are scheduled.
        QSemaphore held;
        const int workers = workPool()->maxThreadCount();
        for (int worker = 0; worker < workers; ++worker)
            workPool()->start([&held] { held.acquire(); });
        test.engine->handleFileEvents(batch);
        test.engine->shutdown();
        held.release(workers);
        QTest::qWait(300); // ample for a file to be begun, were one
        EXPECT_TRUE(test.pipeline.calls.isEmpty());
        EXPECT_TRUE(inspected.isEmpty());
    }
    // Shut down while a full set of files is under way: those finish, the rest never start.
    {
        TestEngine test;
        runTask(test.engine->initialize());
        test.pipeline.defaultMilliseconds = 400;
        QStringList paths;
        for (int number = 0; number < HalvernCoreEngine::filesInFlight + 4; ++number)
            paths.append(test.file(QStringLiteral("invoice-%1.pdf").arg(number)));
        test.run(paths);
        ASSERT_TRUE(QTest::qWaitFor([&] { return test.pipeline.calls.size() == HalvernCoreEngine::filesInFlight; },
                                    5000));
        test.engine->shutdown();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return test.pipeline.finished.size() == HalvernCoreEngine::filesInFlight; }, 5000));
        QTest::qWait(300); // ample for a further file to be begun, were one
        EXPECT_EQ(test.pipeline.calls.size(), HalvernCoreEngine::filesInFlight);
    }
}

TEST(HalvernCoreEngine, triesAFileAgainThatAFullDiskLeftWithoutARecordOnASteadyTimer)
{
    TestEngine test({}, {std::chrono::milliseconds(300), std::chrono::milliseconds(20)});
    runTask(test.engine->initialize());
    test.pipeline.storesInto = &*test.library;
    test.pipeline.diskFullTimes["invoice.pdf"] = 3;
    test.pipeline.failing.insert("broken.pdf");
    const QString invoice = test.file("invoice.pdf");
    QElapsedTimer timer;
    timer.start();

    test.run({invoice, test.file("broken.pdf")}, 2);
    test.run({test.file("next.pdf")}, 1);

    ASSERT_TRUE(QTest::qWaitFor([&] { return test.pipeline.names().count("invoice.pdf") == 4; }, 5000));
    EXPECT_GE(timer.elapsed(), 3 * 300);
    EXPECT_LT(timer.elapsed(), 3 * 300 + 2000) << "the wait does not grow from try to try";
    EXPECT_EQ(test.pipeline.names().mid(0, 3), (QStringList{"invoice.pdf", "broken.pdf", "next.pdf"}))
        << "a new arrival does not bring the waiting file along";
    EXPECT_EQ(test.pipeline.names().count("broken.pdf"), 1) << "a failure that is no disk's is not tried again";
    EXPECT_EQ(test.library->knownFilePaths(), (QSet<QString>{invoice, test.file("next.pdf")}));
}

TEST(HalvernCoreEngine, aBurstOfArrivalsOnAFullDiskDoesNotPutOffTheirNextTry)
{
    TestEngine test({}, {std::chrono::milliseconds(300), std::chrono::milliseconds(20)});
    runTask(test.engine->initialize());
    test.pipeline.storesInto = &*test.library;
    QStringList paths;
    for (int index = 0; index < 12; ++index) {
        const QString name = QStringLiteral("invoice-%1.pdf").arg(index);
        test.pipeline.diskFullTimes[name] = 1;
        paths.append(test.file(name));
    }

    for (const QString &path : paths)
        test.run({path}, 1);

    EXPECT_TRUE(QTest::qWaitFor([&] { return test.library->knownFilePaths().size() == paths.size(); }, 3000))
        << "every file of the burst is recorded soon after the disk has room";
}

TEST(HalvernCoreEngine, aFileWaitingForTheDiskIsNotReadAgainAtItsNextEvent)
{
    TestEngine test({}, {std::chrono::hours(1), std::chrono::milliseconds(20)});
    runTask(test.engine->initialize());
    test.pipeline.diskFullTimes["invoice.pdf"] = 1;
    const QString invoice = test.file("invoice.pdf");
    test.run({invoice}, 1);

    // A filing that failed puts the file back where it was, and the watcher hears of it.
    test.run({invoice});
    test.run({invoice, test.file("next.pdf")}, 1);

    EXPECT_EQ(test.pipeline.names(), (QStringList{"invoice.pdf", "next.pdf"}));
}

TEST(HalvernCoreEngine, triesAgainAtOnceWhenTheLibrarysDiskIsSeenToHaveRoom)
{
    const struct {
        const char *name;
        qint64 freed;
        bool triedAgain;
    } cases[] = {
        {"a megabyte freed", DiskRetry::roomCameBack, true},
        {"a few bytes freed", 100, false},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        TestEngine test({}, {std::chrono::hours(1), std::chrono::milliseconds(20)});
        runTask(test.engine->initialize());
        test.pipeline.storesInto = &*test.library;
        test.pipeline.diskFullTimes["invoice.pdf"] = 1;
        test.run({test.file("invoice.pdf")}, 1);

        test.freeSpace += testCase.freed;

        if (testCase.triedAgain) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return test.pipeline.calls.size() == 2; }, 3000));
        } else {
            QTest::qWait(500); // ample for a look at the disk every 20 ms
            EXPECT_EQ(test.pipeline.calls.size(), 1);
        }
    }
}

TEST(HalvernCoreEngine, handsMemoryBackOnceABurstIsQuietAndNeverDuringIt)
{
    TestEngine test;
    runTask(test.engine->initialize());
    test.pipeline.defaultMilliseconds = 100;

    test.run({test.file("first.pdf"), test.file("second.pdf")}, 2);
    EXPECT_EQ(test.releases, 0) << "the quiet has not lasted yet";
    // The next files come before the quiet is over: the release waits for them.
    test.run({test.file("third.pdf")}, 1);
    test.run({test.file("fourth.pdf")}, 1);
    EXPECT_EQ(test.releases, 0);

    EXPECT_TRUE(QTest::qWaitFor([&] { return test.releases > 0; }, 5000));
    QTest::qWait(900); // ample for a second release, were there one
    EXPECT_EQ(test.releases, 1);
    EXPECT_EQ(test.releasedWithFilesUnderWay, 0);
}

// A long burst does not keep what its files let go of until it ends.
TEST(HalvernCoreEngine, handsMemoryBackAtAPaceDuringALongBurstAndStopsWithIt)
{
    TestEngine test(std::chrono::milliseconds(150));
    runTask(test.engine->initialize());
    test.pipeline.slowMilliseconds["long.pdf"] = 1200;

    test.run({test.file("long.pdf")}, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return test.pipeline.finished.size() == 1; }, 5000));
    const int duringTheBurst = test.releases;
    EXPECT_GE(duringTheBurst, 4) << "one every 150 ms of the 1.2 s";
    EXPECT_EQ(test.releasedWithFilesUnderWay, duringTheBurst);

    // Once it is over, only the release after the quiet.
    EXPECT_TRUE(QTest::qWaitFor([&] { return test.releases > duringTheBurst; }, 5000));
    QTest::qWait(900); // ample for a further release, were there one
    EXPECT_EQ(test.releases, duringTheBurst + 1);
}

TEST(HalvernCoreEngine, saysABurstIsUnderWaySoThatOtherTrimsWaitForIt)
{
    TestEngine test;
    runTask(test.engine->initialize());
    test.pipeline.defaultMilliseconds = 300;
    EXPECT_FALSE(HeapRelease::duringBurst());

    test.engine->handleFileEvents({{test.file("first.pdf"), 0x100, 0, test.now}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return test.pipeline.running > 0; }, 5000));
    EXPECT_TRUE(HeapRelease::duringBurst()) << "a window's trim now would hold the heap against the files";

    ASSERT_TRUE(QTest::qWaitFor([&] { return test.pipeline.finished.size() == 1; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([] { return !HeapRelease::duringBurst(); }, 2000));
}

TEST(HalvernCoreEngine, sendsEveryFileOnWhenTheLibraryCannotBeRead)
{
    TestEngine test;
    runTask(test.engine->initialize());
    const QString known = test.file("known.pdf");
    Screenshot record = recordOf(known);
    test.library->insert(record);
    test.failLibraryAfter = test.libraryCalls;

    test.run({known, test.file("other.pdf")}, 2);

    EXPECT_EQ(test.pipeline.names(), (QStringList{"known.pdf", "other.pdf"}));
}

TEST(HalvernCoreEngine, readsABirthOrChangeTimeAsTheCreationDate)
{
    TestFolder folder;
    const QString path = folder.write("a.png", "x");
    const auto created = HalvernCoreEngine::fileCreationDate(path);
    ASSERT_TRUE(created);
    EXPECT_LT(std::abs(created->secsTo(QDateTime::currentDateTimeUtc())), 60);
    EXPECT_FALSE(HalvernCoreEngine::fileCreationDate(folder.filePath("missing.png")));
}

TEST(HalvernCoreEngine, declaresItsErrorsWithTheirTexts)
{
    using Case = HalvernCoreError::Case;
    EXPECT_EQ(HalvernCoreError(Case::serviceUnavailable).description(), "HalvernCore service unavailable");
    EXPECT_EQ(HalvernCoreError(Case::alreadyInitialized).description(), "HalvernCore already initialized");
    EXPECT_EQ(HalvernCoreError(Case::notInitialized).description(), "HalvernCore not initialized");
    EXPECT_EQ(HalvernCoreError(Case::notInitialized), HalvernCoreError(Case::notInitialized));
}
