#include "Platform/ImageFile.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>

TEST(ImageFile, readsAnImageWhateverItsNameSays)
{
    TestFolder folder;
    QImage image(12, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QString path = folder.filePath("photo.png");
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
    EXPECT_TRUE(ImageFile::read(folder.write("small.pgm", QByteArray("P5\n4 4\n255\n") + QByteArray(16, '\x80'))));
}
