/*
 * Shows the model's visible screenshots as a scrolling grid, painting the tiles itself and turning
 * mouse events into signals that carry a tile index. A model change rebuilds the identifiers and
 * the layout; painting then draws the tiles in view, drops requests for those that left and asks
 * for missing thumbnails, and a finished load repaints its tiles, which picks the picture up from
 * the cache. An index means the same screenshot in m_identifiers and in the model's list, so
 * shotsChanged must run after each change of that list. Wording and animations are kept by
 * identifier, pictures and requests by file path.
 */
#include "HalvernApp/Views/Documents/ShotTileArea.h"

#include "HalvernApp/Views/Documents/DocumentsFonts.h"
#include "HalvernApp/Previews/ThumbnailCache.h"
#include "HalvernApp/Style/AppPalette.h"
#include "HalvernCore/Support/StoredForms.h"

#include <QEasingCurve>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <cmath>

namespace {

int lineHeight(const QFont &font)
{
    return int(std::ceil(QFontMetricsF(font).height()));
}

}

// A count of n columns needs n minimum widths and n - 1 gaps; adding one gap to both sides turns
// that into a plain division. Were the minimum 200 and the gap 20, a width of 640 would give 660 /
// 220 = 3 columns of (640 - 40) / 3 = 200. Widths are floored to whole pixels, and space beyond
// the maximum width stays empty on the right.
ShotTileArea::Columns ShotTileArea::columns(qreal contentWidth)
{
    // Too narrow for one full column, possibly even negative once the margins are off. The count
    // and width stay at 1 or more because other methods divide by them.
    if (contentWidth < minimumColumn)
        return {1, std::max<qreal>(1, std::floor(contentWidth))};
    const int count = int((contentWidth + columnSpacing) / (minimumColumn + columnSpacing));
    const qreal width = std::floor((contentWidth - (count - 1) * columnSpacing) / count);
    return {count, std::min<qreal>(width, maximumColumn)};
}

ShotTileArea::ShotTileArea(DocumentsModel &model, QWidget *parent)
    : QAbstractScrollArea(parent)
    , m_model(model)
{
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Always shown, so the number of columns does not change with the number of tiles.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // An opaque viewport lets a scroll move the pixels already drawn and paint only the strip
    // that comes into view.
    viewport()->setBackgroundRole(QPalette::Window);
    viewport()->setAutoFillBackground(true);
    verticalScrollBar()->setSingleStep(24);
    m_clock.start();
    // About 60 frames a second; the timer runs only while m_animations has entries.
    m_frame.setInterval(16);
    connect(&m_frame, &QTimer::timeout, this, &ShotTileArea::animate);
    connect(&m_model, &DocumentsModel::visibleShotsChanged, this, &ShotTileArea::shotsChanged);
    connect(&m_model, &DocumentsModel::selectionChanged, this, &ShotTileArea::selectionChanged);
    // Taken before the first layout, so tiles already selected appear selected at once instead of
    // animating.
    m_selection = m_model.selection();
    shotsChanged();
}

ShotTileArea::~ShotTileArea()
{
    dropRequests();
}

// The token is shared with the waiting coroutine, which still sees it set after the map is
// cleared. Forgetting the failures as well lets those files be tried again.
void ShotTileArea::dropRequests()
{
    for (const PreviewRequestToken &token : std::as_const(m_requests))
        token->store(true);
    m_requests.clear();
    m_failed.clear();
}

void ShotTileArea::setHeader(const QString &title, const QString &line)
{
    if (title == m_title && line == m_line)
        return;
    m_title = title;
    m_line = line;
    // Repaints just the header strip. Once the header has scrolled out of view the height is zero
    // or less and nothing is painted.
    viewport()->update(QRect(0, 0, viewport()->width(), int(tilesTop()) - verticalScrollBar()->value()));
}

