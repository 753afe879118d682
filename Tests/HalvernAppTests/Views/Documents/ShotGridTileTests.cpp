/*
 * Checks how a screenshot tile is described and painted, and how the area holding the tiles lays
 * them out, animates selection and loads thumbnails. The detail line, columns and painting are
 * tested through static functions with plain values, while the area is driven through a
 * ShotGridWorld. The thumbnail tests repaint the viewport and then read the counts in loading().
 * Decoding runs on a shared thread pool, which one test blocks to see requests while they wait.
 */
#include "HalvernApp/Views/Documents/ShotTile.h"

#include "HalvernApp/Previews/PictureDecoding.h"
#include "HalvernApp/Previews/ThumbnailCache.h"
#include "QtPrinters.h"
#include "ShotGridWorld.h"

#include <QPainter>
#include <QScrollBar>
#include <QSemaphore>
#include <QtConcurrent>

#include <gtest/gtest.h>

namespace {

using Category = Screenshot::Category;

// Holds the picture decoding threads until released, so requests queue behind it.
class HeldDecoding
{
public:
    // Each job occupies one pool thread until it gets a permit, so with maxThreadCount() of them
    // running, decodes asked for later have no thread to start on.
    HeldDecoding()
    {
        for (int thread = 0; thread < PictureDecoding::pool().maxThreadCount(); ++thread)
            m_running.append(QtConcurrent::run(&PictureDecoding::pool(), [this] { m_release.acquire(); }));
    }
    // Covers a test that returns early on a failed assertion: the jobs wait on this object's
    // semaphore, so they must end before it is destroyed.
    ~HeldDecoding() { release(); }
    // Gives one permit per job and waits until all have ended. The list is then empty, so a second
    // call, such as the destructor's, releases 0 permits and returns at once.
    void release()
    {
        m_release.release(int(m_running.size()));
        for (QFuture<void> &running : m_running)
            running.waitForFinished();
        m_running.clear();
    }

private:
    QSemaphore m_release;
    QList<QFuture<void>> m_running;
};

} // namespace

TEST(ShotTile, theDetailLineJoinsTheLabelTheApplicationAndHowLongAgo)
{
    // Passing in a fixed time keeps the ages independent of the clock.
    const QDateTime now(QDate(2025, 3, 14), QTime(10, 30), QTimeZone::utc());
    struct Case
    {
        const char *name;
        Category label;
        std::optional<QString> app;
        QDateTime taken;
        QString detail;
    };
    // A missing part is left out together with its separator: the unknown category, no
    // application, or an empty application name.
    const QList<Case> cases{
        {"unlabelled from Safari yesterday", Category::unknown, "Safari", now.addDays(-1), "Safari · yesterday"},
        {"labelled, with its app", Category::code, "Xcode", now.addSecs(-2 * 3600), "Code · Xcode · 2 hours ago"},
        {"labelled, no app", Category::ui, std::nullopt, now.addSecs(-3 * 3600), "Interface · 3 hours ago"},
        {"an empty app name", Category::documentation, "", now.addDays(-1), "Docs · yesterday"},
    };
    for (const Case &test : cases) {
        Screenshot shot;
        shot.category = test.label;
        shot.sourceAppName = test.app;
        shot.createdAt = test.taken;
        EXPECT_EQ(ShotTile::detail(shot, now), test.detail) << test.name;
    }
}

TEST(ShotTileArea, fitsAsManyColumnsOf190To260AsTheWidthHolds)
{
    struct Case
    {
        qreal width;
        ShotTileArea::Columns columns;
    };
    // The gap shows at 398 = 190 + 18 + 190: at 397 a second column does not fit, and the single
    // one stops at 260. At 1000, four columns share 1000 - 3 * 18 = 946, or 236.5 each, kept as
    // 236; a fifth would need 1022. Below 190 the one column shrinks to the width.
    const QList<Case> cases{
        {190, {1, 190}}, {397, {1, 260}}, {398, {2, 190}}, {600, {2, 260}}, {1000, {4, 236}}, {150, {1, 150}},
    };
    for (const Case &test : cases)
        EXPECT_EQ(ShotTileArea::columns(test.width), test.columns) << test.width;
}

TEST(ShotTileArea, aSelectedTileHasTheAccentBorderAndItsChangeAnimatesBothWays)
{
    ShotGridWorld world;
    const Screenshot a = world.shot("a.png");
    const Screenshot b = world.shot("b.png");
    world.show();
    ASSERT_TRUE(world.loadShots({a, b}));
    const QString identifier = StoredForms::uuidText(a.uuid);
    const QColor accent = world.tiles().palette().color(QPalette::Highlight);
    const auto borderOf = [&world](int index) {
        const QRect tile = world.tiles().tileRect(index);
        return world.tiles().viewport()->grab().toImage().pixelColor(tile.left() + 1, tile.top() + 40);
    };

    world.model->setSelection({identifier});
    // Not yet 1 straight after the change, which shows that the border is animated rather than
    // switched. Deselecting is checked the same way from the other end.
    EXPECT_LT(world.tiles().selectionProgress(identifier), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return world.tiles().selectionProgress(identifier) == 1; }, 2000));
    EXPECT_EQ(borderOf(0), accent);
    EXPECT_NE(borderOf(1), accent);

    world.model->setSelection({});
    EXPECT_GT(world.tiles().selectionProgress(identifier), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return world.tiles().selectionProgress(identifier) == 0; }, 2000));
    EXPECT_NE(borderOf(0), accent);
}

