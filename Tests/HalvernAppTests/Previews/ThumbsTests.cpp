/*
 * Checks Thumbs, which turns a file into a PreviewImage: a decoded picture, a PDF's first page, a
 * current desktop thumbnail or, failing those, an icon. Results are kept in an ImageMemoryCache,
 * whose limits on count and bytes are tested here on their own. A null preview is distinct from an
 * icon and marks a request that was dropped. Test files live in a TestFolder, while desktop
 * thumbnails go under XDG_CACHE_HOME.
 */
#include "HalvernApp/Previews/Thumbs.h"

#include "HalvernApp/Previews/PictureDecoding.h"

#include "PreviewFixtures.h"
#include "TestEnvironment.h"

#include "QtPrinters.h"

#include <QCryptographicHash>
#include <QDir>
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QThread>

#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace PreviewFixtures;

// Runs one request to its end. The default size is an upright card, so its longest side is 310.
PreviewImage preview(Thumbs &thumbs, const QString &path, qreal width = 240, qreal height = 310)
{
    return runTask(thumbs.image(path, width, height));
}

// A failed assertion here leaves only this helper; the calling test goes on.
void touch(const QString &path, const QDateTime &modified)
{
    QFile file(path);
    // ReadWrite does not truncate, so the content stays and only the time changes.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
}

// Samples every fourth pixel both ways and wants more than half of them nearly white. An empty
// image has no samples and gives false, as 0 is not above 0.
bool mostlyWhite(const QImage &image)
{
    int white = 0;
    int total = 0;
    for (int y = 0; y < image.height(); y += 4) {
        for (int x = 0; x < image.width(); x += 4) {
            white += image.pixelColor(x, y).lightness() > 240;
            ++total;
        }
    }
    return white * 2 > total;
}

TEST(Thumbs, decodesPicturesWhateverTheCaseOfTheirExtension)
{
    TestFolder folder;
    Thumbs thumbs;
    const QString path = picture(folder.filePath("Holiday.PNG"), QSize(2000, 1000));

    const PreviewImage image = preview(thumbs, path, 240, 310);

    EXPECT_FALSE(image.isIcon);
    // The larger of 240 and 310 limits the longest side, so 2000 by 1000 becomes 310 by 155.
    EXPECT_EQ(image.image.size(), QSize(310, 155)) << "decoded at the card's longest side, not in full";
    EXPECT_EQ(image.image.pixelColor(10, 10), QColor(0x3366CC));
}

TEST(Thumbs, drawsAPdfsFirstPage)
{
    TestFolder folder;
    Thumbs thumbs;
    const PreviewImage image = preview(thumbs, pdf(folder.filePath("bill.pdf")), 30, 38);

    ASSERT_FALSE(image.isNull());
    EXPECT_FALSE(image.isIcon);
    EXPECT_EQ(std::max(image.image.width(), image.image.height()), 38);
    // Upright like the page, so the 38 pixels are its height.
    EXPECT_LT(image.image.width(), image.image.height());
    EXPECT_TRUE(mostlyWhite(image.image));
}

TEST(Thumbs, endsAtTheIconForWhatCannotBeDrawn)
{
    TestFolder folder;
    Thumbs thumbs;
    // Each fails for another reason: damaged data, a huge bitmap, a kind that is not drawn,
    // content that belies its extension, and a path with no file.
    const QString files[] = {
        damagedJpeg(folder.filePath("broken.jpg")),
        hugeBitmap(folder.filePath("huge.bmp")),
        folder.write("notes.txt", "plain words"),
        folder.write("fake.pdf", "not a pdf at all"),
        folder.write("setup.deb", "!<arch>\n"),
        folder.filePath("gone.png"),
    };
    for (const QString &path : files) {
        const PreviewImage image = preview(thumbs, path);
        EXPECT_TRUE(image.isIcon) << path.toStdString();
        // An icon must carry pixels; a null image is kept for dropped requests.
        EXPECT_FALSE(image.isNull()) << path.toStdString();
    }
}

