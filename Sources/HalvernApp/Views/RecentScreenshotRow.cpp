/*
 * Draws one screenshot row by hand and keeps its thumbnail up to date. Showing the row starts
 * loadThumbnail(), which takes the image from the shared cache at once or waits for it in a
 * coroutine; either way the result lands in m_thumbnail and a repaint follows. Hiding the row
 * cancels the load. paintEvent() and the size hints share the same paddings, fonts and
 * textHeight(), so a change to one measure moves them together.
 */
#include "HalvernApp/Views/RecentScreenshotRow.h"

#include "HalvernApp/Presentation/LabelPresentation.h"
#include "HalvernApp/Presentation/MenuBarTime.h"
#include "HalvernApp/Previews/ThumbnailCache.h"
#include "HalvernApp/Style/AppFonts.h"
#include "HalvernApp/Style/AppPalette.h"
#include "HalvernApp/Style/Symbols.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace {

constexpr qreal horizontalPadding = 8;
constexpr qreal verticalPadding = 4;
constexpr qreal spacing = 8;
constexpr QSizeF thumbnailSize(44, 28);

QFont titleFont()
{
    return AppFonts::system(12, QFont::Medium);
}

QFont detailFont()
{
    return AppFonts::system(11);
}

// Two lines with a 1 pixel gap between them; paintEvent() adds the same 1 when it places the
// detail line, so the two must change together.
qreal textHeight()
{
    return QFontMetricsF(titleFont()).height() + 1 + QFontMetricsF(detailFont()).height();
}

}

RecentScreenshotRow::RecentScreenshotRow(const Screenshot &screenshot, const QDateTime &now, QWidget *parent)
    : HoverRow(parent)
    , m_screenshot(screenshot)
    , m_now(now)
{
    // The title is painted, not held by a child label, so a screen reader learns it only from
    // here.
    setAccessibleName(title());
}

QString RecentScreenshotRow::title() const
{
    return displayTitle(m_screenshot);
}

QString RecentScreenshotRow::detail() const
{
    return detailLine(m_screenshot, m_now);
}

QSize RecentScreenshotRow::sizeHint() const
{
    const qreal height = std::max(thumbnailSize.height(), textHeight()) + 2 * verticalPadding;
    const qreal textWidth = std::max(QFontMetricsF(titleFont()).horizontalAdvance(title()),
                                     QFontMetricsF(detailFont()).horizontalAdvance(detail()));
    // Rounded up, since font widths are fractional: cutting 150.4 to 150 would leave too little
    // room and elide the text.
    return QSize(int(std::ceil(2 * horizontalPadding + thumbnailSize.width() + spacing + textWidth)),
                 int(std::ceil(height)));
}

QSize RecentScreenshotRow::minimumSizeHint() const
{
    // Leaves 40 pixels for text, so the least width is 16 + 44 + 8 + 40 = 108; longer text is
    // elided when painted.
    return QSize(int(2 * horizontalPadding + thumbnailSize.width() + spacing + 40), sizeHint().height());
}

void RecentScreenshotRow::paintEvent(QPaintEvent *event)
{
    HoverRow::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette colours = palette();
    const qreal middle = height() / 2.0;

    const QRectF frame(horizontalPadding, middle - thumbnailSize.height() / 2, thumbnailSize.width(),
                       thumbnailSize.height());
    QPainterPath clip;
    clip.addRoundedRect(frame, 4, 4);
    painter.save();
    painter.setClipPath(clip);
    if (m_thumbnail) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Fills the frame and lets the clip cut the overhang. An 88 × 44 image is scaled to 56 ×
        // 28, and the centring below leaves 6 pixels to be cut on the left and on the right.
        const QSizeF drawn = QSizeF(m_thumbnail->size()).scaled(frame.size(), Qt::KeepAspectRatioByExpanding);
        painter.setOpacity(m_loading.opacity());
        painter.drawImage(QRectF(frame.center().x() - drawn.width() / 2, frame.center().y() - drawn.height() / 2,
                                 drawn.width(), drawn.height()),
                          *m_thumbnail);
    } else {
        painter.fillRect(frame, AppPalette::primaryFill(colours, 0.06));
        const int side = 11;
        painter.drawPixmap(QPointF(frame.center().x() - side / 2.0, frame.center().y() - side / 2.0),
                           Symbols::pixmap(QStringLiteral("photo"), side, AppPalette::tertiaryText(colours),
                                           devicePixelRatioF()));
    }
    // Drops the clip and the fade's opacity, which would otherwise apply to the text too.
    painter.restore();

    const qreal textLeft = frame.right() + spacing;
    const qreal textWidth = std::max(0.0, width() - horizontalPadding - textLeft);
    const QFontMetricsF titleMetrics(titleFont());
    const QFontMetricsF detailMetrics(detailFont());
    const qreal top = middle - textHeight() / 2;
    painter.setFont(titleFont());
    painter.setPen(colours.color(QPalette::WindowText));
    painter.drawText(QPointF(textLeft, top + titleMetrics.ascent()),
                     titleMetrics.elidedText(title(), Qt::ElideRight, textWidth));
    painter.setFont(detailFont());
    painter.setPen(AppPalette::secondaryText(colours));
    painter.drawText(QPointF(textLeft, top + titleMetrics.height() + 1 + detailMetrics.ascent()),
                     detailMetrics.elidedText(detail(), Qt::ElideRight, textWidth));
}

void RecentScreenshotRow::showEvent(QShowEvent *event)
{
    HoverRow::showEvent(event);
    loadThumbnail();
}

void RecentScreenshotRow::hideEvent(QHideEvent *event)
{
    m_loading.cancel();
    HoverRow::hideEvent(event);
}

void RecentScreenshotRow::loadThumbnail()
{
    const QString path = m_screenshot.filePath;
    if (!QFileInfo::exists(path))
        return;
    if (std::optional<QImage> cached = ThumbnailCache::shared().cached(path, thumbnailPixels)) {
        m_loading.cancel();
        m_loading.stopFade();
        m_thumbnail = cached;
        update();
        return;
    }
    const PreviewRequestToken token = m_loading.begin();
    // What the coroutine needs is passed as parameters, which live in its frame; captures would
    // die with the lambda when loadThumbnail() returns, before the image arrives.
    auto request = [](QPointer<RecentScreenshotRow> self, QString path, PreviewRequestToken token,
                      quint64 generation) -> QCoro::Task<> {
        const std::optional<QImage> image = co_await ThumbnailCache::shared().load(path, thumbnailPixels, token);
        // The row may have been destroyed, or a newer load begun, during the wait. With no image
        // the row keeps what it was showing.
        if (!self || !self->m_loading.isCurrent(generation) || !image)
            co_return;
        // Read before the assignment below. Only a first image fades in over the placeholder; a
        // replacement appears at once.
        const bool first = !self->m_thumbnail;
        self->m_thumbnail = image;
        self->m_loading.finish();
        if (!first)
            self->m_loading.stopFade();
        self->update();
        emit self->thumbnailShown();
    };
    request(QPointer<RecentScreenshotRow>(this), path, token, m_loading.generation());
}
