/*
 * Drives the watcher with made-up events, a clock that moves only on advance() and a flush timer
 * that fires only on fireFlush(), so the debounce, hold-back and admission rules are checked
 * without real waiting. A debounce test builds a Started, which saves settings and starts
 * watching, then delivers events, reads timer->delay for the flush that was asked for, fires it
 * and looks at batches. The stored settings are shared state that the watcher reads, so they have
 * to be saved before it is started or asked about a path.
 */
#include "HalvernCore/Services/Intake/FileWatcher.h"

#include "CapturedLog.h"
#include "FileWatcherFakes.h"
#include "HalvernCore/Models/AppSettings.h"
#include "HalvernCore/Models/SettingsStorage.h"
#include "QtPrinters.h"
#include "TestEnvironment.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

// This differs from written below only by writeClosed. Without that mark the watcher takes the
// file to be still open for writing and holds it back.
constexpr quint32 closed = FolderEventStream::itemIsFile | FolderEventStream::itemModified
                           | FolderEventStream::writeClosed;
constexpr quint32 written = FolderEventStream::itemIsFile | FolderEventStream::itemModified;
constexpr quint32 created = FolderEventStream::itemIsFile | FolderEventStream::itemCreated;

QString home(const QString &relative)
{
    return TestEnvironment::home() + u'/' + relative;
}

void useSettings(const std::function<void(AppSettings &)> &change = {})
{
    // Starts from the defaults each time and saves the whole set, so nothing that an earlier test
    // changed is left over.
    AppSettings settings;
    if (change)
        change(settings);
    SettingsStorage::save(settings);
}

QStringList pathsOf(const QList<FileWatcher::FileEvent> &batch)
{
    QStringList paths;
    for (const auto &event : batch)
        paths.append(event.path);
    paths.sort();
    return paths;
}

// The watcher started on the default folders without the existing-files pass, collecting
// every batch it hands over.
struct Started : ScriptedWatcher
{
    QList<QList<FileWatcher::FileEvent>> batches;

    Started()
    {
        // The settings have to be saved before startWatching, which takes the document folders
        // from them.
        useSettings([](AppSettings &settings) { settings.processExistingScreenshots = false; });
        watcher.startWatching(AppSettings{}.watchedFolders, [this](const auto &batch) { batches.append(batch); });
    }
};

}

TEST(FileWatcher, debouncesABurstForAtMostThreeSeconds)
{
    Started started;
    const QString path = home("Desktop/shot.png");

    QList<qint64> delays;
    for (int step = 0; step < 6; ++step) {
        started.deliver({{path, closed, quint64(step + 1)}});
        delays.append(started.timer->delay.value_or(-1));
        started.advance(0.5);
    }
    // The delay is the smaller of 1000 ms and what is left of 3000 ms since the burst's first
    // event. At 2.0 s that is still 1000; at 2.5 s it is 3000 - 2500 = 500.
    EXPECT_EQ(delays, (QList<qint64>{1000, 1000, 1000, 1000, 1000, 500}));
    EXPECT_TRUE(started.batches.isEmpty());

    started.fireFlush();
    ASSERT_EQ(started.batches.size(), 1);
    ASSERT_EQ(started.batches[0].size(), 1);
    EXPECT_EQ(started.batches[0][0].path, path);
    EXPECT_EQ(started.batches[0][0].eventId, 6u);
}

TEST(FileWatcher, flushesAtOnceWhenTheBurstIsOlderThanThreeSeconds)
{
    Started started;
    started.deliver({{home("Desktop/a.png"), closed, 1}});
    started.advance(3.2);
    started.deliver({{home("Desktop/b.png"), closed, 2}});

    // 3000 - 3200 is negative, so the delay is cut off at 0 and not passed on as -200.
    EXPECT_EQ(started.timer->delay, 0);
    started.fireFlush();
    ASSERT_EQ(started.batches.size(), 1);
    EXPECT_EQ(pathsOf(started.batches[0]), (QStringList{home("Desktop/a.png"), home("Desktop/b.png")}));
}

