// The folder watcher over real inotify in temporary folders, with the real clock and flush.

#include "HalvernCore/Services/Intake/FileWatcher.h"

#include "CapturedLog.h"
#include "HalvernCore/Models/AppSettings.h"
#include "HalvernCore/Models/SettingsStorage.h"
#include "HalvernCore/Platform/InotifyEventStream.h"
#include "QtPrinters.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTest>

#include <gtest/gtest.h>

#include <thread>

namespace {

// A watcher on root/Shots (watched) and root/Downloads (a document folder).
class DiskWatcher
{
public:
    // The settings are saved before start() because startWatching is given only the watched
    // folders; Downloads reaches the watcher through the stored documentFolders.
    explicit DiskWatcher(bool existingFiles = false, const QStringList &watched = {"Shots"})
    {
        QStringList watchedPaths;
        for (const QString &folder : watched)
            watchedPaths.append(m_root.filePath(folder));
        AppSettings settings;
        settings.watchedFolders = watchedPaths;
        settings.documentFolders = {m_root.filePath("Downloads")};
        settings.syncedFolders = {};
        settings.processExistingScreenshots = existingFiles;
        SettingsStorage::save(settings);
        QDir().mkpath(path("Shots"));
        QDir().mkpath(path("Downloads"));
        m_watchedPaths = watchedPaths;
    }

    // Members are destroyed in reverse order of declaration, so the hashes that the callback fills
    // would go before m_watcher. Stopping here ends the watching while they still exist.
    ~DiskWatcher() { m_watcher.stopWatching(); }

    // Makes the folder a link to target (made too, unless it is to be missing).
    void makeLink(const QString &folder, const QString &target, bool makeTarget = true)
    {
        // QFile::link does not replace what already has the name, so the folder made by the
        // constructor has to go first.
        QDir(path(folder)).removeRecursively();
        if (makeTarget)
            QDir().mkpath(path(target));
        ASSERT_TRUE(QFile::link(path(target), path(folder)));
    }
    FileWatcher &watcher() { return m_watcher; }

    void start()
    {
        // The hashes have no lock, so this callback must run on the thread that waits in the test.
        m_watcher.startWatching(m_watchedPaths, [this](const QList<FileWatcher::FileEvent> &batch) {
            QSet<QString> seen;
            for (const auto &event : batch) {
                // The set is fresh for each batch, so this counts only repeats inside one. A batch
                // of a, a, b adds 1 here and leaves a at 2 and b at 1 in m_handedOver; a second
                // batch with a raises only m_handedOver.
                if (seen.contains(event.path))
                    ++m_repeatsInABatch;
                seen.insert(event.path);
                m_handedOver[event.path] += 1;
                // The size is read at the moment of handover, so a file handed over too early
                // shows up as too short even if the rest is written later. A later handover
                // overwrites both size and time.
                m_sizeAtHandover[event.path] = QFileInfo(event.path).size();
                m_lastHandover[event.path] = m_clock.elapsed();
            }
        });
    }

    QString path(const QString &relative) const { return m_root.filePath(relative); }
    QString write(const QString &relative, const QByteArray &bytes = "bytes") const
    {
        return m_root.write(relative, bytes);
    }

