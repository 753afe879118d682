/*
 * Runs the inotify stream on real temporary folders and checks which paths and flags it reports.
 * The stream calls back on its own thread, so a Recorder gathers the events under a lock while the
 * test thread polls it for up to five seconds. To show that something is not reported, a test
 * makes a marker file last, or waits a little longer, and then looks for the unwanted path.
 * Recorder and log are declared before the stream because its thread uses them until it is
 * destroyed.
 */
#include "HalvernCore/Platform/InotifyEventStream.h"

#include "CapturedLog.h"
#include "QtPrinters.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Collects what the stream reports, from its thread.
struct Recorder
{
    // Guards the events, which the stream's thread appends while the test thread reads them. It is
    // not recursive, so code that holds it must not call flagsOf or saw.
    QMutex lock;
    QList<FolderEventStream::Event> events;

    // The callback keeps a pointer to this Recorder, which must therefore outlive the stream it is
    // given to.
    FolderEventStream::Callback callback()
    {
        return [this](const QList<FolderEventStream::Event> &batch) {
            QMutexLocker locker(&lock);
            events.append(batch);
        };
    }

    // Joins the flags of all events for one path, since one change may be spread over several
    // events or batches. Created in one event and modified in another gives both flags; order and
    // number are lost. Zero means the path was not reported.
    quint32 flagsOf(const QString &path)
    {
        QMutexLocker locker(&lock);
        quint32 flags = 0;
        for (const auto &event : events) {
            if (event.path == path)
                flags |= event.flags;
        }
        return flags;
    }

    bool saw(const QString &path) { return flagsOf(path) != 0; }
};

}

TEST(InotifyEventStream, reportsChangesOfFilesWithTheirFlags)
{
    TestFolder folder;
    Recorder recorder;
    InotifyEventStream stream;
    ASSERT_TRUE(stream.start({{folder.path(), true}}, recorder.callback()));

    const QString file = folder.write("a.png", "one");
    ASSERT_TRUE(QFile::rename(file, folder.filePath("b.png")));
    ASSERT_TRUE(QFile::setPermissions(folder.filePath("b.png"), QFile::ReadOwner));
    ASSERT_TRUE(QFile::remove(folder.filePath("b.png")));
    // The target does not exist, so the link has to be reported for itself and not for what it
    // points to.
    ASSERT_TRUE(QFile::link(folder.filePath("missing"), folder.filePath("link.png")));
    // Named like a picture, to show that a folder is left out for its kind and not for its name.
    ASSERT_TRUE(QDir().mkdir(folder.filePath("sub.png")));

    using Stream = FolderEventStream;
    // The link is the last change that should be reported, so the earlier ones are expected to
    // have arrived with it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.saw(folder.filePath("link.png")); }, 5000));
    // Ample for any event still to come, since each path's flags must be exactly these.
    QTest::qWait(200);
    // A rename marks both names: the old one keeps the flags of its writing, while the new one has
    // neither a creation nor a write of its own.
    EXPECT_EQ(recorder.flagsOf(file),
              Stream::itemIsFile | Stream::itemCreated | Stream::itemModified | Stream::writeClosed
                  | Stream::itemRenamed);
    EXPECT_EQ(recorder.flagsOf(folder.filePath("b.png")),
              Stream::itemIsFile | Stream::itemRenamed | Stream::itemInodeMetaMod | Stream::itemRemoved);
    EXPECT_EQ(recorder.flagsOf(folder.filePath("link.png")), Stream::itemIsSymlink | Stream::itemCreated);
    EXPECT_FALSE(recorder.saw(folder.filePath("sub.png")));
}