TEST(FileWatcher, handsALoneFileOverOneSecondAfterIt)
{
    Started started;
    CapturedLog log;
    started.deliver({{home("Downloads/bill.pdf"), closed, 1}});

    EXPECT_EQ(started.timer->delay, 1000);
    started.fireFlush();
    ASSERT_EQ(started.batches.size(), 1);
    EXPECT_EQ(started.batches[0][0].timestamp, *started.now);
    EXPECT_EQ(log.matching("Detected 1 screenshot file events").size(), 1);
}

TEST(FileWatcher, keepsTheFirstOfTwoEventsWithOneTimestamp)
{
    Started started;
    // An event replaces a pending one for the same path only if its timestamp is later. Both a.png
    // events come in one delivery, and both b.png events with no advance between them, so 1 and 3
    // stay. In the burst test above each event is 0.5 s later than the one before, and the last
    // one wins.
    started.deliver({{home("Desktop/a.png"), closed, 1}, {home("Desktop/a.png"), closed, 2}});
    started.advance(0.4);
    started.deliver({{home("Desktop/b.png"), closed, 3}});
    started.deliver({{home("Desktop/b.png"), closed, 4}});

    started.fireFlush();
    ASSERT_EQ(started.batches.size(), 1);
    QList<quint64> identifiers;
    for (const auto &event : started.batches[0])
        identifiers.append(event.eventId);
    std::sort(identifiers.begin(), identifiers.end());
    EXPECT_EQ(identifiers, (QList<quint64>{1, 3}));
}

TEST(FileWatcher, keepsWhatIsPendingAtAStopForTheNextBurst)
{
    Started started;
    started.deliver({{home("Desktop/a.png"), closed, 1}});
    started.watcher.stopWatching();
    EXPECT_FALSE(started.timer->delay);

    started.advance(10);
    started.watcher.startWatching(AppSettings{}.watchedFolders, [&](const auto &batch) { started.batches.append(batch); });
    started.deliver({{home("Desktop/b.png"), closed, 2}});

    EXPECT_EQ(started.timer->delay, 0); // the burst began with a.png, long ago
    started.fireFlush();
    ASSERT_EQ(started.batches.size(), 1);
    EXPECT_EQ(pathsOf(started.batches[0]), (QStringList{home("Desktop/a.png"), home("Desktop/b.png")}));
}

TEST(FileWatcher, holdsAFileBackWhileItIsWritten)
{
    Started started;
    const QString path = home("Downloads/scan.pdf");
    started.deliver({{path, created, 1}, {path, written, 2}});
    started.advance(0.5);
    started.fireFlush(); // the creation's flush finds the file still being written

    for (int second = 0; second < 5; ++second) {
        started.advance(1);
        started.deliver({{path, written, quint64(3 + second)}});
        EXPECT_FALSE(started.timer->delay) << "writes alone schedule nothing";
    }
    EXPECT_TRUE(started.batches.isEmpty());

    started.deliver({{path, closed, 20}});
    // The file first appeared 5.5 s earlier, beyond the three-second limit, yet the close gets the
    // full 1000 ms: the time a file is held back does not count towards the burst.
    EXPECT_EQ(started.timer->delay, 1000);
    // A scanner that opens the file again within the quiet second.
    started.advance(0.5);
    // This write takes back the effect of the close, so the flush one second after event 20 must
    // not hand the file over.
    started.deliver({{path, written, 21}});
    started.advance(0.5);
    started.fireFlush();
    EXPECT_TRUE(started.batches.isEmpty());

    started.advance(0.3);
    started.deliver({{path, closed, 22}});
    started.fireFlush();
    ASSERT_EQ(started.batches.size(), 1);
    ASSERT_EQ(started.batches[0].size(), 1);
    EXPECT_EQ(started.batches[0][0].eventId, 22u);
}

TEST(FileWatcher, handsARemovalOverThoughTheFileWasBeingWritten)
{
    Started started;
    const QString path = home("Downloads/scan.pdf");
    started.deliver({{path, written, 1}});
    // A file that is gone needs no further close, so the removal overrides the hold.
    started.deliver({{path, FolderEventStream::itemIsFile | FolderEventStream::itemRemoved, 2}});

    started.fireFlush();
    ASSERT_EQ(started.batches.size(), 1);
    EXPECT_EQ(started.batches[0].size(), 1);
}

