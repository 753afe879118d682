/*
 * Checks the icon by comparing drawings of it: the image against the tray mark, the written SVG
 * read back through Qt's renderer against the image, and the window icon before and after a theme
 * supplies one. The image comparisons look at alpha alone, so single pixels are probed for the
 * colour as well. The theme test changes icon settings that hold for the whole process, and puts
 * them back.
 */
#include "HalvernApp/Style/AppIcon.h"

#include "HalvernApp/Style/Brand.h"
#include "TestEnvironment.h"

#include "QtPrinters.h"

#include <QDir>
#include <QPainter>
#include <QSvgRenderer>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// How far two pictures of the same side lie apart in coverage: the mean difference of
// their alpha over all pixels, 0–255.
double meanAlphaDifference(const QImage &first, const QImage &second)
{
    // Both pictures must be non-empty and of the same size, as the loops run over the first one's.
    // At 144 × 144 a limit of 1.0 allows a sum of 20736, or about 81 pixels turned from clear to
    // opaque.
    double sum = 0;
    for (int y = 0; y < first.height(); ++y) {
        for (int x = 0; x < first.width(); ++x)
            sum += std::abs(qAlpha(first.pixel(x, y)) - qAlpha(second.pixel(x, y)));
    }
    return sum / (first.width() * first.height());
}

TEST(AppIcon, isTheTrayMarkInTheBrandBlue)
{
    const QImage icon = AppIcon::image(144);
    // The side of 144 is 18 units at 8 pixels each. The mark's black plays no part, since only
    // alpha is compared.
    const QImage mark = Brand::menuBarImage(Qt::black, 8).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    ASSERT_EQ(icon.size(), QSize(144, 144));

    EXPECT_LT(meanAlphaDifference(icon, mark), 1.0);
    // Takes points in the 18-unit grid and truncates to a pixel: (3.55, 5) becomes (28, 40).
    auto alphaAt = [&icon](qreal x, qreal y) { return qAlpha(icon.pixel(int(x * 8), int(y * 8))); };
    EXPECT_EQ(alphaAt(9, 1), 0) << "the cut at the top edge";
    EXPECT_EQ(alphaAt(3.55, 5), 0) << "the gap left of the left wing";
    EXPECT_EQ(alphaAt(9, 6.75), 0) << "the gap below the knot";
    EXPECT_EQ(alphaAt(9, 5), 255) << "the knot";
    EXPECT_EQ(QColor::fromRgba(icon.pixel(3 * 8, 14 * 8)).rgb(), Brand::blue().rgb());
    EXPECT_EQ(QColor::fromRgba(icon.pixel(int(5.5 * 8), 5 * 8)).rgb(), Brand::blue().rgb());
}

TEST(AppIcon, writesAnSvgThatDrawsAsTheIconWithoutMasks)
{
    const TestFolder folder;
    const QString path = folder.filePath("tallowin.svg");
    ASSERT_TRUE(AppIcon::writeSvg(path));

    QSvgRenderer renderer(path);
    ASSERT_TRUE(renderer.isValid());
    EXPECT_EQ(renderer.viewBoxF(), QRectF(0, 0, 18, 18));
    QImage drawn(256, 256, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and leftovers would count as coverage.
    drawn.fill(Qt::transparent);
    QPainter painter(&drawn);
    renderer.render(&painter);
    painter.end();

    EXPECT_LT(meanAlphaDifference(drawn, AppIcon::image(256)), 1.0);
    // At 256 / 18, about 14.2 pixels a unit, this is near (2.8, 14.1), close to the blue point
    // probed in the test above.
    EXPECT_EQ(QColor::fromRgba(drawn.pixel(40, 200)).rgb(), Brand::blue().rgb());
    EXPECT_FALSE(AppIcon::writeSvg(folder.filePath("no-such-folder/tallowin.svg")));
}

TEST(AppIcon, windowsTakeTheThemeIconWhenInstalledElseTheDrawing)
{
    const QStringList searchPaths = QIcon::themeSearchPaths();
    const QString themeName = QIcon::themeName();
    const TestFolder folder;
    QIcon::setThemeSearchPaths({folder.filePath("icons")});
    QIcon::setThemeName(QStringLiteral("hicolor"));

    // The icons folder does not exist yet, so the theme has nothing to offer and the drawing must
    // appear.
    const QImage drawn = AppIcon::windowIcon().pixmap(48, 48).toImage();
    EXPECT_EQ(QColor::fromRgba(drawn.pixel(8, 40)).rgb(), Brand::blue().rgb());

    QDir().mkpath(folder.filePath("icons/hicolor/48x48/apps"));
    QFile index(folder.filePath("icons/hicolor/index.theme"));
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    // Icon lookup goes by the directories the index lists, so the PNG's folder has to be named
    // here with its size.
    index.write("[Icon Theme]\nName=Hicolor\nDirectories=48x48/apps\n\n[48x48/apps]\nSize=48\nContext=Applications\n"
                "Type=Threshold\n");
    index.close();
    QImage installed(48, 48, QImage::Format_ARGB32);
    installed.fill(Qt::red);
    ASSERT_TRUE(installed.save(folder.filePath("icons/hicolor/48x48/apps/tallowin.png")));
    // Setting the paths again makes Qt drop what it remembers of the theme, which it looked up
    // before these files existed.
    QIcon::setThemeSearchPaths({folder.filePath("icons")});
    const QImage themed = AppIcon::windowIcon().pixmap(48, 48).toImage();

    QIcon::setThemeSearchPaths(searchPaths);
    QIcon::setThemeName(themeName);
    EXPECT_EQ(QColor::fromRgba(themed.pixel(8, 40)).rgb(), QColor(Qt::red).rgb());
}

}
