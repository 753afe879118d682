/*
 * Paints windows, noise and lines of text in memory and checks the grey pictures that
 * RecognitionImage makes of them. One group of tests reads single pixels of a prepared picture,
 * another compares whole pictures with Qt's own grey conversion and smooth scaling, and the last
 * asks whether the print of a prepared picture counts as large. Random pixels come from generators
 * with fixed seeds, so a failure can be repeated. Drawing text needs a QGuiApplication to exist
 * before the tests run.
 */
#include "HalvernCore/Platform/RecognitionImage.h"

#include <QColorSpace>
#include <QFont>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

// The tests probe fixed points of this 900 by 500 picture, so its layout can't be moved freely.
// The stroke covers x 400 to 411 and y 60 to 149, which puts the probe at (406, 100) inside it,
// while the two lines of text start at x 30 with baselines at y 40 and 70.
QImage window(QColor ground, QColor ink)
{
    QImage image(900, 500, QImage::Format_RGB32);
    image.fill(ground);
    QPainter painter(&image);
    QFont font("DejaVu Sans");
    // A size in pixels keeps the letters the same height whatever the screen's resolution is; a
    // size in points would not.
    font.setPixelSize(16);
    painter.setFont(font);
    painter.setPen(ink);
    painter.drawText(30, 40, "Recent documents");
    painter.drawText(30, 70, "Invoice 4471 from Northwind");
    // A stroke of a large bold letter: as even inside as any ground.
    painter.fillRect(QRect(400, 60, 12, 90), ink);
    return image;
}

// Reads one byte per pixel, so the picture must be Format_Grayscale8, and x and y must lie inside
// it because nothing checks them here.
int level(const QImage &grey, int x, int y)
{
    return grey.constScanLine(y)[x];
}

}

TEST(RecognitionImage, turnsEveryGroundLightAndKeepsStrokesDark)
{
    struct Case
    {
        const char *name;
        QColor ground;
        QColor ink;
    };
    // The first and third case have to be inverted: a ground of 30 must end at 230 or more and its
    // ink of 214 at 80 or less. The pale blue ink has a qGray of 158, closer to white than to
    // black, and must still come out at 80 or less, so contrast has to be stretched as well.
    const Case cases[]{
        {"dark window, light text", QColor(30, 30, 32), QColor(214, 214, 214)},
        {"light window, dark text", QColor(250, 250, 250), QColor(35, 35, 40)},
        {"grey window, white text", QColor(120, 120, 124), Qt::white},
        {"white page, pale blue text", Qt::white, QColor(110, 165, 245)},
    };
    for (const Case &test : cases) {
        const QImage prepared = RecognitionImage::prepared(window(test.ground, test.ink));

        // An assertion, not an expectation, because level() would misread the bytes of any other
        // format.
        ASSERT_EQ(prepared.format(), QImage::Format_Grayscale8) << test.name;
        // Far from any text as much as beside it: a ground turned only around its text leaves
        // dark patches that the recogniser takes for ink.
        EXPECT_GE(level(prepared, 850, 450), 230) << test.name;
        EXPECT_GE(level(prepared, 300, 20), 230) << test.name;
        EXPECT_GE(level(prepared, 600, 100), 230) << test.name;
        EXPECT_LE(level(prepared, 406, 100), 80) << test.name;
    }
}

TEST(RecognitionImage, givesEachGroundOfALightWindowTheSameWhite)
{
    QImage image = window(QColor(250, 250, 250), QColor(35, 35, 40));
    {
        // The block ends the painter before the picture is handed on, so all drawing is finished
        // by then.
        QPainter painter(&image);
        painter.fillRect(QRect(0, 300, 900, 40), QColor(225, 225, 228));
        painter.setPen(QColor(90, 90, 90));
        painter.drawText(30, 325, "114 items, 92 GB available");
    }

    const QImage prepared = RecognitionImage::prepared(image);

    // The status bar's ground joins the window's, so that no edge between them reads as a rule.
    EXPECT_GE(level(prepared, 600, 320), 240);
    EXPECT_GE(level(prepared, 600, 200), 240);
    // Row 320 lies five pixels above the text's baseline at 325 and so crosses its letters. The
    // darkest pixel from x 30 to 249 is taken because the exact place of each letter depends on
    // the font.
    const uchar *textRow = prepared.constScanLine(320);
    EXPECT_LE(*std::min_element(textRow + 30, textRow + 250), 60);
}

