#include "Views/PagePreview.h"

#include "Previews/Thumbs.h"
#include "Style/AppPalette.h"
#include "PreviewFixtures.h"
#include "TestEnvironment.h"

#include "QtPrinters.h"

#include <QPainter>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using namespace PreviewFixtures;

TEST(PagePreview, drawsSmallAndLargeCardsAsTheTableSays)
{
    const PagePreview::Look small = PagePreview::look(30);
    EXPECT_EQ(small.cornerRadius, 3);
    EXPECT_EQ(small.iconInset, 2);
    EXPECT_TRUE(small.fills);
    EXPECT_EQ(small.shadowOpacity, 0.12);

    const PagePreview::Look large = PagePreview::look(240);
    EXPECT_EQ(large.cornerRadius, 6);
    EXPECT_EQ(large.iconInset, 60);
    EXPECT_FALSE(large.fills);
    EXPECT_EQ(large.shadowRadius, 8);
    EXPECT_EQ(PagePreview::look(100).cornerRadius, 6) << "100 points is large";
    EXPECT_EQ(PagePreview::look(99.9).cornerRadius, 3);
}

TEST(PagePreview, drawsAnIconInsetWithoutCardOrShadow)
{
    QImage icon(64, 64, QImage::Format_ARGB32_Premultiplied);
    icon.fill(QColor(0, 0, 200));
    QImage canvas(260, 330, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        PagePreview::paint(painter, QRectF(10, 10, 240, 310), PreviewImage{icon, true});
    }
    EXPECT_EQ(qAlpha(canvas.pixel(12, 12)), 0) << "no white card behind an icon";
    EXPECT_EQ(qAlpha(canvas.pixel(60, 160)), 0) << "inside the quarter-width inset";
    EXPECT_EQ(canvas.pixelColor(130, 165), QColor(0, 0, 200));
    EXPECT_EQ(qAlpha(canvas.pixel(130, 326)), 0) << "no shadow below";

    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        PagePreview::paint(painter, QRectF(10, 10, 240, 310), std::nullopt);
    }
    EXPECT_EQ(canvas.pixelColor(130, 165), QColor(Qt::white)) << "the placeholder card";
}

// The icon image is cached in the palette of the moment it was made; the widget draws the
// icon afresh, so it stands out of its window in either appearance whichever made it.
TEST(PagePreview, drawsAnIconThatStandsOutInBothPalettes)
{
    TestFolder folder;
    const QString path = folder.write("notes.txt", "words");
    runTask(Thumbs::shared().image(path, 240, 310));
    for (const AppPalette::Appearance appearance : {AppPalette::Appearance::light, AppPalette::Appearance::dark}) {
        const char *name = appearance == AppPalette::Appearance::dark ? "dark" : "light";
        const QPalette palette = AppPalette::palette(appearance);
        const QColor background = palette.color(QPalette::Window);
        PagePreview preview(path, 240, 310);
        ASSERT_TRUE(preview.showsIcon());
        preview.setPalette(palette);
        QImage canvas(preview.size(), QImage::Format_ARGB32);
        canvas.fill(background);
        preview.render(&canvas, QPoint(), QRegion(), QWidget::DrawChildren);

        int standing = 0;
        for (int y = 0; y < canvas.height(); ++y) {
            for (int x = 0; x < canvas.width(); ++x)
                standing += AppPalette::contrast(canvas.pixelColor(x, y), background) >= 3.0 ? 1 : 0;
        }
        EXPECT_GE(standing, 200) << "the icon's pixels against the " << name << " window";
    }
}

TEST(PagePreview, showsACachedPreviewOnItsFirstPaint)
{
    TestFolder folder;
    const QString path = picture(folder.filePath("cached.png"));
    runTask(Thumbs::shared().image(path, 30, 38));

    PagePreview preview(path, 30, 38);
    EXPECT_TRUE(preview.hasImage());
}

TEST(PagePreview, loadsAndShowsThePreviewWhenOnScreen)
{
    TestFolder folder;
    PagePreview preview(pdf(folder.filePath("lease.pdf")), 240, 310);
    QSignalSpy shown(&preview, &PagePreview::imageShown);
    EXPECT_FALSE(preview.hasImage());

    preview.show();

    EXPECT_TRUE(waitUntil([&] { return preview.hasImage(); }));
    EXPECT_EQ(shown.count(), 1);
    EXPECT_FALSE(preview.showsIcon());
}

TEST(PagePreview, dropsTheOldPictureWhenItsPathChanges)
{
    TestFolder folder;
    const QString first = picture(folder.filePath("first.png"));
    runTask(Thumbs::shared().image(first, 30, 38));
    PagePreview preview(first, 30, 38);
    preview.show();
    ASSERT_TRUE(preview.hasImage());

    const QString second = folder.write("second.txt", "words");
    preview.setPath(second);
    // A fast decode may already have brought the new icon; the old picture never stays.
    EXPECT_TRUE(!preview.hasImage() || preview.showsIcon());
    EXPECT_TRUE(waitUntil([&] { return preview.hasImage(); }));
    EXPECT_TRUE(preview.showsIcon());
}

}