TEST(Thumbs, neverDecodesThroughALinkNorWaitsOnAPipe)
{
    TestFolder folder;
    QDir().mkpath(folder.filePath("elsewhere"));
    // A good picture behind the link, so an empty result can come only from refusing the link
    // itself.
    const QString outside = picture(folder.filePath("elsewhere/private.png"), QSize(40, 20));
    const QString link = folder.filePath("shot.png");
    ASSERT_TRUE(QFile::link(outside, link));
    const QString pipe = folder.filePath("pipe.png");
    // Opening a pipe to read normally blocks until a writer opens it, which is the wait the
    // decoder has to avoid.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);

    EXPECT_FALSE(PictureDecoding::decodePicture(link, 100)) << "the link's target is never read";
    std::atomic<bool> done = false;
    // Runs in a thread of its own, so a decoder that blocks cannot hang the test. From here to
    // join() the test must not return early: destroying a thread that is not joined ends the
    // program.
    std::thread decoding([&] {
        EXPECT_FALSE(PictureDecoding::decodePicture(pipe, 100));
        done = true;
    });
    const bool returned = QTest::qWaitFor([&] { return done.load(); }, 3000);
    if (!returned) {
        // Lets a decoder stuck on the pipe go, so the test can end.
        const int writer = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close(writer);
    }
    decoding.join();
    EXPECT_TRUE(returned) << "the decoder waited on the pipe";
}

TEST(Thumbs, keysByPathAndWholeWidth)
{
    TestFolder folder;
    Thumbs thumbs;
    const QString path = picture(folder.filePath("shot.png"));

    preview(thumbs, path, 30, 38);
    // 30.9 is cut to 30 and the height is not part of the key, so this finds the first entry.
    preview(thumbs, path, 30.9, 60);
    EXPECT_EQ(thumbs.memory().count(), 1);
    EXPECT_TRUE(thumbs.cached(path, 30.5).has_value());

    preview(thumbs, path, 240, 310);
    EXPECT_EQ(thumbs.memory().count(), 2);
    // Width 100 was never requested. A neighbouring size in memory is not offered in its place.
    EXPECT_FALSE(thumbs.cached(path, 100).has_value());
}

TEST(Thumbs, showsANewFileAtAReusedPath)
{
    TestFolder folder;
    Thumbs thumbs;
    const QString path = picture(folder.filePath("scan.png"), QSize(400, 300), Qt::red);
    EXPECT_EQ(preview(thumbs, path).image.pixelColor(5, 5), QColor(Qt::red));

    QFile::remove(path);
    picture(path, QSize(300, 400), Qt::green);
    // Moves the time ahead, since both files may be written within the same moment and would
    // otherwise carry equal times.
    touch(path, QDateTime::currentDateTime().addSecs(5));

    EXPECT_EQ(preview(thumbs, path).image.pixelColor(5, 5), QColor(Qt::green));
}

TEST(Thumbs, usesTheDesktopsThumbnailOnlyWhileItMatchesTheFile)
{
    TestFolder folder;
    Thumbs thumbs;
    // Not a kind that Thumbs draws itself, so a picture can come only from the desktop's
    // thumbnail.
    const QString path = folder.write("slides.odp", "an office file");
    const QByteArray uri = QUrl::fromLocalFile(path).toEncoded();
    // The thumbnail's name is the MD5 of the file's encoded URI in hex, so the URI must be encoded
    // exactly as the reader does it.
    const QString thumbnailPath = qEnvironmentVariable("XDG_CACHE_HOME") + "/thumbnails/large/"
        + QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex() + ".png";
    QDir().mkpath(QFileInfo(thumbnailPath).absolutePath());
    QImage thumbnail(256, 180, QImage::Format_RGB32);
    thumbnail.fill(QColor(0xAA3377));
    // Both texts are needed for a match: the address shows which file it is for, the time which
    // state of that file.
    ASSERT_TRUE(savePngWithText(thumbnail, thumbnailPath,
                                {{"Thumb::URI", uri},
                                 {"Thumb::MTime", QByteArray::number(QFileInfo(path).lastModified().toSecsSinceEpoch())}}));

    const PreviewImage image = preview(thumbs, path, 240, 200);
    EXPECT_FALSE(image.isIcon);
    EXPECT_EQ(image.image.pixelColor(5, 5), QColor(0xAA3377));

    // The time stored in the thumbnail now lies a day behind. The preview kept in memory by the
    // call above must not be used either.
    touch(path, QDateTime::currentDateTime().addDays(1));
    EXPECT_TRUE(preview(thumbs, path, 240, 200).isIcon) << "a stale thumbnail is not shown";
}