// Renamed onto the finished name from a browser's partial name, or from any other name.
TEST(InotifyEventStream, marksARenameFromAPartialDownloadName)
{
    TestFolder folder;
    Recorder recorder;
    InotifyEventStream stream;
    // The second value tells whether the subfolders are watched too; here only the folder itself
    // is.
    ASSERT_TRUE(stream.start({{folder.path(), false}}, recorder.callback()));

    const struct {
        const char *from;
        const char *to;
        bool partial;
    } cases[] = {
        {"invoice.pdf.part", "invoice.pdf", true},
        {"statement.pdf.crdownload", "statement.pdf", true},
        {"letter.pdf.wkdownload", "letter.pdf", true},
        {"draft.txt~", "draft.txt", false},
        {"shot.png.tmp", "shot.png", false},
    };
    for (const auto &testCase : cases) {
        const QString from = folder.write(QString::fromUtf8(testCase.from), "bytes");
        ASSERT_EQ(::rename(QFile::encodeName(from).constData(),
                           QFile::encodeName(folder.filePath(QString::fromUtf8(testCase.to))).constData()),
                  0);
    }

    for (const auto &testCase : cases) {
        const QString to = folder.filePath(QString::fromUtf8(testCase.to));
        // Waits for the rename flag and not just for the path, because the partial flag is only
        // meaningful once the rename was reported.
        ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.flagsOf(to) & FolderEventStream::itemRenamed; }, 5000))
            << testCase.to;
        EXPECT_EQ(bool(recorder.flagsOf(to) & FolderEventStream::fromPartialDownload), testCase.partial) << testCase.to;
    }
}

TEST(InotifyEventStream, watchesADocumentFolderAloneAndTreesWhole)
{
    TestFolder folder;
    QDir().mkpath(folder.filePath("documents/sub"));
    QDir().mkpath(folder.filePath("tree/sub"));
    Recorder recorder;
    InotifyEventStream stream;
    ASSERT_TRUE(stream.start({{folder.filePath("documents"), false}, {folder.filePath("tree"), true}},
                             recorder.callback()));

    // Written before the two files that are waited for, so an event for it would have been due
    // first.
    const QString inSub = folder.write("documents/sub/deep.pdf", "x");
    const QString treeSub = folder.write("tree/sub/deep.png", "x");
    const QString direct = folder.write("documents/direct.pdf", "x");

    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.saw(direct) && recorder.saw(treeSub); }, 5000));
    // Ample for an event from the unwatched subfolder, were there one.
    QTest::qWait(200);
    EXPECT_FALSE(recorder.saw(inSub));
}

TEST(InotifyEventStream, followsNoLinkAndSkipsNamesQtCannotGiveBack)
{
    TestFolder folder;
    TestFolder elsewhere;
    QDir().mkpath(folder.filePath("tree"));
    ASSERT_TRUE(QFile::link(elsewhere.path(), folder.filePath("tree/linked")));
    // Declared before the stream, so the stream's thread has stopped before they go.
    Recorder recorder;
    CapturedLog log;
    InotifyEventStream stream;
    ASSERT_TRUE(stream.start({{folder.filePath("tree"), true}}, recorder.callback()));

    // Changed through its own folder, not through the link: it would show up under tree/linked
    // only if the stream had followed the link and watched the target.
    elsewhere.write("outside.png", "x");
    // The byte 0xFF never occurs in UTF-8, so no QString gives this name back. That is why the
    // file is made and removed with system calls.
    const QByteArray badName = QFile::encodeName(folder.filePath("tree/")) + "bad\xff.png";
    const int descriptor = ::open(badName.constData(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(descriptor, 0);
    ::close(descriptor);
    // Made after the badly named file in the same folder, so once it is seen the other has been
    // dealt with.
    const QString marker = folder.write("tree/marker.png", "x");

    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.saw(marker); }, 5000));
    EXPECT_FALSE(recorder.saw(folder.filePath("tree/linked/outside.png")));
    // Taken only now, because saw above locks the same mutex and would wait forever.
    QMutexLocker locker(&recorder.lock);
    for (const auto &event : recorder.events)
        EXPECT_FALSE(event.path.contains("bad")) << event.path.toStdString();
    EXPECT_FALSE(log.matching("not valid UTF-8").isEmpty());
    // The temporary folder cannot remove a name Qt cannot give back.
    ::unlink(badName.constData());
}