TEST(FileWatcher, releasesAHeldFileThatAScanFoundStandingStill)
{
    Started started;
    const QString path = home("Downloads/scan.pdf");
    started.deliver({{path, written, 1}}); // its close is lost with an overflowed queue
    // The file has to exist on disk here, for the watcher to find it standing still.
    ASSERT_TRUE(QDir().mkpath(home("Downloads")));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("%PDF");
    file.close();

    // The event carries no writeClosed, so it does not end the hold at once; it leads to one
    // delayed call on the stream, which the test runs by hand.
    started.deliver({{path, created | FolderEventStream::foundByScan, 2}});
    ASSERT_EQ(started.stream->delayed.size(), 1); // the quiet second of the scan's find
    started.stream->delayed.takeFirst()();
    started.fireFlush();

    ASSERT_EQ(started.batches.size(), 1);
    EXPECT_EQ(pathsOf(started.batches[0]), QStringList{path});
}

// A browser renames its download into place and then touches it (its times, its mode).
TEST(FileWatcher, keepsTheMarkOfAFinishedDownloadThroughLaterEvents)
{
    Started started;
    const QString path = home("Downloads/invoice.pdf");
    const quint32 renamed = FolderEventStream::itemIsFile | FolderEventStream::itemRenamed
                            | FolderEventStream::fromPartialDownload;
    started.deliver({{path, renamed, 1}});
    started.advance(0.2);
    // This event comes 0.2 s later and so replaces the rename, id 2 for id 1, though it lacks
    // fromPartialDownload. The mark has to be carried over from the event it replaces.
    started.deliver({{path, FolderEventStream::itemIsFile | FolderEventStream::itemInodeMetaMod, 2}});

    started.fireFlush();
    ASSERT_EQ(started.batches.size(), 1);
    ASSERT_EQ(started.batches[0].size(), 1);
    EXPECT_EQ(started.batches[0][0].eventId, 2u);
    EXPECT_TRUE(started.batches[0][0].flags & FolderEventStream::fromPartialDownload);
}

TEST(FileWatcher, dropsFoldersAndSymbolicLinks)
{
    Started started;
    CapturedLog log;
    started.deliver({{home("Desktop/folder.png"), FolderEventStream::itemIsDir | FolderEventStream::itemCreated, 1},
                     {home("Desktop/link.png"), FolderEventStream::itemIsSymlink | FolderEventStream::itemCreated, 2},
                     {home("Desktop/gone.png"), FolderEventStream::itemIsFile | FolderEventStream::itemRemoved, 3}});

    started.fireFlush();
    ASSERT_EQ(started.batches.size(), 1);
    EXPECT_EQ(pathsOf(started.batches[0]), QStringList{home("Desktop/gone.png")});
    EXPECT_EQ(log.matching("Skipped link.png: a symbolic link").size(), 1);
}