void ShotTileArea::shotsChanged()
{
    m_identifiers.clear();
    m_indexOf.clear();
    const QList<ListedRecord> &shots = m_model.visibleShots();
    m_identifiers.reserve(shots.size());
    m_indexOf.reserve(shots.size());
    for (const ListedRecord &shot : shots) {
        m_identifiers.append(StoredForms::uuidText(shot.uuid));
        m_indexOf.insert(m_identifiers.last(), int(m_identifiers.size()) - 1);
    }
    // Titles, labels and times may have changed; the pictures go by path and stay.
    m_contents.clear();
    relayout();
    viewport()->update();
}

void ShotTileArea::selectionChanged()
{
    // Works on the difference both ways: tiles newly selected head for 1, tiles no longer selected
    // for 0.
    const QSet<QString> selection = m_model.selection();
    const qint64 now = m_clock.elapsed();
    for (const QSet<QString> &changed : {selection - m_selection, m_selection - selection}) {
        for (const QString &identifier : changed) {
            // Starts from the progress shown at this moment, so a tile reversed halfway turns back
            // without a jump. Identifiers not in the visible list get no animation.
            if (m_indexOf.contains(identifier))
                m_animations.insert(identifier, {selectionProgress(identifier), selection.contains(identifier) ? 1.0 : 0.0, now});
        }
    }
    // Must come after the loop: selectionProgress falls back on the old m_selection for a tile at
    // rest. Replaced earlier, a newly selected tile would start at 1 and not animate.
    m_selection = selection;
    if (!m_animations.isEmpty() && !m_frame.isActive())
        m_frame.start();
    viewport()->update();
}

// Without an animation the answer is plainly 0 or 1. With one, the curve moves fast first and then
// settles: half the time gives 0.875 of the way, so a tile going from 1 to 0 stands at 0.125.
qreal ShotTileArea::selectionProgress(const QString &identifier) const
{
    const auto animation = m_animations.constFind(identifier);
    if (animation == m_animations.constEnd())
        return m_selection.contains(identifier) ? 1 : 0;
    const qreal elapsed = std::clamp(qreal(m_clock.elapsed() - animation->start) / selectionMilliseconds, 0.0, 1.0);
    static const QEasingCurve settle(QEasingCurve::OutCubic);
    return animation->from + (animation->to - animation->from) * settle.valueForProgress(elapsed);
}

void ShotTileArea::animate()
{
    const qint64 now = m_clock.elapsed();
    // A finished entry can go because m_selection already holds its end state. The update below
    // still runs after the last one is removed, so the final look is painted.
    m_animations.removeIf([now](const auto &entry) { return now - entry.value().start >= selectionMilliseconds; });
    if (m_animations.isEmpty())
        m_frame.stop();
    viewport()->update();
}

// Measured in content coordinates, from the top of the unscrolled page; callers subtract the
// scroll position. It must add up the same parts that paintEvent uses for the header.
qreal ShotTileArea::tilesTop() const
{
    return topMargin + headerTop + lineHeight(DocumentsFonts::placeTitle()) + headerLineSpacing
        + lineHeight(DocumentsFonts::callout()) + headerToTiles;
}

// Rounds up for a last row that is not full: 7 tiles in 3 columns give (7 + 2) / 3 = 3 rows, and
// no tiles give 0.
int ShotTileArea::rowCount() const
{
    return int((m_identifiers.size() + m_columns.count - 1) / m_columns.count);
}

void ShotTileArea::relayout()
{
    m_columns = columns(viewport()->width() - 2 * sideMargin);
    m_tileHeight = std::ceil(ShotTile::height(m_columns.width));
    const QSizeF frame(m_columns.width, m_columns.width / ShotTile::pictureRatio);
    const qreal ratio = viewport()->devicePixelRatioF();
    // Pictures are cut for one frame and ratio, so they go together with the Decor. A relayout
    // that leaves the column width alone keeps both.
    if (!m_decor.fits(frame, ratio)) {
        m_decor = ShotTile::decor(frame, ratio, palette());
        m_pictures.clear();
    }
    const int rows = rowCount();
    // The pitch counts a gap after each row, so the one below the last row is taken off again.
    // With no rows there is none to take.
    const qreal content = tilesTop() + rows * rowPitch() - (rows > 0 ? rowSpacing : 0) + bottomMargin;
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setRange(0, std::max(0, int(std::ceil(content)) - viewport()->height()));
}