TEST(ShotTileArea, asksForAFewThumbnailsInViewAtATimeAndDropsThoseScrolledPastBeforeTheirDecode)
{
    ShotGridWorld world;
    QList<Screenshot> shots;
    for (int index = 0; index < 120; ++index)
        shots.append(world.shot(QStringLiteral("shot-%1.png").arg(index), Category::code, index));
    // Must exist before the grid is shown and loaded, or the first decodes could finish before
    // they are counted.
    HeldDecoding held;
    world.show(QSize(900, 500));
    ASSERT_TRUE(world.loadShots(shots));
    world.tiles().viewport()->repaint();

    const auto [first, last] = world.tiles().tilesInView();
    ASSERT_GT(last - first + 1, ShotTileArea::maximumRequests);
    EXPECT_EQ(world.tiles().loading().requested, ShotTileArea::maximumRequests);
    EXPECT_EQ(world.tiles().loading().inFlight, ShotTileArea::maximumRequests);

    world.tiles().verticalScrollBar()->setValue(world.tiles().verticalScrollBar()->maximum());
    world.tiles().viewport()->repaint();
    const auto [lastFirst, lastLast] = world.tiles().tilesInView();
    EXPECT_EQ(lastLast, shots.size() - 1);
    // The first requests still wait behind the held threads and keep their slots, so scrolling
    // alone does not push the number above the limit.
    EXPECT_EQ(world.tiles().loading().inFlight, ShotTileArea::maximumRequests);
    held.release();
    const qint64 lastView = lastLast - lastFirst + 1;
    ASSERT_TRUE(QTest::qWaitFor([&] { return world.tiles().loading().shown == lastView; }, 5000));
    // This is a running total: the first batch plus one request for each tile of the last view.
    // With a limit of 4 and 12 tiles in that view, say, it would end at 16, with 4 dropped.
    EXPECT_EQ(world.tiles().loading().requested, ShotTileArea::maximumRequests + lastView);
    EXPECT_EQ(world.tiles().loading().dropped, ShotTileArea::maximumRequests);
    EXPECT_FALSE(ThumbnailCache::shared().cached(shots.at(first).filePath, ShotTile::thumbnailPixels));
    EXPECT_TRUE(ThumbnailCache::shared().cached(shots.last().filePath, ShotTile::thumbnailPixels));
}

TEST(ShotTileArea, aLoadKeepsEachTilesPictureAndSelectionByItsUuid)
{
    ShotGridWorld world;
    const Screenshot older = world.shot("older.png", Category::code, 10);
    world.show();
    ASSERT_TRUE(world.loadShots({older}));
    const QString identifier = StoredForms::uuidText(older.uuid);
    world.model->setSelection({identifier});
    world.tiles().viewport()->repaint();
    ASSERT_TRUE(QTest::qWaitFor([&] { return world.tiles().loading().shown == 1; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return world.tiles().selectionProgress(identifier) == 1; }, 2000));

    Screenshot relabelled = older;
    relabelled.category = Category::bug;
    ASSERT_TRUE(world.loadShots({world.shot("newer.png"), relabelled}));
    world.tiles().viewport()->repaint();

    EXPECT_EQ(world.tiles().indexOf(identifier), 1);
    EXPECT_EQ(world.tiles().selectionProgress(identifier), 1);
    // One request for each of the two files. A third would mean that the load had discarded the
    // older tile's picture and asked for it again.
    EXPECT_EQ(world.tiles().loading().requested, 2);
}

// A tile not selected draws its border from the decor's picture; it must land where the
// stroked border would, at every scale.
TEST(ShotTile, drawsTheBorderOfATileNotSelectedWhereStrokingItWould)
{
    const QPalette palette = QGuiApplication::palette();
    for (const qreal ratio : {1.0, 2.0}) {
        const QRectF tile(8, 8, 240, ShotTile::height(240));
        const ShotTile::Decor decor = ShotTile::decor(ShotTile::pictureRect(tile).size(), ratio, palette);
        ShotTile::Decor stroked = decor;
        stroked.plainBorder = QPixmap();
        QImage picture(520, 325, QImage::Format_RGB32);
        picture.fill(QColor(0x204060));
        const QPixmap cut = ShotTile::cutPicture(picture, decor.frame, ratio, palette);
        const auto painted = [&](const ShotTile::Decor &used) {
            QImage image((QSizeF(tile.right() + 16, tile.bottom() + 16) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            image.fill(Qt::white);
            QPainter painter(&image);
            ShotTile::paint(painter, tile, {QStringLiteral("Title"), QStringLiteral("Code · now"), Qt::red}, &cut, 0,
                            used, palette);
            return image;
        };
        const QImage fromPicture = painted(decor);
        const QImage fromStroke = painted(stroked);
        // With a null picture both images would come from stroking, and the comparison would pass
        // without testing anything.
        ASSERT_FALSE(decor.plainBorder.isNull()) << ratio;
        int worst = 0;
        for (int y = 0; y < fromStroke.height(); ++y) {
            for (int x = 0; x < fromStroke.width(); ++x) {
                const QColor a = fromPicture.pixelColor(x, y);
                const QColor b = fromStroke.pixelColor(x, y);
                worst = std::max({worst, std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                                  std::abs(a.blue() - b.blue())});
            }
        }
        // The largest difference in a single colour channel over the whole image; up to 2 of 255
        // is tolerated.
        EXPECT_LE(worst, 2) << "scale " << ratio;
        // The border shows: the picture's edge is not the picture's own colour.
        const QPoint edge(int(tile.left() * ratio), int((tile.top() + 40) * ratio));
        EXPECT_NE(fromPicture.pixelColor(edge), QColor(0x204060)) << "scale " << ratio;
    }
}