TEST(Thumbs, dropsARequestWhoseViewLeftBeforeItStarted)
{
    TestFolder folder;
    Thumbs thumbs;
    const QString path = picture(folder.filePath("later.png"));
    PreviewRequestToken token = makePreviewRequestToken();
    // Set before the task runs, as when a view leaves while its request still waits.
    token->store(true);

    // Null and not an icon: no work is done for it, and below nothing is remembered that would
    // hide the picture later.
    EXPECT_TRUE(runTask(thumbs.image(path, 30, 38, token)).isNull());
    EXPECT_EQ(thumbs.memory().count(), 0);
}

TEST(ImageMemoryCache, evictsTheLeastRecentlyUsedByCountAndByBytes)
{
    QImage tile(100, 100, QImage::Format_ARGB32); // 40,000 bytes
    ImageMemoryCache byCount(2, 1'000'000);
    byCount.insert("a", {tile});
    byCount.insert("b", {tile});
    // The lookup itself counts as use and makes "b" the oldest, so "b" goes when "c" arrives.
    ASSERT_TRUE(byCount.find("a"));
    byCount.insert("c", {tile});
    EXPECT_TRUE(byCount.find("a"));
    EXPECT_FALSE(byCount.find("b"));
    EXPECT_TRUE(byCount.find("c"));

    // Two pictures of 40,000 bytes fit into 100,000 and a third does not. copy() gives each its
    // own pixels; shared ones would be counted once.
    ImageMemoryCache byBytes(900, 100'000);
    for (const char *key : {"a", "b", "c"})
        byBytes.insert(key, {tile.copy()});
    EXPECT_EQ(byBytes.count(), 2) << "the byte budget evicts long before the count limit";
    EXPECT_LE(byBytes.bytes(), 100'000);
    EXPECT_FALSE(byBytes.find("a"));

    // 400 * 400 * 4 is 640,000 bytes, over the whole budget. It is not kept, and the two already
    // there must not be evicted for it.
    byBytes.insert("huge", {QImage(400, 400, QImage::Format_ARGB32)});
    EXPECT_FALSE(byBytes.find("huge"));
    EXPECT_EQ(byBytes.count(), 2);
}

}

TEST(ImageMemoryCache, countsAPictureKeptUnderManyKeysOnce)
{
    QImage icon(100, 100, QImage::Format_ARGB32); // 40,000 bytes
    ImageMemoryCache cache(900, 100'000);
    // Copies of a QImage share their pixels until one is changed, so all fifty entries hold the
    // same 40,000 bytes.
    for (int file = 0; file < 50; ++file)
        cache.insert(QString::number(file), {icon, true});
    EXPECT_EQ(cache.count(), 50) << "the same pixels under fifty keys fit a budget of two pictures";
    EXPECT_EQ(cache.bytes(), 40'000);

    // A picture of its own still counts in full, and evicting the shared one's keys frees it
    // only with the last of them.
    cache.insert("page", {icon.copy()});
    EXPECT_EQ(cache.bytes(), 80'000);
    // The total would be 120,000. Dropping shared keys frees nothing until the fiftieth is gone,
    // so all of them must go to reach 80,000, and both pages stay.
    cache.insert("another page", {icon.copy()});
    EXPECT_LE(cache.bytes(), 100'000);
    EXPECT_FALSE(cache.find("0")) << "the least recent entries went first";
    EXPECT_TRUE(cache.find("another page"));
    EXPECT_TRUE(cache.find("page"));
}

TEST(Thumbs, filesOfOneKindShareTheirIconsPicture)
{
    TestFolder folder;
    Thumbs thumbs;
    QList<PreviewImage> icons;
    // Plain text is not drawn, so each file ends at the icon for its kind, under a key of its own.
    for (int file = 0; file < 20; ++file)
        icons.append(preview(thumbs, folder.write(QStringLiteral("notes %1.txt").arg(file), "plain words")));
    for (const PreviewImage &icon : icons) {
        ASSERT_TRUE(icon.isIcon);
        // Equal cache keys mean the same pixel data, not just pictures that look alike. That is
        // what lets twenty entries cost the bytes of one.
        EXPECT_EQ(icon.image.cacheKey(), icons.first().image.cacheKey());
    }
    EXPECT_EQ(thumbs.memory().count(), 20);
    EXPECT_EQ(thumbs.memory().bytes(), icons.first().image.sizeInBytes());
}