// In viewport coordinates, so a tile scrolled off the top has a negative y. Works for tiles out of
// view too, which scrollToTile relies on.
QRect ShotTileArea::tileRect(int index) const
{
    const int row = index / m_columns.count;
    const int column = index % m_columns.count;
    return QRect(int(sideMargin + column * (m_columns.width + columnSpacing)),
                 int(tilesTop() + row * rowPitch()) - verticalScrollBar()->value(), int(m_columns.width),
                 int(m_tileHeight));
}

int ShotTileArea::tileAt(const QPoint &point) const
{
    const qreal y = point.y() + verticalScrollBar()->value() - tilesTop();
    const qreal x = point.x() - sideMargin;
    // Checked before the conversion to int, which rounds towards zero and would count a point just
    // left of or above the tiles as the first column or row.
    if (x < 0 || y < 0)
        return -1;
    const int row = int(y / rowPitch());
    const int column = int(x / (m_columns.width + columnSpacing));
    // A point in a gap between tiles, or right of the last column, belongs to no tile.
    if (column >= m_columns.count || y - row * rowPitch() >= m_tileHeight
        || x - column * (m_columns.width + columnSpacing) >= m_columns.width)
        return -1;
    const int index = row * m_columns.count + column;
    // The last row may have empty places, whose index lies past the end.
    return index < m_identifiers.size() ? index : -1;
}

// Whole rows, first and last index included: with 3 columns, rows 2 to 4 give 6 to 14. With
// nothing to show the pair is 0 and -1, so loops over it do not run and its count is 0.
std::pair<int, int> ShotTileArea::tilesInView() const
{
    const qreal top = verticalScrollBar()->value() - tilesTop();
    const qreal bottom = top + viewport()->height();
    if (bottom < 0 || m_identifiers.isEmpty())
        return {0, -1};
    const int firstRow = top < 0 ? 0 : int(top / rowPitch());
    const int lastRow = int(bottom / rowPitch());
    return {firstRow * m_columns.count,
            std::min(int(m_identifiers.size()) - 1, (lastRow + 1) * m_columns.count - 1)};
}

void ShotTileArea::scrollToTile(int index)
{
    // The rectangle is relative to the viewport, so its overhang is the distance to scroll, plus
    // half a row gap to spare. A tile wholly in view moves nothing, and the scroll bar keeps the
    // value in its range.
    const QRect tile = tileRect(index);
    if (tile.top() < 0)
        verticalScrollBar()->setValue(verticalScrollBar()->value() + tile.top() - rowSpacing / 2);
    else if (tile.bottom() > viewport()->height())
        verticalScrollBar()->setValue(verticalScrollBar()->value() + tile.bottom() - viewport()->height()
                                      + rowSpacing / 2);
}

ShotTileArea::Loading ShotTileArea::loading() const
{
    Loading loading = m_loading;
    loading.inFlight = m_requests.size();
    return loading;
}