// Each picture is prepared twice, once as it is and once after Qt has turned it grey, and the two
// results must match in every pixel. Whatever way prepared() takes to grey, it has to round as Qt
// does for each of these sources.
TEST(RecognitionImage, preparesThePictureFromQtsOwnGreyLevels)
{
    struct Case
    {
        const char *name;
        QImage picture;
    };
    QImage wideGamut = window(QColor(250, 248, 240), QColor(30, 90, 200));
    // Setting the colour space attaches a profile and leaves the pixel numbers alone, so this case
    // differs from an untagged window in how its colours are to be read.
    wideGamut.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    // More colours than any screen holds: a photo.
    QImage photo(640, 400, QImage::Format_RGB32);
    std::mt19937 random(11);
    for (int y = 0; y < photo.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(photo.scanLine(y));
        for (int x = 0; x < photo.width(); ++x)
            row[x] = qRgb(int(random() % 256), (x + y) % 256, int(random() % 256));
    }
    // Pixels whose unused alpha byte is 0, as some screen grabbers leave it.
    QImage unusedAlpha(600, 300, QImage::Format_RGB32);
    unusedAlpha.fill(0u);
    {
        QPainter painter(&unusedAlpha);
        painter.setPen(QColor(230, 230, 230));
        painter.setFont(QFont("DejaVu Sans", 14));
        painter.drawText(20, 60, "Terminal output 0x00");
    }
    const Case cases[]{
        {"light window, coloured text", window(QColor(246, 246, 246), QColor(200, 40, 60))},
        {"dark window", window(QColor(30, 30, 34), QColor(220, 220, 210))},
        {"wide-gamut colour space", wideGamut},
        {"photo", photo},
        {"unused alpha byte of 0", unusedAlpha},
    };
    for (const Case &test : cases) {
        const QImage ours = RecognitionImage::prepared(test.picture);
        const QImage fromQtsGrey = RecognitionImage::prepared(test.picture.convertToFormat(QImage::Format_Grayscale8));
        ASSERT_EQ(ours.size(), fromQtsGrey.size()) << test.name;
        int differing = 0;
        // Counts rows, not pixels. The comparison stops at width() because scan lines are padded
        // to a multiple of four bytes and the padding may hold anything.
        for (int y = 0; y < ours.height(); ++y)
            differing += !std::equal(ours.constScanLine(y), ours.constScanLine(y) + ours.width(),
                                     fromQtsGrey.constScanLine(y));
        EXPECT_EQ(differing, 0) << test.name << ": rows that differ";
    }
}