    bool waitFor(const std::function<bool()> &done, int milliseconds = 10'000)
    {
        // qWaitFor runs the event loop between its checks of done, which lets the flush timer fire
        // and the callback run; a plain sleep would block both.
        return QTest::qWaitFor(done, milliseconds);
    }
    // Generous: a loaded machine may starve the watcher's thread for seconds.
    ::testing::AssertionResult waitForPaths(const QStringList &paths, int milliseconds = 30'000)
    {
        // Succeeds as soon as every named path has been handed over at least once. Extra paths and
        // repeats pass unnoticed here, so a test that rules them out also checks handedOverCount
        // or timesHandedOver.
        const bool all = waitFor([&] {
            return std::all_of(paths.begin(), paths.end(), [&](const QString &file) { return m_handedOver.contains(file); });
        }, milliseconds);
        if (all)
            return ::testing::AssertionSuccess();
        QStringList missing;
        for (const QString &file : paths) {
            if (!m_handedOver.contains(file))
                missing.append(QDir(m_root.path()).relativeFilePath(file));
        }
        QStringList handed;
        for (auto file = m_handedOver.cbegin(); file != m_handedOver.cend(); ++file)
            handed.append(QDir(m_root.path()).relativeFilePath(file.key()));
        return ::testing::AssertionFailure()
               << "not handed over: " << missing.join(", ").toStdString()
               << "; handed over: " << handed.join(", ").toStdString()
               << "; queue overflows: " << m_stream->overflowCount();
    }

    int timesHandedOver(const QString &file) const { return m_handedOver.value(file); }
    qint64 sizeAtHandover(const QString &file) const { return m_sizeAtHandover.value(file, -1); }
    qint64 handoverTime(const QString &file) const { return m_lastHandover.value(file, -1); }
    qint64 now() const { return m_clock.elapsed(); }
    int repeatsInABatch() const { return m_repeatsInABatch; }
    qsizetype handedOverCount() const { return m_handedOver.size(); }
    InotifyEventStream &stream() { return *m_stream; }

private:
    TestFolder m_root;
    QStringList m_watchedPaths;
    // m_watcher owns the stream through the unique_ptr below; this pointer only lets the tests
    // reach it. It must stay declared before m_watcher, whose initialiser reads it.
    InotifyEventStream *m_stream = new InotifyEventStream;
    FileWatcher m_watcher{std::unique_ptr<FolderEventStream>(m_stream), [] { return QDateTime::currentDateTimeUtc(); },
                          FileWatcher::mainThreadFlushTimer()};
    QElapsedTimer m_clock = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    QHash<QString, int> m_handedOver;
    QHash<QString, qint64> m_sizeAtHandover;
    QHash<QString, qint64> m_lastHandover;
    int m_repeatsInABatch = 0;
};

// A file written in pieces a pause apart, as a slow download or scanner writes it.
void writeSlowly(const QString &path, int pieces, int pieceSize, int pauseMilliseconds)
{
    // The file closes when the function returns, one pause after the last piece. With 3 pieces of
    // 1000 bytes and pauses of 100 ms it stays open for about 300 ms and ends at 3000 bytes.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const QByteArray piece(pieceSize, 'x');
    for (int index = 0; index < pieces; ++index) {
        file.write(piece);
        // Without the flush, small pieces would gather in QFile's buffer and the watcher would see
        // one write instead of several.
        file.flush();
        QTest::qWait(pauseMilliseconds);
    }
}

}

TEST(FileWatcherOnDisk, handsADownloadOverOnceWhenItIsRenamed)
{
    DiskWatcher disk;
    disk.start();

    QStringList finals;
    for (const char *ending : {"crdownload", "part", "download"}) {
        // The ending is used twice: crdownload gives report-crdownload.pdf.crdownload, later
        // renamed to report-crdownload.pdf, so the three final names stay distinct.
        const QString partial = disk.path(QString("Downloads/report-%1.pdf.%2").arg(ending, ending));
        writeSlowly(partial, 3, 1000, 100);
        const QString final = disk.path(QString("Downloads/report-%1.pdf").arg(ending));
        ASSERT_TRUE(QFile::rename(partial, final));
        finals.append(final);
    }

    ASSERT_TRUE(disk.waitForPaths(finals));
    // Past the watcher's quiet window: a second handover, were there one, has come by then.
    QTest::qWait(1500);
    EXPECT_EQ(disk.handedOverCount(), 3) << "no partial name is handed over";
    for (const QString &final : finals) {
        EXPECT_EQ(disk.timesHandedOver(final), 1) << final.toStdString();
        EXPECT_EQ(disk.sizeAtHandover(final), 3000);
    }
}

TEST(FileWatcherOnDisk, handsASlowWriteOverOnceAfterItsLastClose)
{
    DiskWatcher disk;
    disk.start();
    const QString path = disk.path("Downloads/big.pdf");

    // About 1 MB/s for 5 s, from another thread, while this one serves the watcher.
    qint64 closedAt = -1;
    // The writer needs its own thread because this one must run the event loop. 80 pieces with 62
    // ms after each take about 4.96 s, longer than both the quiet second and the three-second
    // limit on a burst, so a handover in the middle of the writing would show.
    std::thread writer([&] {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const QByteArray piece(64 * 1024, 'x');
        for (int index = 0; index < 80; ++index) {
            file.write(piece);
            file.flush();
            // The pace of a slow download.
            std::this_thread::sleep_for(std::chrono::milliseconds(62));
        }
        file.close();
        // Taken after close() returns and read only after join(), which makes the value visible to
        // the test's thread.
        closedAt = disk.now();
    });
    ASSERT_TRUE(disk.waitForPaths({path}, 15'000));
    writer.join();
    // Past the watcher's quiet window: a second handover, were there one, has come by then.
    QTest::qWait(1500);

    EXPECT_EQ(disk.timesHandedOver(path), 1);
    EXPECT_EQ(disk.sizeAtHandover(path), 80 * 64 * 1024);
    // The watcher waits 1000 ms after the last close; the bound leaves 100 ms for the time between
    // the close and the reading of the clock.
    EXPECT_GE(disk.handoverTime(path), closedAt + 900);
}

TEST(FileWatcherOnDisk, waitsForAScannerThatOpensTheFileAgain)
{
    DiskWatcher disk;
    disk.start();
    const QString path = disk.path("Downloads/scan.pdf");

    writeSlowly(path, 2, 500, 100);
    // A scanner pauses between closing its file and opening it again, and holds it open a while.
    QTest::qWait(500);
    {
        // Opened 500 ms into the quiet second that the first close began, and held for 1500 ms, so
        // that second runs out while the file is open.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray(4000, 'y'));
        file.flush();
        QTest::qWait(1500);
        file.write(QByteArray(4000, 'z'));
    }
    const qint64 closedAt = disk.now();

    ASSERT_TRUE(disk.waitForPaths({path}));
    // Past the watcher's quiet window: a second handover, were there one, has come by then.
    QTest::qWait(1500);
    EXPECT_EQ(disk.timesHandedOver(path), 1);
    // The size tells which state was handed over: 1000 would be the first version, 4000 the
    // half-written second one, 8000 the whole.
    EXPECT_EQ(disk.sizeAtHandover(path), 8000);
    EXPECT_GE(disk.handoverTime(path), closedAt + 900);
}

TEST(FileWatcherOnDisk, seesFilesInNewFolders)
{
    DiskWatcher disk;
    disk.start();

    // inotify watches single directories, not trees. Files written straight after mkpath can be
    // there before the new folders have watches, and then no event names them, so the watcher has
    // to look into a new folder as well.
    ASSERT_TRUE(QDir().mkpath(disk.path("Shots/a/b/c")));
    const QString deep = disk.write("Shots/a/b/c/shot.png");
    const QString beside = disk.write("Shots/a/other.jpg");
    ASSERT_TRUE(disk.waitForPaths({deep, beside}));

    // A folder moved in with files already inside.
    TestFolder outside;
    outside.write("moved/inner/old.png", "old");
    // The move yields an event for the moved folder alone and none for inner/old.png, so that file
    // is found only by looking inside.
    ASSERT_TRUE(QDir().rename(outside.filePath("moved"), disk.path("Shots/moved")));
    ASSERT_TRUE(disk.waitForPaths({disk.path("Shots/moved/inner/old.png")}));
    // This one shows that inner now has a watch of its own and was not just looked through once.
    const QString later = disk.write("Shots/moved/inner/new.png");
    ASSERT_TRUE(disk.waitForPaths({later}));
}

TEST(FileWatcherOnDisk, watchesARemovedFolderAgainWhenItReappears)
{
    DiskWatcher disk;
    disk.start();
    disk.write("Shots/first.png");
    ASSERT_TRUE(disk.waitForPaths({disk.path("Shots/first.png")}));

    // An inotify watch belongs to the directory itself, not to its name, and ends when the
    // directory is deleted. The folder made again under the same name needs a new watch.
    ASSERT_TRUE(QDir(disk.path("Shots")).removeRecursively());
    // The folder goes and comes back a moment apart, as a person does it; the watcher shows no
    // sign of having noticed either.
    QTest::qWait(200);
    ASSERT_TRUE(QDir().mkpath(disk.path("Shots")));
    QTest::qWait(200);
    const QString again = disk.write("Shots/again.png");
    ASSERT_TRUE(disk.waitForPaths({again}));
}

TEST(FileWatcherOnDisk, watchesWhereAWatchedFolderThatIsALinkLeadsAndNamesItsFilesUnderTheLink)
{
    DiskWatcher disk(true, {"Shots", "Lost"});
    disk.makeLink("Downloads", "other-disk/Downloads");
    disk.makeLink("Shots", "other-disk/Shots");
    disk.makeLink("Lost", "unmounted/Lost", false);
    const QString lying = disk.write("other-disk/Downloads/lying.pdf");
    // Links below a watched folder are still never followed.
    disk.write("elsewhere/private.png");
    ASSERT_TRUE(QFile::link(disk.path("elsewhere"), disk.path("other-disk/Shots/elsewhere")));
    CapturedLog log;

    disk.start();
    EXPECT_EQ(log.matching(QStringLiteral("Watching %1 (a link to %2)")
                               .arg(disk.path("Downloads"), disk.path("other-disk/Downloads")))
                  .size(),
              1);
    EXPECT_EQ(log.matching(QStringLiteral("Cannot watch %1: it is a link to %2, which is missing")
                               .arg(disk.path("Lost"), disk.path("unmounted/Lost")))
                  .size(),
              1);
    EXPECT_TRUE(log.matching(QStringLiteral("Watching %1").arg(disk.path("Lost"))).isEmpty())
        << "a folder that cannot be watched is not said to be";
    const auto unwatched = disk.watcher().unwatchedFolders();
    ASSERT_EQ(unwatched.size(), 1);
    EXPECT_EQ(unwatched.front().first, disk.path("Lost"));

    ASSERT_TRUE(disk.waitForPaths({disk.path("Downloads/lying.pdf")}));
    const QString invoice = disk.write("other-disk/Downloads/invoice.pdf");
    const QString shot = disk.write("Shots/deeper/shot.png");
    ASSERT_TRUE(disk.waitForPaths({disk.path("Downloads/invoice.pdf"), shot}));
    // Past the watcher's quiet window: a handover that should not happen has come by then.
    QTest::qWait(1500);
    // The three are lying.pdf, invoice.pdf and shot.png, each under the link's path.
    EXPECT_EQ(disk.handedOverCount(), 3) << "nothing under the targets' own names, nothing through the inner link";
    EXPECT_EQ(disk.timesHandedOver(invoice), 0);
    EXPECT_EQ(disk.timesHandedOver(lying), 0);
}

TEST(FileWatcher, saysWhyAFolderCannotBeWatched)
{
    TestFolder folder;
    folder.write("plain/file.txt", "x");
    QDir().mkpath(folder.filePath("real"));
    ASSERT_TRUE(QFile::link(folder.filePath("real"), folder.filePath("linked")));
    ASSERT_TRUE(QFile::link(folder.filePath("nowhere"), folder.filePath("dangling")));
    ASSERT_TRUE(QFile::link(folder.filePath("plain/file.txt"), folder.filePath("to-a-file")));

    EXPECT_EQ(FileWatcher::watchProblem(folder.filePath("real")), std::nullopt);
    EXPECT_EQ(FileWatcher::watchProblem(folder.filePath("linked")), std::nullopt);
    EXPECT_EQ(FileWatcher::watchProblem(folder.filePath("not-yet")), std::nullopt) << "a missing folder is made";
    // A dangling link is refused although a plain missing folder, such as not-yet above, is
    // accepted.
    EXPECT_EQ(FileWatcher::watchProblem(folder.filePath("dangling")),
              QStringLiteral("it is a link to %1, which is missing").arg(folder.filePath("nowhere")));
    EXPECT_EQ(FileWatcher::watchProblem(folder.filePath("to-a-file")),
              QStringLiteral("it is a link to %1, which is not a folder").arg(folder.filePath("plain/file.txt")));
    EXPECT_EQ(FileWatcher::watchProblem(folder.filePath("plain/file.txt")), "it is not a folder");
    EXPECT_EQ(FileWatcher::linkTarget(folder.filePath("linked")), folder.filePath("real"));
    EXPECT_EQ(FileWatcher::linkTarget(folder.filePath("real")), std::nullopt);
}

TEST(FileWatcherOnDisk, handsOverWhatAlreadyLiesThere)
{
    // Nested lies inside another watched folder, so x.png can be found through both and must still
    // be handed over once.
    DiskWatcher disk(true, {"Shots", "Shots/Nested"});
    const QString nested = disk.write("Shots/Nested/x.png");
    const QString recording = disk.write("Downloads/Screen Recording 2024-01-01.mov");
    const QString invoice = disk.write("Downloads/invoice.pdf");
    disk.write("Shots/.hidden.png");
    // A hidden folder is passed over whole, whatever its files are called.
    disk.write("Shots/.cache/inside.png");
    disk.write("Downloads/sub/deep.pdf");
    disk.write("Downloads/partial.pdf.part");
    disk.write("Shots/photo.heif");

    disk.start();
    ASSERT_TRUE(disk.waitForPaths({nested, recording, invoice}));
    // Past the watcher's quiet window: a handover that should not happen has come by then.
    QTest::qWait(1500);
    EXPECT_EQ(disk.handedOverCount(), 3);
    EXPECT_EQ(disk.timesHandedOver(nested), 1);
    EXPECT_EQ(disk.repeatsInABatch(), 0);
}

TEST(FileWatcherOnDisk, missesNoFileWhenTheKernelQueueOverflows)
{
    DiskWatcher disk;
    QDir().mkpath(disk.path("Shots/burst"));
    disk.start();
    constexpr int count = 20'000;

    // While reading is held, the events pile up in the kernel. Its queue usually holds 16,384, so
    // 20,000 new files overflow it and the later events are dropped.
    disk.stream().setReadingHeld(true);
    QStringList paths;
    for (int index = 0; index < count; ++index)
        paths.append(disk.write(QString("Shots/burst/shot-%1.png").arg(index), "png"));
    disk.stream().setReadingHeld(false);

    // Files whose events were dropped can only come from a look at the folder itself after the
    // overflow.
    ASSERT_TRUE(disk.waitForPaths(paths, 40'000)) << disk.handedOverCount() << " of " << count;
    // Without an overflow the test would pass and prove nothing about one.
    EXPECT_GE(disk.stream().overflowCount(), 1);
    EXPECT_EQ(disk.repeatsInABatch(), 0);
}
