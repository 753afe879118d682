/*
 * Tests the calls of DocumentPipeline that need no library: hashing a file, telling whether a path
 * lies directly in a watched folder, and telling whether a file has just arrived. The hashing
 * tests work on real files and, for shutdown and for files that change midway, run the hash in a
 * second thread while the test thread interferes. Results of those threads are read after the
 * join. The folder and freshness tests pass in the settings or the clock, so they neither touch
 * saved settings nor wait.
 */
#include "HalvernCore/Services/Documents/DocumentPipeline.h"

#include "HalvernCore/Models/AppSettings.h"
#include "QtPrinters.h"
#include "TestEnvironment.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

namespace {

// The change time is set by the system when a file is written or renamed, and programs cannot set
// it to a chosen value as they can the modification time. The freshness cases count from it.
QDateTime changeTime(const QString &path)
{
    return QFileInfo(path).metadataChangeTime().toUTC();
}

}

// An empty file is valid input and has a hash of its own. Only a file that cannot be read counts
// as an error.
TEST(DocumentPipeline, hashesAnEmptyFileAsTheHashOfNoBytes)
{
    TestFolder folder;
    const QString path = folder.write("empty.pdf", {});

    EXPECT_EQ(DocumentPipeline::sha256(path),
        "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(DocumentPipeline, hashesALargeFileInPiecesLikeOneShot)
{
    TestFolder folder;
    // The 17 extra bytes make the size odd, so with pieces of any even size the last one is short.
    // The loop below fills the whole array, which is why it may start uninitialized.
    QByteArray bytes(3 * 1024 * 1024 + 17, Qt::Uninitialized);
    // A fixed seed gives the same bytes on every run, so a failure can be repeated.
    QRandomGenerator generator(42);
    for (char &byte : bytes)
        byte = char(generator.bounded(256));
    const QString path = folder.write("large.bin", bytes);

    const QString hash = DocumentPipeline::sha256(path);

    EXPECT_EQ(hash, QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
    // SHA-256 has 32 bytes, written as 64 hex digits.
    EXPECT_EQ(hash.size(), 64);
    EXPECT_EQ(hash, hash.toLower());
}

TEST(DocumentPipeline, hashingAMissingFileOrAFolderThrowsWithItsPath)
{
    TestFolder folder;
    QDir(folder.path()).mkdir("folder");

    const QString pipe = folder.filePath("fifo-invoice.pdf");
    // Opening a pipe for reading normally waits for a writer, and none ever comes here. The hash
    // must refuse it without waiting, or this test would hang.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString link = folder.filePath("linked.pdf");
    // The target is an ordinary readable file, so the error expected below shows that the link
    // itself is refused. The error must name the link's path and not the target's.
    ASSERT_TRUE(QFile::link(folder.write("target.pdf", "bytes"), link));

    for (const QString &path : { folder.filePath("gone.pdf"), folder.filePath("folder"), pipe, link }) {
        try {
            DocumentPipeline::sha256(path);
            ADD_FAILURE() << "no error for " << path.toStdString();
        } catch (const FileHashError &error) {
            EXPECT_EQ(error.path(), path);
            EXPECT_TRUE(error.description().startsWith("Could not read " + path + ": "));
        }
    }
}

// A sparse file of many gigabytes named like a document: its hash under way gives up when
// the app shuts down, and a hash begun afterwards runs as ever.
TEST(DocumentPipeline, stopsAHashUnderWayWhenTheAppShutsDown)
{
    TestFolder folder;
    const QString huge = folder.filePath("huge.pdf");
    {
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Resizing past the end reserves no disk blocks on file systems with sparse files, yet 64
        // GiB would have to be read, which leaves ample time to stop the hash.
        ASSERT_TRUE(file.resize(qint64(64) * 1024 * 1024 * 1024));
    }
    // Written by the hashing thread and read after the join, so it needs no lock. It stays empty
    // if the hash runs to its end, and the assertion after the join then fails.
    std::optional<QString> stopped;
    std::atomic<bool> finished{false};
    std::thread hashing([&] {
        try {
            DocumentPipeline::sha256(huge);
        } catch (const FileHashError &error) {
            stopped = error.description();
        }
        // Set after success as well as after the error, as the loop below would otherwise never
        // end.
        finished = true;
    });
    // Until it stops: the first call may come before the hash has begun.
    while (!finished) {
        DocumentPipeline::stopHashesUnderWay();
        // Asked again and again until the hash ends: one ask may come before it begins.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    hashing.join();

    ASSERT_TRUE(stopped);
    EXPECT_TRUE(stopped->endsWith("hashing stopped: the app is shutting down")) << stopped->toStdString();
    // The request to stop must not outlast the hashes it was meant for: a hash begun later
    // completes as usual.
    EXPECT_EQ(DocumentPipeline::sha256(folder.write("small.pdf", {})),
        "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(DocumentPipeline, findsFilesDirectlyInADocumentFolder)
{
    const QString home = QDir::homePath();
    // Folder entries are expanded and tidied before they are compared with the file's parent
    // folder: "Desktop/../Downloads" under home becomes "Downloads" and matches. The comparison is
    // exact, so "bills/a.pdf" fails because its parent is "Downloads/bills", and "downloads" fails
    // because of its letter case.
    struct Case {
        const char *name;
        QStringList documentFolders;
        QString file;
        bool documentsEnabled;
        bool expected;
    } cases[] = {
        { "plain entry", { "~/Downloads" }, home + "/Downloads/a.pdf", true, true },
        { "entry with a trailing slash", { "~/Downloads/" }, home + "/Downloads/a.pdf", true, true },
        { "entry with a dot component", { home + "/./Downloads" }, home + "/Downloads/a.pdf", true, true },
        { "entry with a parent component", { home + "/Desktop/../Downloads" }, home + "/Downloads/a.pdf", true, true },
        { "second entry", { "~/Desktop", "~/Downloads" }, home + "/Downloads/a.pdf", true, true },
        { "file in a subfolder", { "~/Downloads" }, home + "/Downloads/bills/a.pdf", true, false },
        { "folder itself", { "~/Downloads" }, home + "/Downloads", true, false },
        { "letter case differs", { "~/downloads" }, home + "/Downloads/a.pdf", true, false },
        { "documents switched off", { "~/Downloads" }, home + "/Downloads/a.pdf", false, false },
        { "no folders", {}, home + "/Downloads/a.pdf", true, false },
    };
    for (const Case &test : cases) {
        AppSettings settings;
        settings.documentFolders = test.documentFolders;
        // Emptied so that a match can come from the document folders alone.
        settings.syncedFolders = {};
        settings.documentsEnabled = test.documentsEnabled;

        EXPECT_EQ(DocumentPipeline::isInDocumentFolder(test.file, settings), test.expected) << test.name;
    }
}

TEST(DocumentPipeline, findsFilesDirectlyInASyncedFolder)
{
    AppSettings settings;
    settings.documentFolders = {};
    settings.syncedFolders = { "/media/cloud/Drive" };

    EXPECT_TRUE(DocumentPipeline::isInDocumentFolder("/media/cloud/Drive/scan.pdf", settings));
    // The file lies beside the synced folder "Drive" and not in it. Its parent is "/media/cloud",
    // which is no entry.
    EXPECT_FALSE(DocumentPipeline::isInDocumentFolder("/media/cloud/scan.pdf", settings));
}

TEST(DocumentPipeline, aFileIsFreshForLessThanThreeMinutesAfterItArrived)
{
    TestFolder folder;
    const QString path = folder.write("a.pdf", "x");
    const QDateTime arrived = changeTime(path);
    // The limit itself is excluded: 179,900 ms is fresh and 180,000 ms is not. A negative age,
    // from a clock running behind the file's time, counts as fresh.
    struct Case {
        const char *name;
        qint64 millisecondsAfter;
        bool expected;
    } cases[] = {
        { "at once", 0, true },
        { "179.9 s later", 179'900, true },
        { "180 s later", 180'000, false },
        { "an hour later", 3'600'000, false },
        { "a clock behind the file", -60'000, true },
    };
    for (const Case &test : cases)
        EXPECT_EQ(DocumentPipeline::isFresh(path, arrived.addMSecs(test.millisecondsAfter)), test.expected) << test.name;
}

TEST(DocumentPipeline, aFileWithoutDatesIsNeverFresh)
{
    TestFolder folder;

    // The path does not exist, so there is no arrival time to measure from, and the answer is
    // false instead of an error.
    EXPECT_FALSE(DocumentPipeline::isFresh(folder.filePath("gone.pdf"), QDateTime::currentDateTimeUtc()));
}

TEST(DocumentPipeline, anOldFileMovedIntoItsFolderJustNowIsFresh)
{
    TestFolder folder;
    const QString partial = folder.write("incoming/report.pdf.part", "x");
    QFile file(partial);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const QDateTime longAgo = QDateTime::currentDateTimeUtc().addDays(-400);
    // Makes the content look 400 days old. A check based on the modification time would call the
    // file stale, though it reaches its final name only with the rename below.
    ASSERT_TRUE(file.setFileTime(longAgo, QFileDevice::FileModificationTime));
    file.close();
    const QString arrived = folder.filePath("report.pdf");

    ASSERT_TRUE(QFile::rename(partial, arrived));

    EXPECT_TRUE(DocumentPipeline::isFresh(arrived, QDateTime::currentDateTimeUtc()));
    // The clock is read after the rename, so adding 181 seconds is certain to pass the limit of
    // 180.
    EXPECT_FALSE(DocumentPipeline::isFresh(arrived, QDateTime::currentDateTimeUtc().addSecs(181)));
}

namespace {

// How far this process has read the file through a descriptor of its own; none while no
// descriptor has it open.
std::optional<qint64> readPositionIn(const QString &path)
{
    // The links under /proc/self/fd name the resolved path, so a test folder reached through a
    // symbolic link would otherwise never match.
    const QString target = QFileInfo(path).canonicalFilePath();
    for (const QFileInfo &descriptor : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::Files)) {
        if (descriptor.symLinkTarget() != target)
            continue;
        QFile info(QStringLiteral("/proc/self/fdinfo/") + descriptor.fileName());
        // The descriptor may be closed between the listing and this open, so a failure just moves
        // on to the next one.
        if (!info.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : info.readAll().split('\n')) {
            // The line reads like "pos:", a tab and a number. Dropping four characters and
            // trimming leaves the offset in bytes.
            if (line.startsWith("pos:"))
                return line.mid(4).trimmed().toLongLong();
        }
    }
    return std::nullopt;
}

// A second, plain way to the hash, run once the file has stopped changing. It gives an empty
// string if the file cannot be opened, which matches no real hash.
QString hashOfBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace

TEST(DocumentPipeline, aFileWrittenAgainWhileItIsHashedIsHashedAsItEndsUp)
{
    // Three ways to change a file under a reader: the same file with new bytes, the same file made
    // shorter than what was already read, and another file under the same name. In the last, an
    // open descriptor goes on reading the old file.
    const struct {
        const char *name;
        std::function<void(const QString &path)> change;
    } cases[] = {
        { "written over in place",
            [](const QString &path) {
                QFile file(path);
                // Opening for reading and writing keeps the rest of the content, while write-only
                // would first cut the file to nothing.
                ASSERT_TRUE(file.open(QIODevice::ReadWrite));
                file.write("new content at the start");
            } },
        { "cut short",
            [](const QString &path) { ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), 3 * 1024 * 1024), 0); } },
        { "replaced by another file",
            [](const QString &path) {
                const QString other = path + ".new";
                QFile file(other);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                file.write("another file altogether");
                file.close();
                // The system's rename replaces an existing file in one step, whereas QFile::rename
                // refuses a target that exists.
                ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()), 0);
            } },
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        TestFolder folder;
        const QString path = folder.filePath("large.pdf");
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("old content");
            ASSERT_TRUE(file.resize(qint64(128) * 1024 * 1024)); // sparse: quick to make, slow to hash
        }
        std::atomic<bool> finished{ false };
        std::optional<QString> hash;
        std::thread hashing([&] {
            // An exception leaving a thread's function would end the whole test program. Caught
            // here, it leaves the hash empty, which the assertion after the join reports.
            try {
                hash = DocumentPipeline::sha256(path);
            } catch (const FileHashError &) {
            }
            finished = true;
        });
        bool changed = false;
        // Keeps the test from waiting forever if the read position never gets far enough.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!finished && std::chrono::steady_clock::now() < deadline) {
            // Past 8 MiB of 128, the start has already been read and most of the file is still to
            // come. The overwritten start and the cut at 3 MiB both fall in the part already read,
            // so carrying on would give a hash of mixed content.
            if (readPositionIn(path).value_or(0) > 8 * 1024 * 1024) {
                testCase.change(path);
                changed = true;
                break;
            }
            // Looked at often, so the file changes while the hash is half-way.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Joins before the assertions, because a failed one returns from the test and destroying a
        // thread that is still joinable ends the program.
        hashing.join();

        ASSERT_TRUE(changed) << "the file was hashed before it could be changed";
        ASSERT_TRUE(hash);
        EXPECT_EQ(*hash, hashOfBytes(path));
    }
}
