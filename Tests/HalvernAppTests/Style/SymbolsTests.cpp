/*
 * Checks the app's named symbols: that each can be drawn without an icon theme, that a theme's
 * icon is taken only for the names meant to have one, and that size, colour and scale come out as
 * asked. The fixture clears QIcon's global theme before each test and restores it afterwards; the
 * test of the desktops' themes sets its own in between. Results are judged by reading pixels back
 * from the pixmaps, through two helpers that collect or pick colours.
 */
#include "HalvernApp/Style/Symbols.h"

#include "HalvernApp/Presentation/LabelPresentation.h"
#include "HalvernApp/Documents/FilesPlace.h"

#include "QtPrinters.h"

#include <QImage>
#include <QSet>

#include <QFile>

#include <gtest/gtest.h>

namespace {

using Category = Screenshot::Category;

// Colours of the opaque pixels of a pixmap.
QSet<QRgb> opaqueColours(const QPixmap &pixmap)
{
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            // Half-transparent edge pixels are skipped, since rounding can shift their colour. The
            // mask drops the alpha, so 0xFF34C759 is stored as 0x34C759 and can be compared with a
            // plain colour.
            if (qAlpha(pixel) == 255)
                colours.insert(pixel & 0xFFFFFF);
        }
    }
    return colours;
}

