/*
 * Paints preview cards and reads the pixels back, then runs the preview widget on files made in a
 * test folder. The painting tests call the static functions on a canvas, with no widget or loading
 * involved. The widget tests depend on the shared thumbnail cache: running its image task first,
 * for the same path and size, lets a new widget have its picture at once, while an uncached path
 * has to be waited for through the event loop.
 */
#include "HalvernApp/Views/PagePreview.h"

#include "HalvernApp/Previews/Thumbs.h"
#include "HalvernApp/Style/AppPalette.h"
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
    // A quarter of the width: 240 / 4 = 60.
    EXPECT_EQ(large.iconInset, 60);
    EXPECT_FALSE(large.fills);
    EXPECT_EQ(large.shadowRadius, 8);
    // The large style starts at exactly 100; 99.9 still takes the small radius.
    EXPECT_EQ(PagePreview::look(100).cornerRadius, 6) << "100 points is large";
    EXPECT_EQ(PagePreview::look(99.9).cornerRadius, 3);
}

// A row's card comes from a picture drawn once for its picture, size and place within a
// pixel; it must look as the card drawn in place does (here a fade all but done, which is
// never kept), at every scale and offset, and again when it is drawn from what was kept.
TEST(PagePreview, drawsARowsKeptCardAsTheCardDrawnInPlace)
{
    QImage page(60, 76, QImage::Format_RGB32);
    page.fill(QColor(0x3366CC));
    // A yellow stripe on every eighth row makes a vertical shift or a different scaling show up in
    // the comparison, which a plain fill would hide.
    for (int y = 0; y < page.height(); y += 8)
        std::fill_n(reinterpret_cast<QRgb *>(page.scanLine(y)), page.width(), qRgb(240, 200, 40));
    const PreviewImage preview{page, false};
    struct Case
    {
        qreal ratio;
        QPointF at;
        bool withPicture;
    };
    const Case cases[] = {
        {1, {10, 10}, true}, {2, {10, 10}, true}, {1, {10.5, 7.25}, true}, {2, {3.75, 12.5}, true}, {1, {10, 10}, false},
    };
    for (const Case &test : cases) {
        const QRectF card(test.at, QSizeF(30, 38));
        const std::optional<PreviewImage> image = test.withPicture ? std::optional(preview) : std::nullopt;
        // Paints on a fresh canvas sized in device pixels: 60 by 70 points at scale 2 is 120 by
        // 140. With the device pixel ratio set, the card's coordinates stay in points at either
        // scale.
        const auto painted = [&](qreal opacity) {
            QImage canvas((QSizeF(60, 70) * test.ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
            canvas.setDevicePixelRatio(test.ratio);
            canvas.fill(QColor(0xEEEEEE));
            QPainter painter(&canvas);
            PagePreview::paint(painter, card, image, opacity);
            return canvas;
        };
        const QImage inPlace = painted(0.999);
        const QImage kept = painted(1);
        const QImage keptAgain = painted(1);
        // Holds the largest difference of a colour channel over the whole canvas, so a shadow that
        // spreads differently outside the card counts too.
        int worst = 0;
        for (int y = 0; y < inPlace.height(); ++y) {
            for (int x = 0; x < inPlace.width(); ++x) {
                const QColor a = inPlace.pixelColor(x, y);
                const QColor b = kept.pixelColor(x, y);
                worst = std::max({worst, std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                                  std::abs(a.blue() - b.blue())});
            }
        }
        const auto where = [&] { return testing::Message() << "scale " << test.ratio << " at " << test.at.x() << "," << test.at.y(); };
        // The faded and the full paint may differ by 3 levels of 255, but two paints at full
        // opacity must match exactly.
        EXPECT_LE(worst, 3) << where();
        EXPECT_EQ(kept, keptAgain) << where();
        // Pixels are read in device coordinates, so the point is scaled: a card at 10,10 has its
        // centre at 25,29, the point below it is 25,35, and at scale 2 that is pixel 50,70.
        const QPoint middle = ((card.center() + QPointF(0, 6)) * test.ratio).toPoint();
        EXPECT_NE(kept.pixelColor(middle), QColor(0xEEEEEE)) << where() << ": the card is drawn";
    }
}

TEST(PagePreview, drawsAnIconInsetWithoutCardOrShadow)
{
    QImage icon(64, 64, QImage::Format_ARGB32_Premultiplied);
    icon.fill(QColor(0, 0, 200));
    QImage canvas(260, 330, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        // The painter lives in its own scope, so it has finished with the canvas before the pixels
        // are read.
        QPainter painter(&canvas);
        PagePreview::paint(painter, QRectF(10, 10, 240, 310), PreviewImage{icon, true});
    }
    EXPECT_EQ(qAlpha(canvas.pixel(12, 12)), 0) << "no white card behind an icon";
    // The card starts at 10 and the inset is 60, so the icon begins at 70 and column 60 must stay
    // clear.
    EXPECT_EQ(qAlpha(canvas.pixel(60, 160)), 0) << "inside the quarter-width inset";
    EXPECT_EQ(canvas.pixelColor(130, 165), QColor(0, 0, 200));
    // The card ends at 10 + 310 = 320, so row 326 is where a shadow would fall.
    EXPECT_EQ(qAlpha(canvas.pixel(130, 326)), 0) << "no shadow below";

    // Cleared again, or the icon's blue from the first paint could stand in for the placeholder.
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
    // Fills the cache once, before either palette is set on a widget. Both widgets below then have
    // their icon from construction, which the assertion on showsIcon needs, as nothing waits for a
    // load.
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
        // Only the children flag is passed, so the widget's own window background is not drawn and
        // the canvas keeps the colour the contrast is measured against.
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

    // Never shown and never waited for: the picture has to come from the cache while the widget is
    // constructed.
    PagePreview preview(path, 30, 38);
    EXPECT_TRUE(preview.hasImage());
}

TEST(PagePreview, loadsAndShowsThePreviewWhenOnScreen)
{
    TestFolder folder;
    PagePreview preview(pdf(folder.filePath("lease.pdf")), 240, 310);
    QSignalSpy shown(&preview, &PagePreview::imageShown);
    // The file is new to the cache and the widget is not yet shown, so there is nothing to draw;
    // the spy is already attached and misses no later signal.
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

    // This file has not been put in the cache, so its icon must be loaded, which leaves a moment
    // in which the first picture could wrongly remain.
    const QString second = folder.write("second.txt", "words");
    preview.setPath(second);
    // A fast decode may already have brought the new icon; the old picture never stays.
    EXPECT_TRUE(!preview.hasImage() || preview.showsIcon());
    EXPECT_TRUE(waitUntil([&] { return preview.hasImage(); }));
    EXPECT_TRUE(preview.showsIcon());
}

}