// A file can be met in two ways, by the listing at the start or by an event, and each must lead to
// exactly one message.
TEST(InotifyEventStream, saysOnceWhichFileItPassesOverForANameThatIsNoText)
{
    for (const bool lyingThere : {true, false}) {
        SCOPED_TRACE(lyingThere ? "lying there at the start" : "arriving");
        TestFolder folder;
        const QByteArray badName = QFile::encodeName(folder.path()) + "/inv\xff\xfe.pdf";
        const auto makeIt = [&] {
            const int descriptor = ::open(badName.constData(), O_CREAT | O_WRONLY, 0600);
            ASSERT_GE(descriptor, 0);
            ASSERT_EQ(::write(descriptor, "%PDF", 4), 4);
            ::close(descriptor);
        };
        // Before the start, so no event tells of the file and only a look through the folder can
        // find it.
        if (lyingThere)
            makeIt();
        Recorder recorder;
        CapturedLog log;
        InotifyEventStream stream;
        ASSERT_TRUE(stream.start({{folder.path(), false}}, recorder.callback()));

        if (!lyingThere)
            makeIt();
        const QString marker = folder.write("marker.pdf", "x");

        ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.saw(marker); }, 5000));
        // The bytes that are no text appear as escapes, so the message itself stays readable and
        // still identifies the file.
        const QStringList told = log.matching("Passed over inv\\xFF\\xFE.pdf in " + folder.path() + ": its name is not valid UTF-8");
        // Creating, writing and closing the file can each raise an event, yet the message must not
        // be repeated.
        EXPECT_EQ(told.size(), 1) << log.matching("UTF-8").join("\n").toStdString();
        ::unlink(badName.constData());
    }
}

TEST(InotifyEventStream, runsPostedWorkOnItsOwnThreadInOrder)
{
    // Never started: posted work runs without any folder being watched.
    InotifyEventStream stream;
    QMutex lock;
    QStringList order;
    QString threadName;
    // Posted first but due later, so the order follows the delays and not the order of posting.
    stream.post(50, [&] {
        QMutexLocker locker(&lock);
        order.append("later");
    });
    stream.post(0, [&] {
        QMutexLocker locker(&lock);
        order.append("first");
        threadName = QThread::currentThread()->objectName();
    });

    // The condition runs on the test thread and needs the lock too. Once both entries are there,
    // no posted work is left to touch the variables read below.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        QMutexLocker locker(&lock);
        return order.size() == 2;
    }, 5000));
    EXPECT_EQ(order, (QStringList{"first", "later"}));
    EXPECT_EQ(threadName, "com.halvern.filewatcher");
}

TEST(InotifyEventStream, skipsARootThatIsAFileAndTakesItUpOnceItIsAFolder)
{
    TestFolder folder;
    const QString root = folder.write("Shots", "not a folder");
    Recorder recorder;
    InotifyEventStream stream;
    // Neither root can be watched yet: one is a file and the other does not exist. The start must
    // succeed all the same.
    ASSERT_TRUE(stream.start({{root, true}, {folder.filePath("Other"), true}}, recorder.callback()));
    QDir().mkpath(folder.filePath("Other"));

    ASSERT_TRUE(QFile::remove(root));
    // The same path changes from file to folder while the stream runs, and has to be taken up
    // without a new start.
    ASSERT_TRUE(QDir().mkdir(root));
    // The stream shows no sign of watching the new folder: a file comes a moment later, as
    // it would from a person.
    QTest::qWait(100);
    const QString shot = folder.write("Shots/shot.png", "x");

    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.saw(shot); }, 5000));
    // The root itself went and came back, but only what lies in it is reported.
    EXPECT_FALSE(recorder.saw(root));
}
