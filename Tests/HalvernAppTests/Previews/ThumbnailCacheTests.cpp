/*
 * Checks ThumbnailCache: load produces a picture no longer than the requested side, from the
 * desktop's own thumbnail or the file, and keeps it in memory by path and size. The lookup
 * cached() answers only for paths whose stamp a load has remembered. One further test covers the
 * decoding pool at quit. Desktop thumbnails lie under XDG_CACHE_HOME, outside the folder a test
 * makes for itself, so the test that writes them also removes them.
 */
#include "HalvernApp/Previews/ThumbnailCache.h"

#include "PreviewFixtures.h"
#include "HalvernApp/Previews/PictureDecoding.h"
#include "TestEnvironment.h"

#include "QtPrinters.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

namespace {

using namespace PreviewFixtures;

TEST(ThumbnailCache, keepsOneEntryPerSize)
{
    TestFolder folder;
    ThumbnailCache thumbnails;
    const QString path = picture(folder.filePath("shot.png"), QSize(2560, 1600));

    const std::optional<QImage> tile = runTask(thumbnails.load(path, 520));
    const std::optional<QImage> large = runTask(thumbnails.load(path, 1000));

    ASSERT_TRUE(tile && large);
    // The longest side becomes 520 and the other follows: 1600 * 520 / 2560 is 325.
    EXPECT_EQ(tile->size(), QSize(520, 325));
    EXPECT_EQ(large->size(), QSize(1000, 625));
    EXPECT_EQ(thumbnails.memory().count(), 2);
    EXPECT_TRUE(thumbnails.cached(path, 520));

    const std::optional<QImage> photo = runTask(thumbnails.load(picture(folder.filePath("photo.jpg"), QSize(2000, 1000)), 520));
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->size(), QSize(520, 260));
}

TEST(ThumbnailCache, takesTheDesktopsThumbnailFirstWhenItIsUpToDateAndLargeEnough)
{
    // Has the same 8:5 shape as the picture but another colour, so one pixel tells which of the
    // two the tile was made from.
    QImage drawn(512, 320, QImage::Format_RGB32);
    drawn.fill(QColor(0xAA3377));
    struct Case
    {
        const char *name;
        const char *size;
        std::optional<QByteArray> uri; // the file's own when none
        qint64 mtimeShift; // seconds off the file's own
        bool taken;
    };
    // An x-large thumbnail is at most 512 pixels long, 8 short of the 520 asked for, and is still
    // accepted; large, at most 256, is not. The last two rows fit in size but carry another file's
    // address or a time 60 seconds off.
    const Case cases[] = {
        {"x-large for a 520 tile", "x-large", std::nullopt, 0, true},
        {"xx-large, scaled down", "xx-large", std::nullopt, 0, true},
        {"too small to stand in", "large", std::nullopt, 0, false},
        {"of another file", "x-large", QByteArray("file:///elsewhere/shot.png"), 0, false},
        {"older than the file", "x-large", std::nullopt, -60, false},
    };
    for (const Case &test : cases) {
        TestFolder folder;
        ThumbnailCache thumbnails;
        const QString path = picture(folder.filePath("shot.png"), QSize(2560, 1600), QColor(0x3366CC));
        // Whole seconds, the precision in which a thumbnail records its file's modification time.
        const qint64 mtime = QFileInfo(path).lastModified().toSecsSinceEpoch() + test.mtimeShift;
        const QImage stored = QString(test.size) == "xx-large" ? drawn.scaled(1024, 640) : drawn;
        ASSERT_TRUE(writeDesktopThumbnail(path, test.size, stored, test.uri, QByteArray::number(mtime))) << test.name;

        const std::optional<QImage> tile = runTask(thumbnails.load(path, 520));
        ASSERT_TRUE(tile) << test.name;
        // Checked in both directions: a thumbnail refused must leave the picture's own colour.
        EXPECT_EQ(tile->pixelColor(10, 10) == QColor(0xAA3377), test.taken) << test.name;
        // An upper bound, as the 512 pixel thumbnail is not enlarged to 520.
        EXPECT_LE(std::max(tile->width(), tile->height()), 520) << test.name;
        // The folder is shared by all cases, so one case's thumbnail must not remain for the next.
        QDir(qEnvironmentVariable("XDG_CACHE_HOME") + "/thumbnails").removeRecursively();
    }
}

