/*
 * Runs the thumbnail widget against real files in a test folder and watches when it has an image.
 * Loading finishes some time after the widget is shown, so the tests poll with waitUntil for what
 * should appear and call settle before checking what should not.
 */
#include "HalvernApp/Views/Thumbnail.h"

#include "HalvernApp/Previews/ThumbnailCache.h"
#include "PreviewFixtures.h"
#include "TestEnvironment.h"

#include "QtPrinters.h"

#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace PreviewFixtures;

TEST(Thumbnail, fillsItsFrameWithThePicture)
{
    TestFolder folder;
    Thumbnail thumbnail(picture(folder.filePath("tile.png"), QSize(800, 500), QColor(0x22AA44)), 520);
    thumbnail.resize(208, 130);
    thumbnail.show();

    ASSERT_TRUE(waitUntil([&] { return thumbnail.hasImage(); }));
    // The picture fades in: wait until it is drawn at full strength.
    ASSERT_TRUE(waitUntil([&] { return thumbnail.grab().toImage().pixelColor(2, 2) == QColor(0x22AA44); }));
    const QImage drawn = thumbnail.grab().toImage();
    EXPECT_EQ(drawn.pixelColor(2, 2), QColor(0x22AA44));
    // 800 by 500 and 208 by 130 are both 1.6 to 1, so the picture must reach both corners, checked
    // two pixels in.
    EXPECT_EQ(drawn.pixelColor(205, 127), QColor(0x22AA44));
}

TEST(Thumbnail, keepsThePlaceholderForWhatIsNoPictureAndTriesAgain)
{
    TestFolder folder;
    const QString path = folder.write("later.png", "not a picture yet");
    Thumbnail thumbnail(path, 520);
    thumbnail.resize(160, 100);
    thumbnail.show();
    settle();
    EXPECT_FALSE(thumbnail.hasImage());

    QFile::remove(path);
    picture(path);
    // The path is not set again: the retry is expected from hiding and showing the widget.
    thumbnail.hide();
    thumbnail.show();
    EXPECT_TRUE(waitUntil([&] { return thumbnail.hasImage(); }));
}

TEST(Thumbnail, neverShowsTheOldPictureAfterItsPathChanges)
{
    TestFolder folder;
    const QString first = picture(folder.filePath("first.png"));
    Thumbnail thumbnail(first, 360);
    thumbnail.show();
    ASSERT_TRUE(waitUntil([&] { return thumbnail.hasImage(); }));

    thumbnail.setPath(folder.filePath("missing.png"));
    EXPECT_FALSE(thumbnail.hasImage());
    settle();
    EXPECT_FALSE(thumbnail.hasImage());

    thumbnail.setPath(first);
    EXPECT_TRUE(thumbnail.hasImage()) << "a cached picture shows at once";
}

}