TEST(RecognitionImage, scalesGreyToTheVeryPixelsOfQtsSmoothScaling)
{
    struct Case
    {
        const char *name;
        QSize source;
        QSize target;
    };
    // The factors cover exact doubling, uneven sizes (1003 to 2000 is about 1.994), mild reduction
    // and reduction below half (600 to 250 is about 0.42).
    const Case cases[]{
        {"receipt enlarged twice", QSize(820, 1900), QSize(1640, 3800)},
        {"receipt enlarged to an uneven size", QSize(1003, 2411), QSize(2000, 4807)},
        {"line enlarged half as much again", QSize(1210, 900), QSize(1815, 1350)},
        {"large scan reduced", QSize(3480, 4640), QSize(2600, 3466)},
        {"screen reduced to three quarters", QSize(2880, 1800), QSize(2160, 1350)},
        {"small picture reduced below half", QSize(600, 400), QSize(250, 166)},
        {"small picture enlarged", QSize(300, 120), QSize(450, 180)},
    };
    std::mt19937 random(7);
    for (const Case &test : cases) {
        QImage grey(test.source, QImage::Format_Grayscale8);
        for (int y = 0; y < grey.height(); ++y) {
            uchar *row = grey.scanLine(y);
            // The remainder is taken before the exclusive or, so a slope gets noise in its low six
            // bits: at x 10 and y 5 the slope is 85, and the result lies between 64 and 127.
            for (int x = 0; x < grey.width(); ++x)
                row[x] = uchar((x * 7 + y * 3) % 256 ^ (random() % 64));
        }
        {
            QPainter painter(&grey);
            painter.setFont(QFont("DejaVu Sans", 40));
            painter.drawText(20, 100, "TOTAL 12.50");
        }

        const QImage ours = RecognitionImage::scaled(grey, test.target);
        // Ignoring the aspect ratio makes Qt fill the target size exactly, and the conversion
        // brings its result to one byte per pixel for the comparison by rows.
        const QImage qts = grey.scaled(test.target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                               .convertToFormat(QImage::Format_Grayscale8);

        ASSERT_EQ(ours.format(), QImage::Format_Grayscale8) << test.name;
        ASSERT_EQ(ours.size(), qts.size()) << test.name;
        int differing = 0;
        for (int y = 0; y < ours.height(); ++y)
            differing += !std::equal(ours.constScanLine(y), ours.constScanLine(y) + ours.width(), qts.constScanLine(y));
        EXPECT_EQ(differing, 0) << test.name << ": rows that differ";
    }
}

TEST(RecognitionImage, tellsTextDrawnAtTwoDevicePixelsAPointByItsStrokesAndItsHeight)
{
    struct Case
    {
        const char *name;
        int devicePixels;
        int pixelSize;
        bool bold;
        bool darkGround;
        bool large;
    };
    // Boldness must not pass for size: bold text of 16 pixels stays small, while regular text of
    // 12 at two device pixels, drawn 24 pixels high, is large.
    const Case cases[]{
        {"regular text, one device pixel", 1, 13, false, false, false},
        {"larger regular text, one device pixel", 1, 16, false, false, false},
        {"bold text, one device pixel", 1, 13, true, false, false},
        {"larger bold text, one device pixel", 1, 16, true, false, false},
        {"larger bold text on a dark ground, one device pixel", 1, 16, true, true, false},
        {"small regular text, two device pixels", 2, 12, false, false, true},
        {"regular text, two device pixels", 2, 13, false, false, true},
        {"regular text on a dark ground, two device pixels", 2, 13, false, true, true},
        {"larger regular text, two device pixels", 2, 16, false, false, true},
        {"bold text, two device pixels", 2, 13, true, false, true},
    };
    for (const Case &test : cases) {
        QImage image(700 * test.devicePixels, 300 * test.devicePixels, QImage::Format_RGB32);
        image.fill(test.darkGround ? QColor(30, 30, 32) : QColor(Qt::white));
        QPainter painter(&image);
        // Scales the font and the positions together, so both densities show the same layout: the
        // last baseline, at 250 of 300 points, lies at 500 of 600 pixels when the factor is 2.
        painter.scale(test.devicePixels, test.devicePixels);
        QFont font("DejaVu Sans");
        font.setPixelSize(test.pixelSize);
        font.setBold(test.bold);
        painter.setFont(font);
        painter.setPen(test.darkGround ? QColor(214, 214, 214) : QColor(35, 35, 40));
        for (int line = 0; line < 12; ++line)
            painter.drawText(20, 30 + line * 20, "invoice-4471.pdf  Markdown  769 KB  22 Apr 2024, 09:14");
        painter.end();
        const QImage prepared = RecognitionImage::prepared(image);

        // Measured for the failure message; the verdict itself comes from isLargePrint on the same
        // picture.
        const RecognitionImage::PrintSize size = RecognitionImage::printSize(prepared);

        EXPECT_EQ(RecognitionImage::isLargePrint(prepared), test.large)
            << test.name << ": strokes " << size.strokeWidth << ", tall letters " << size.letterHeight;
    }
}