// The strongest pixel of a symbol, the colour it was drawn in.
QColor inked(const QPixmap &pixmap)
{
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    // Starts fully transparent, so an empty picture returns transparent. Unlike the helper above,
    // this also works for thin symbols that have no fully opaque pixel.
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

// Within this unnamed namespace the plain name Symbols means the fixture, so the tests reach the
// code under test as ::Symbols.
class Symbols : public ::testing::Test
{
protected:
    // No icon theme at all: every symbol must come from our own drawings.
    void SetUp() override
    {
        m_searchPaths = QIcon::themeSearchPaths();
        m_theme = QIcon::themeName();
        QIcon::setThemeSearchPaths({});
        QIcon::setThemeName(QString());
    }
    // GoogleTest runs this after a failed assertion or a skip in the test body too, so a theme set
    // by a test does not leak into the next.
    void TearDown() override
    {
        QIcon::setThemeSearchPaths(m_searchPaths);
        QIcon::setThemeName(m_theme);
    }

private:
    QStringList m_searchPaths;
    QString m_theme;
};

TEST_F(Symbols, drawsEverySymbolWithoutAnIconTheme)
{
    for (const QString &name : ::Symbols::names()) {
        EXPECT_FALSE(::Symbols::fromTheme(name)) << name.toStdString();
        const QIcon icon = ::Symbols::icon(name);
        // Stops here for a null icon, as there would be no picture for the next check to read.
        ASSERT_FALSE(icon.isNull()) << name.toStdString();
        EXPECT_FALSE(opaqueColours(icon.pixmap(32)).isEmpty()) << name.toStdString() << " draws nothing";
    }
}

// Under the desktops' own themes a symbol takes the theme's icon only where it means the
// same; these the themes draw as something else, so they stay ours.
TEST_F(Symbols, takesNoThemeIconOfAnotherMeaningUnderAdwaitaOrBreeze)
{
    // Names that must be refused even under a full desktop theme; the list after it holds names
    // the theme must supply, which shows that the theme was really found.
    const QStringList ours{"cross.case",  "archivebox", "sparkles",   "person.text.rectangle",
                           "macwindow",   "building.2", "wand.and.stars", "arrow.turn.down.right"};
    const QStringList themed{"house", "folder", "magnifyingglass", "clock.arrow.circlepath"};
    for (const char *theme : {"Adwaita", "breeze"}) {
        if (!QFile::exists(QStringLiteral("/usr/share/icons/%1/index.theme").arg(QLatin1StringView(theme))))
            GTEST_SKIP() << theme << " is not installed (scripts/setup installs it)";
        // The fixture has emptied the search paths, so the system's icon folder must be named
        // before the theme can be found.
        QIcon::setThemeSearchPaths({QStringLiteral("/usr/share/icons")});
        QIcon::setThemeName(QString::fromLatin1(theme));
        for (const QString &name : ours)
            EXPECT_FALSE(::Symbols::fromTheme(name)) << theme << ": " << name.toStdString();
        for (const QString &name : themed)
            EXPECT_TRUE(::Symbols::fromTheme(name)) << theme << ": " << name.toStdString();
    }
}

TEST_F(Symbols, knowsEverySymbolOfThePlacesAndLabels)
{
    // Collects the symbols named by every category, by its two kinds of place and by the fixed
    // places. A name used twice is simply checked twice.
    QStringList used;
    for (Category label : allCases<Category>()) {
        used.append(symbol(label));
        used.append(FilesPlace::kind(label).symbol());
        used.append(FilesPlace::shots(label).symbol());
    }
    for (const FilesPlace &place : {FilesPlace::ready(), FilesPlace::notSure(), FilesPlace::comingUp(),
                                    FilesPlace::cleanUp(), FilesPlace::recent(), FilesPlace::all(), FilesPlace::shots()})
        used.append(place.symbol());
    for (const QString &name : used)
        EXPECT_TRUE(::Symbols::names().contains(name)) << name.toStdString();
}

TEST_F(Symbols, givesAnUnknownNameTheGenericSymbol)
{
    const QIcon unknown = ::Symbols::icon(QStringLiteral("no.such.symbol"));
    ASSERT_FALSE(unknown.isNull());
    // The unknown name must give the very picture of "doc", compared pixel by pixel, while its
    // theme name stays empty.
    EXPECT_EQ(unknown.pixmap(24).toImage(), ::Symbols::icon(QStringLiteral("doc")).pixmap(24).toImage());
    EXPECT_TRUE(::Symbols::themeName(QStringLiteral("no.such.symbol")).isEmpty());
}

TEST_F(Symbols, drawsASymbolInTheColourAskedFor)
{
    const QSet<QRgb> colours = opaqueColours(::Symbols::pixmap(QStringLiteral("house.fill"), 24, QColor(0x34C759)));
    // A set of exactly one colour: a second one among the opaque pixels fails, and so does a
    // picture with no opaque pixel.
    EXPECT_EQ(colours, QSet<QRgb>{0x34C759});
    const QPixmap sharp = ::Symbols::pixmap(QStringLiteral("house.fill"), 24, Qt::red, 2.0);
    // 24 units at scale 2.0 make 48 device pixels a side, and the ratio kept on the pixmap lets it
    // still be laid out as 24.
    EXPECT_EQ(sharp.size(), QSize(48, 48));
    EXPECT_EQ(sharp.devicePixelRatio(), 2.0);
}

// A symbol is drawn once per name, size, colour and scale, never one request's picture for
// another's.
TEST_F(Symbols, keepsOnePictureForEachNameSizeColourAndScale)
{
    const QPixmap first = ::Symbols::pixmap(QStringLiteral("ellipsis"), 14, Qt::red, 1);
    // Copies of a QPixmap share their cache key, so equal keys mean the stored picture was handed
    // out and not a second drawing that looks the same.
    EXPECT_EQ(::Symbols::pixmap(QStringLiteral("ellipsis"), 14, Qt::red, 1).cacheKey(), first.cacheKey())
        << "asked again, the same picture";

    struct Case
    {
        const char *name;
        QString symbol;
        int size;
        QColor colour;
        qreal ratio;
    };
    // Each row differs from the first request in one argument only, so a failure names the part
    // that was left out when telling pictures apart.
    const Case others[] = {
        {"another symbol", QStringLiteral("xmark"), 14, Qt::red, 1},
        {"another size", QStringLiteral("ellipsis"), 16, Qt::red, 1},
        {"another colour", QStringLiteral("ellipsis"), 14, Qt::blue, 1},
        {"another scale", QStringLiteral("ellipsis"), 14, Qt::red, 2},
    };
    for (const Case &test : others) {
        const QPixmap other = ::Symbols::pixmap(test.symbol, test.size, test.colour, test.ratio);
        EXPECT_NE(other.cacheKey(), first.cacheKey()) << test.name;
        // Size 14 at scale 2 must give 28 by 28 pixels.
        EXPECT_EQ(other.size(), QSize(test.size, test.size) * test.ratio) << test.name;
        EXPECT_EQ(other.devicePixelRatio(), test.ratio) << test.name;
        EXPECT_EQ(inked(other).rgb(), test.colour.rgb()) << test.name;
    }
}

}
