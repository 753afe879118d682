/*
 * Checks copyImage against the application's own clipboard. A saved picture must arrive both as
 * pixels and as the file's address, while a missing file or one that does not decode must give
 * false and leave the earlier contents in place.
 */
#include "HalvernApp/Platform/Clipboard.h"

#include "TestEnvironment.h"

#include "QtPrinters.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

TEST(Clipboard, copiesThePictureAndTheFilesAddress)
{
    TestFolder folder;
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(QColor(0x336699));
    const QString path = folder.filePath(QStringLiteral("shot.png"));
    ASSERT_TRUE(picture.save(path));

    EXPECT_TRUE(copyImage(path));

    // The clipboard keeps ownership of this object, so the test only reads it.
    const QMimeData *contents = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(contents, nullptr);
    ASSERT_TRUE(contents->hasImage());
    EXPECT_EQ(qvariant_cast<QImage>(contents->imageData()).size(), QSize(40, 30));
    EXPECT_EQ(contents->urls(), QList<QUrl>{QUrl::fromLocalFile(path)});
}

TEST(Clipboard, leavesTheClipboardAloneWhenTheFileIsNoPicture)
{
    TestFolder folder;
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    // The .png name shows that a picture's suffix alone does not get a file accepted.
    const QString text = folder.write(QStringLiteral("notes.png"), "not a picture");

    EXPECT_FALSE(copyImage(folder.filePath(QStringLiteral("gone.png"))));
    EXPECT_FALSE(copyImage(text));

    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
}

}
