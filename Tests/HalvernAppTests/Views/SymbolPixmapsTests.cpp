/*
 * Checks that SymbolPixmaps hands back the same picture for a repeated request and a separate one
 * as soon as the symbol, size, colour or scale differs. One request serves as the reference, and
 * the other requests change a single argument each, so a failure points at the part of the key
 * that was lost. Identity is judged by cacheKey, content by comparing images and by reading the
 * ink colour back from the pixels.
 */
#include "Views/SymbolPixmaps.h"

#include "Style/Symbols.h"

#include "QtPrinters.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

// The strongest pixel of a symbol, the colour it was drawn in.
QColor inked(const QPixmap &pixmap)
{
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    // Starts at alpha 0, so a wholly transparent picture gives back transparent.
    QColor strongest(Qt::transparent);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() > strongest.alpha())
                strongest = pixel;
        }
    }
    return strongest;
}

}

// What is kept is what Symbols draws, one picture per request, never one request's picture
// for another's.
TEST(SymbolPixmaps, keepsOnePictureForEachNameSizeColourAndScale)
{
    const QPixmap first = SymbolPixmaps::pixmap(QStringLiteral("ellipsis"), 14, Qt::red, 1);
    EXPECT_EQ(SymbolPixmaps::pixmap(QStringLiteral("ellipsis"), 14, Qt::red, 1).cacheKey(), first.cacheKey())
        << "asked again, the same picture";
    EXPECT_EQ(first.toImage(), Symbols::pixmap(QStringLiteral("ellipsis"), 14, Qt::red, 1).toImage());

    struct Case
    {
        const char *name;
        QString symbol;
        int size;
        QColor colour;
        qreal ratio;
    };
    const Case others[] = {
        {"another symbol", QStringLiteral("xmark"), 14, Qt::red, 1},
        {"another size", QStringLiteral("ellipsis"), 16, Qt::red, 1},
        {"another colour", QStringLiteral("ellipsis"), 14, Qt::blue, 1},
        {"another scale", QStringLiteral("ellipsis"), 14, Qt::red, 2},
    };
    for (const Case &test : others) {
        const QPixmap other = SymbolPixmaps::pixmap(test.symbol, test.size, test.colour, test.ratio);
        EXPECT_NE(other.cacheKey(), first.cacheKey()) << test.name;
        // QPixmap::size counts device pixels: 14 at scale 2 must give 28 by 28.
        EXPECT_EQ(other.size(), QSize(test.size, test.size) * test.ratio) << test.name;
        EXPECT_EQ(other.devicePixelRatio(), test.ratio) << test.name;
        EXPECT_EQ(inked(other).rgb(), test.colour.rgb()) << test.name;
    }
}