TEST(FileWatcher, admitsByFolderKindAndName)
{
    useSettings();
    ScriptedWatcher scripted;
    const FileWatcher &watcher = scripted.watcher;

    // The watcher is not started: path and settings alone decide. Desktop counts in depth and
    // Downloads only at its top level. SHOT.PNG shows that the case of the ending does not matter,
    // while .tiff is admitted and .tif is not.
    const struct {
        const char *path;
        bool admitted;
    } cases[] = {
        {"Downloads/bill.pdf", true},
        {"Downloads/sub/bill.pdf", false},
        {"Desktop/sub/photo.jpg", true},
        {"Downloads/sub/photo.jpg", false},
        {"Pictures/Screenshots/notes.txt", false},
        {"Pictures/Screenshots/deep/er/shot.png", true},
        {"Desktop/Screen Recording 2024-01-01.mov", false},
        {"Desktop/.hidden.png", false},
        {"Downloads/~$report.docx", false},
        {"Downloads/movie.part", false},
        {"Downloads/setup.crdownload", false},
        {"Desktop/SHOT.PNG", true},
        {"Desktop/photo.heif", false},
        {"Desktop/scan.tif", false},
        {"Desktop/scan.tiff", true},
        {"Desktop/x.tmp", false},
        {"Music/song.png", false},
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(watcher.isScreenshotFile(home(testCase.path)), testCase.admitted) << testCase.path;

    EXPECT_TRUE(watcher.isUnderScreenshotFolder(home("Desktop/a/b.png")));
    // A folder is not under itself, and Desktopper only shares its first letters with Desktop: the
    // match has to end at a path separator.
    EXPECT_FALSE(watcher.isUnderScreenshotFolder(home("Desktop")));
    EXPECT_FALSE(watcher.isUnderScreenshotFolder(home("Desktopper/b.png")));
}

TEST(FileWatcher, turnsIgnorePatternsIntoWholeNameExpressions)
{
    // A * stands for any run of characters, ? for exactly one, and a dot for itself; case counts.
    // A + keeps its meaning in a regular expression, so a+b.png matches aab.png but not its own
    // text. A pattern that makes no valid expression, such as ( or [a-, matches nothing.
    const struct {
        const char *pattern;
        const char *name;
        bool matches;
    } cases[] = {
        {"*.tmp", "a.tmp", true},      {"*.tmp", "a.tmpx", false},   {"*.tmp", "atmp", false},
        {".*", ".hidden", true},       {".*", "a.b", false},         {"Screen Recording*", "Screen Recording 1.mov", true},
        {"*.PNG", "shot.png", false},  {"*.PNG", "shot.PNG", true},  {"a+b.png", "aab.png", true},
        {"a+b.png", "a+b.png", false}, {"shot?.png", "shot1.png", true}, {"shot?.png", "shot12.png", false},
        {"(", "(", false},             {"[a-", "[a-", false},
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(FileWatcher::matchesIgnorePattern(testCase.name, testCase.pattern), testCase.matches)
            << testCase.pattern << " / " << testCase.name;

    // The invalid ( neither refuses files nor keeps the pattern after it from working.
    useSettings([](AppSettings &settings) { settings.ignorePatterns = {"(", "*.PNG"}; });
    ScriptedWatcher scripted;
    EXPECT_TRUE(scripted.watcher.isScreenshotFile(home("Desktop/shot.png")));
    EXPECT_FALSE(scripted.watcher.isScreenshotFile(home("Desktop/shot.PNG")));
}

TEST(FileWatcher, startsOnTheWatchedAndDocumentFoldersOnce)
{
    useSettings([](AppSettings &settings) {
        settings.processExistingScreenshots = false;
        settings.documentFolders = {"~/Downloads", "~/Desktop"};
    });
    ScriptedWatcher scripted;
    CapturedLog log;

    scripted.watcher.startWatching({"~/Desktop", home("Pictures/Screenshots"), "~/Desktop"}, [](const auto &) {});

    // The ~ is expanded before duplicates are dropped, so Desktop, given twice as a watched folder
    // and once as a document folder, appears once. It keeps the true of a watched folder;
    // Downloads, a document folder alone, gets false.
    EXPECT_EQ(scripted.stream->roots,
              (QList<FolderEventStream::Root>{{home("Desktop"), true},
                                              {home("Pictures/Screenshots"), true},
                                              {home("Downloads"), false}}));
    EXPECT_TRUE(QFileInfo(home("Pictures/Screenshots")).isDir());
    EXPECT_EQ(log.matching("Started watching 3 directories").size(), 1);
}

TEST(FileWatcher, reportsWhenThereIsNothingToWatchOrNoStream)
{
    // With documents on, the document folders would still be watched, and the empty list below
    // would not mean that there is nothing to watch.
    useSettings([](AppSettings &settings) { settings.documentsEnabled = false; });
    ScriptedWatcher scripted;
    {
        CapturedLog log;
        scripted.watcher.startWatching({}, [](const auto &) {});
        EXPECT_EQ(log.matching("No valid paths to watch").size(), 1);
        EXPECT_EQ(scripted.stream->starts, 0);
        // These settings do not switch the existing-files pass off, so the absent line shows that
        // it is skipped when no watching began.
        EXPECT_TRUE(log.matching("Processing existing screenshots").isEmpty());
    }
    {
        CapturedLog log;
        scripted.stream->canStart = false;
        scripted.watcher.startWatching({"~/Desktop"}, [](const auto &) {});
        EXPECT_EQ(log.matching("Failed to create FSEventStream").size(), 1);
        EXPECT_TRUE(log.matching("Processing existing screenshots").isEmpty());
    }
}
