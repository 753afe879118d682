/*
 * Checks reading, measuring and scaling images, and the reasons given when a file yields none. The
 * tests write small files into a temporary folder, often with a header or name that does not match
 * the content, and compare sizes instead of pixels. Reading gives an empty optional for bad input,
 * and failureReason explains the same refusals in words. A cap of 100 megapixels applies before
 * decoding.
 */
#include "HalvernCore/Platform/ImageFile.h"

#include "TestEnvironment.h"

#include <QFile>

#include <gtest/gtest.h>

TEST(ImageFile, readsAnImageWhateverItsNameSays)
{
    TestFolder folder;
    QImage image(12, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QString path = folder.filePath("photo.png");
    // JPEG bytes under a PNG name: a reader that chose its decoder by the extension would fail
    // here.
    ASSERT_TRUE(image.save(path, "JPEG"));

    const auto read = ImageFile::read(path);

    ASSERT_TRUE(read);
    EXPECT_EQ(read->size(), QSize(12, 8));
}

TEST(ImageFile, refusesWhatIsNoImageMissingOrTooLarge)
{
    TestFolder folder;
    // A grey-map header that claims 20,000 × 20,000 pixels: refused before decoding.
    const QString huge = folder.write("huge.pgm", "P5\n20000 20000\n255\n");
    const QString text = folder.write("notes.png", "just some words");

    EXPECT_EQ(ImageFile::read(huge), std::nullopt);
    EXPECT_EQ(ImageFile::read(text), std::nullopt);
    EXPECT_EQ(ImageFile::read(folder.filePath("missing.png")), std::nullopt);
    // The same format with 4 × 4 = 16 pixel bytes is read, so the huge file above is refused for
    // its size and not for being a grey map.
    EXPECT_TRUE(ImageFile::read(folder.write("small.pgm", QByteArray("P5\n4 4\n255\n") + QByteArray(16, '\x80'))));
}

TEST(ImageFile, readsHeicThroughLibheif)
{
    const QString heic = QStringLiteral(TALLOWIN_FIXTURES "/gradient-40x30.heic");

    const auto image = ImageFile::read(heic);

    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(40, 30));
    EXPECT_EQ(ImageFile::pixelSize(heic), QSize(40, 30));
    // The number bounds the longer side: 40 × 30 at 20 is halved to 20 × 15.
    EXPECT_EQ(ImageFile::readScaled(heic, 20)->size(), QSize(20, 15));
}

TEST(ImageFile, readsAtAReducedSizeWithoutEnlarging)
{
    TestFolder folder;
    QImage image(400, 100, QImage::Format_RGB32);
    image.fill(Qt::blue);
    const QString png = folder.filePath("wide.png");
    const QString jpeg = folder.filePath("wide.jpg");
    ASSERT_TRUE(image.save(png) && image.save(jpeg));

    EXPECT_EQ(ImageFile::readScaled(png, 100)->size(), QSize(100, 25));
    EXPECT_EQ(ImageFile::readScaled(jpeg, 200)->size(), QSize(200, 50));
    // A bound above the image's own size leaves it at 400 × 100.
    EXPECT_EQ(ImageFile::readScaled(png, 1000)->size(), QSize(400, 100));
    EXPECT_EQ(ImageFile::pixelSize(png), QSize(400, 100));
    EXPECT_EQ(ImageFile::pixelSize(folder.write("words.png", "no picture")), std::nullopt);
    EXPECT_EQ(ImageFile::readScaled(folder.write("huge.pgm", "P5\n20000 20000\n255\n"), 100), std::nullopt);
}

TEST(ImageFile, readsScansUpToTheCapWhateverQtsDefaultLimit)
{
    TestFolder folder;
    // 35 megapixels in colour take 140 MB decoded: more than Qt allows by default.
    QImage scan(5000, 7000, QImage::Format_RGB888);
    scan.fill(Qt::white);
    const QString path = folder.filePath("scan.jpg");
    ASSERT_TRUE(scan.save(path, "JPEG", 50));
    // Frees the 105 MB of pixels (5000 × 7000 × 3 bytes) before the file is decoded again.
    scan = QImage();

    const auto read = ImageFile::read(path);

    ASSERT_TRUE(read);
    EXPECT_EQ(read->size(), QSize(5000, 7000));
    // An empty reason means that the file can be read.
    EXPECT_EQ(ImageFile::failureReason(path), "");
}

TEST(ImageFile, saysWhyAFileGivesNoImageWithoutNamingIt)
{
    TestFolder folder;
    QImage image(40, 40, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QString whole = folder.filePath("whole-secret.jpg");
    ASSERT_TRUE(image.save(whole));
    QFile file(whole);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();

    // The file names used here contain "secret", so a reason that quoted a name would be caught
    // below. The cap case claims 12000 × 9000 = 108,000,000 pixels; the cut one keeps the first
    // third of a real JPEG, so it starts like a picture but lacks its data.
    const struct {
        const char *name;
        QString path;
        const char *reason;
    } cases[] = {
        {"missing", folder.filePath("missing-secret.png"), "missing"},
        {"a folder", folder.path(), "no regular file"},
        {"no picture", folder.write("notes-secret.png", "just some words"), "no picture"},
        {"over the cap", folder.write("huge-secret.pgm", "P5\n12000 9000\n255\n"), "108.0 megapixels, more than the 100"},
        {"cut short", folder.write("cut-secret.jpg", bytes.left(bytes.size() / 3)), "could not be decoded"},
    };
    for (const auto &testCase : cases) {
        const QString reason = ImageFile::failureReason(testCase.path);
        EXPECT_TRUE(reason.contains(testCase.reason)) << testCase.name << ": " << reason.toStdString();
        EXPECT_FALSE(reason.contains("secret")) << testCase.name;
    }
}