TEST(ThumbnailCache, remembersNoFailure)
{
    TestFolder folder;
    ThumbnailCache thumbnails;
    const QString path = folder.write("soon.png", "not yet a picture");

    EXPECT_FALSE(runTask(thumbnails.load(path, 520)));
    EXPECT_FALSE(runTask(thumbnails.load(pdf(folder.filePath("page.pdf")), 520))) << "pictures only";
    // Neither failure may leave an entry. A remembered one would answer the load below, where the
    // same path holds a real picture.
    EXPECT_EQ(thumbnails.memory().count(), 0);

    QFile::remove(path);
    picture(path);
    EXPECT_TRUE(runTask(thumbnails.load(path, 520)));
}

TEST(ThumbnailCache, neverEnlargesASmallPicture)
{
    TestFolder folder;
    ThumbnailCache thumbnails;
    const std::optional<QImage> image = runTask(thumbnails.load(picture(folder.filePath("icon.png"), QSize(64, 48)), 520));
    ASSERT_TRUE(image);
    // The size asked for is a limit, not a target.
    EXPECT_EQ(image->size(), QSize(64, 48));
}

// Decodes must not outlive the application: at quit the waiting ones are dropped and the
// running ones awaited.
TEST(PictureDecodingPool, dropsWaitingDecodesAndAwaitsRunningOnesWhenTheApplicationQuits)
{
    // This is the pool the decoders share, so the test leaves it idle for those that follow.
    QThreadPool &pool = PictureDecoding::pool();
    // Counted from several pool threads, hence atomic. The tasks hold a reference to this local,
    // so none may run on after the test ends.
    std::atomic<int> finished = 0;
    for (int request = 0; request < 6; ++request) {
        pool.start([&finished] {
            QThread::msleep(300); // a slow decode, still running at quit
            ++finished;
        });
    }

    // Runs the signal's handlers by name in this thread, so what they do is finished when the call
    // returns. The application itself does not quit.
    ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));

    EXPECT_EQ(pool.activeThreadCount(), 0);
    const int atQuit = finished;
    // The tasks start together and take 300 ms each, so no thread gets through more than one
    // before the waiting ones are dropped.
    EXPECT_LE(atQuit, pool.maxThreadCount());
    QThread::msleep(400); // ample for a dropped decode to run, were it to
    EXPECT_EQ(finished, atQuit) << "a dropped decode ran after all";
}

}

namespace {

// A lookup from a paint asks the file system nothing about a path never loaded; once its
// stamp is old it looks again, so a new file at a reused path never shows the old picture.
TEST(ThumbnailCache, looksUpOnlyWhatItLoadedAndNoticesANewFileOnceItsStampIsOld)
{
    TestFolder folder;
    {
        ThumbnailCache thumbnails;
        const QString path = picture(folder.filePath("never.png"));
        // Places an entry without a load, so no stamp is remembered for the path. The lookup must
        // refuse it although the key matches.
        thumbnails.memory().insert(ThumbnailCache::cacheKey(path, 520), PreviewImage{QImage(8, 5, QImage::Format_RGB32), false});
        EXPECT_FALSE(thumbnails.cached(path, 520)) << "a path never loaded";
        EXPECT_TRUE(runTask(thumbnails.load(path, 520))) << "its load finds the entry";
        EXPECT_TRUE(thumbnails.cached(path, 520)) << "and a lookup then does";
    }
    // With a freshness of -1 every remembered stamp is old at once, so each lookup reads the
    // file's stamp again.
    ThumbnailCache thumbnails(-1);
    const QString path = picture(folder.filePath("reused.png"), QSize(400, 300), Qt::red);
    ASSERT_TRUE(runTask(thumbnails.load(path, 520)));
    ASSERT_TRUE(thumbnails.cached(path, 520));

    QFile::remove(path);
    // Differs in shape as well as colour, so old and new cannot be confused.
    picture(path, QSize(300, 400), Qt::green);
    EXPECT_FALSE(thumbnails.cached(path, 520)) << "the old picture under the old stamp";
    const std::optional<QImage> loaded = runTask(thumbnails.load(path, 520));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->pixelColor(5, 5), QColor(Qt::green));
    // Only after a load does the lookup find the new picture, now kept under the new stamp.
    EXPECT_EQ(thumbnails.cached(path, 520)->pixelColor(5, 5), QColor(Qt::green));
}

}
