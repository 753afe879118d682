#include "Previews/ThumbnailCache.h"

#include "PreviewFixtures.h"
#include "Previews/PictureDecoding.h"
#include "TestEnvironment.h"

#include "QtPrinters.h"

#include <QCoreApplication>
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
    EXPECT_EQ(tile->size(), QSize(520, 325));
    EXPECT_EQ(large->size(), QSize(1000, 625));
    EXPECT_EQ(thumbnails.memory().count(), 2);
    EXPECT_TRUE(thumbnails.cached(path, 520));

    const std::optional<QImage> photo = runTask(thumbnails.load(picture(folder.filePath("photo.jpg"), QSize(2000, 1000)), 520));
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->size(), QSize(520, 260));
}

TEST(ThumbnailCache, remembersNoFailure)
{
    TestFolder folder;
    ThumbnailCache thumbnails;
    const QString path = folder.write("soon.png", "not yet a picture");

    EXPECT_FALSE(runTask(thumbnails.load(path, 520)));
    EXPECT_FALSE(runTask(thumbnails.load(pdf(folder.filePath("page.pdf")), 520))) << "pictures only";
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
    EXPECT_EQ(image->size(), QSize(64, 48));
}

// Decodes must not outlive the application: at quit the waiting ones are dropped and the
// running ones awaited.
TEST(PictureDecodingPool, dropsWaitingDecodesAndAwaitsRunningOnesWhenTheApplicationQuits)
{
    QThreadPool &pool = PictureDecoding::pool();
    std::atomic<int> finished = 0;
    for (int request = 0; request < 6; ++request) {
        pool.start([&finished] {
            QThread::msleep(300);
            ++finished;
        });
    }

    ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));

    EXPECT_EQ(pool.activeThreadCount(), 0);
    const int atQuit = finished;
    EXPECT_LE(atQuit, pool.maxThreadCount());
    QThread::msleep(400);
    EXPECT_EQ(finished, atQuit) << "a dropped decode ran after all";
}

}