void ShotTileArea::paintEvent(QPaintEvent *event)
{
    // A move to a screen of another scale needs pictures and shadows made for it.
    if (m_decor.devicePixelRatio != viewport()->devicePixelRatioF())
        relayout();
    QPainter painter(viewport());
    const int scroll = verticalScrollBar()->value();
    const qreal width = viewport()->width() - 2 * sideMargin;
    const int titleHeight = lineHeight(DocumentsFonts::placeTitle());
    const QRectF title(sideMargin, topMargin + headerTop - scroll, width, titleHeight);
    // Skips the header when the strip being painted lies wholly below it, as in most scrolls
    // further down.
    if (title.bottom() + headerLineSpacing + lineHeight(DocumentsFonts::callout()) >= event->rect().top()) {
        painter.setFont(DocumentsFonts::placeTitle());
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(title, Qt::AlignLeft | Qt::AlignVCenter,
                         painter.fontMetrics().elidedText(m_title, Qt::ElideRight, int(width)));
        const QRectF line(sideMargin, title.bottom() + headerLineSpacing, width, lineHeight(DocumentsFonts::callout()));
        painter.setFont(DocumentsFonts::callout());
        painter.setPen(AppPalette::secondaryText(palette()));
        painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                         painter.fontMetrics().elidedText(m_line, Qt::ElideRight, int(width)));
    }

    const auto [first, last] = tilesInView();
    const QList<ListedRecord> &shots = m_model.visibleShots();
    const int reach = int(std::ceil(m_decor.shadowMargin));
    for (int index = first; index <= last; ++index) {
        const QRect tile = tileRect(index);
        // The shadow reaches beyond the tile, so a tile whose own rectangle is outside the strip
        // may still have to be drawn.
        if (!tile.adjusted(-reach, -reach, reach, reach).intersects(event->rect()))
            continue;
        const QString &identifier = m_identifiers.at(index);
        auto content = m_contents.find(identifier);
        // Wording is worked out at a tile's first painting and reused until shotsChanged clears it
        // or forgetOutside lets it go, so the relative time stands still in between.
        if (content == m_contents.end())
            content = m_contents.insert(identifier, ShotTile::content(shots.at(index), m_model.timers().now()));
        ShotTile::paint(painter, tile, *content, picture(index), selectionProgress(identifier), m_decor, palette());
    }
    // Comes before requestMissing so that requests for tiles gone from view free their places
    // first.
    forgetOutside(first, last);
    requestMissing();
}

// Tries the cut pictures, then cuts one from the shared cache, and otherwise returns null for the
// placeholder; it starts no load. The pointer is good only until m_pictures next changes, so use
// it at once.
const QPixmap *ShotTileArea::picture(int index)
{
    const QString &path = m_model.visibleShots().at(index).filePath;
    if (const auto found = m_pictures.constFind(path); found != m_pictures.constEnd())
        return &*found;
    if (const std::optional<QImage> image = ThumbnailCache::shared().cached(path, ShotTile::thumbnailPixels))
        return &*m_pictures.insert(path, ShotTile::cutPicture(*image, m_decor.frame, m_decor.devicePixelRatio, palette()));
    return nullptr;
}

void ShotTileArea::requestMissing()
{
    // A few at a time, for tiles in view only, those coming in first: a long queue would
    // decode what has already scrolled away by the time its turn came.
    const auto [first, last] = tilesInView();
    const QList<ListedRecord> &shots = m_model.visibleShots();
    const int count = last - first + 1;
    for (int step = 0; step < count && m_requests.size() < maximumRequests; ++step) {
        // The far end is where new tiles appear while scrolling down, so the order is reversed
        // then.
        const int index = m_scrollingDown ? last - step : first + step;
        const QString &path = shots.at(index).filePath;
        if (m_pictures.contains(path) || m_requests.contains(path) || m_failed.contains(path))
            continue;
        // Already decoded but not yet cut: a repaint is enough, since picture then takes it from
        // the cache.
        if (ThumbnailCache::shared().cached(path, ShotTile::thumbnailPixels)) {
            viewport()->update(tileRect(index));
            continue;
        }
        const PreviewRequestToken token = makePreviewRequestToken();
        // Entered before the call because the coroutine starts running at once, and
        // requestFinished looks for this entry.
        m_requests.insert(path, token);
        ++m_loading.requested;
        request(QPointer<ShotTileArea>(this), path, token);
    }
}

// The arguments are taken by value so that they live in the coroutine across the wait. The area
// may be destroyed meanwhile, which the QPointer shows as null.
QCoro::Task<> ShotTileArea::request(QPointer<ShotTileArea> area, QString path, PreviewRequestToken token)
{
    const std::optional<QImage> image = co_await ThumbnailCache::shared().load(path, ShotTile::thumbnailPixels, token);
    if (area)
        area->requestFinished(path, token, image.has_value());
}

void ShotTileArea::requestFinished(const QString &path, const PreviewRequestToken &token, bool shown)
{
    // A path may have been dropped and asked for again while this load ran. Comparing tokens keeps
    // the old load from removing the newer request.
    if (const auto found = m_requests.find(path); found != m_requests.end() && *found == token)
        m_requests.erase(found);
    // A cancelled load counts as late if an image came all the same and as dropped if not. As in
    // the other two outcomes, requestMissing then fills the place that came free.
    if (token->load()) {
        ++(shown ? m_loading.late : m_loading.dropped);
        requestMissing();
        return;
    }
    // Remembered as failed, or the requestMissing call right after would ask for the same file
    // again without end.
    if (!shown) {
        m_failed.insert(path);
        requestMissing();
        return;
    }
    ++m_loading.shown;
    const auto [first, last] = tilesInView();
    const QList<ListedRecord> &shots = m_model.visibleShots();
    for (int index = first; index <= last; ++index) {
        // The loop goes on after a match, since two tiles may show the same path.
        if (shots.at(index).filePath == path)
            viewport()->update(tileRect(index));
    }
    requestMissing();
}

void ShotTileArea::forgetOutside(int first, int last)
{
    const QList<ListedRecord> &shots = m_model.visibleShots();
    QSet<QString> inView;
    for (int index = std::max(first, 0); index <= last; ++index)
        inView.insert(shots.at(index).filePath);
    m_requests.removeIf([&inView](const auto &entry) {
        if (inView.contains(entry.key()))
            return false;
        // Removing the entry alone would let the load run on; setting the token is what tells it
        // to stop.
        entry.value()->store(true);
        return true;
    });
    // A picture that failed is tried again when its tile next comes into view.
    m_failed.removeIf([&inView](const QString &path) { return !inView.contains(path); });

    // Keep what lies within one screen above and below; let the rest go.
    const int span = last - first + 1;
    // Trims only past three times the tiles in view, and never below 24: with 12 in view, up to 36
    // entries stay. This spares most paints the work of building the two sets.
    if (m_pictures.size() <= 3 * std::max(span, 8) && m_contents.size() <= 3 * std::max(span, 8))
        return;
    QSet<QString> nearPaths;
    QSet<QString> nearIdentifiers;
    for (int index = std::max(first - span, 0); index <= std::min(last + span, int(shots.size()) - 1); ++index) {
        nearPaths.insert(shots.at(index).filePath);
        nearIdentifiers.insert(m_identifiers.at(index));
    }
    m_pictures.removeIf([&nearPaths](const auto &entry) { return !nearPaths.contains(entry.key()); });
    m_contents.removeIf([&nearIdentifiers](const auto &entry) { return !nearIdentifiers.contains(entry.key()); });
}

void ShotTileArea::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

void ShotTileArea::scrollContentsBy(int dx, int dy)
{
    // A negative dy moves the content up, which is scrolling down. A purely sideways move leaves
    // the direction as it was.
    if (dy != 0)
        m_scrollingDown = dy < 0;
    viewport()->scroll(dx, dy);
}

void ShotTileArea::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    setFocus(Qt::MouseFocusReason);
    const int index = tileAt(event->position().toPoint());
    // Only reports the click with its modifiers; the highlight changes when the model answers with
    // selectionChanged.
    if (index >= 0)
        emit tileClicked(index, event->modifiers());
    else
        emit emptyClicked();
}

void ShotTileArea::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Qt sends an ordinary press first, so tileClicked has already gone out for this tile.
    const int index = event->button() == Qt::LeftButton ? tileAt(event->position().toPoint()) : -1;
    if (index >= 0)
        emit tileDoubleClicked(index);
}

void ShotTileArea::contextMenuEvent(QContextMenuEvent *event)
{
    const int index = tileAt(event->pos());
    if (index >= 0)
        emit tileMenuRequested(index, event->globalPos());
}

void ShotTileArea::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        // An empty Decor fits no real frame, which makes relayout build a new one and drop the cut
        // pictures. Without this the old colours would stay, as size and ratio are unchanged.
        m_decor = {};
        relayout();
        viewport()->update();
    }
}

void ShotTileArea::hideEvent(QHideEvent *event)
{
    // Loads for a hidden grid are given up; the cut pictures stay, and the next paint asks for
    // what is missing.
    dropRequests();
    QAbstractScrollArea::hideEvent(event);
}
