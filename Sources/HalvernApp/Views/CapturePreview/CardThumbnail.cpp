/*
 * Paints the cached picture clipped to a rounded frame and tells a click from a drag. A left press
 * records its position; a move past the platform's drag distance ends the press and starts a copy
 * drag, so a later release no longer counts as a click. Painting and the drag pixmap read the same
 * cache entry, at maxPixel, and both allow for its absence.
 */
#include "HalvernApp/Views/CapturePreview/CardThumbnail.h"

#include "HalvernApp/Previews/ThumbnailCache.h"
#include "HalvernApp/Style/AppPalette.h"

#include <QApplication>
#include <QDrag>
#include <QFileInfo>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>

namespace {

constexpr qreal radius = 6;

}

CardThumbnail::CardThumbnail(const QString &path, QWidget *parent)
    : Thumbnail(path, maxPixel, parent)
{
    setFixedSize(96, 62);
    setCursor(Qt::PointingHandCursor);
    setToolTip(tr("Open in Tallowin, or drag it into another app"));
}

QMimeData *CardThumbnail::dragContents(const QString &path)
{
    auto *contents = new QMimeData;
    // A folder fails this test as a missing file does; the contents are then empty, not null.
    if (QFileInfo(path).isFile())
        contents->setUrls({QUrl::fromLocalFile(path)});
    return contents;
}

void CardThumbnail::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath frame;
    frame.addRoundedRect(QRectF(rect()), radius, radius);
    painter.setClipPath(frame);
    const std::optional<QImage> image = ThumbnailCache::shared().cached(path(), maxPixel);
    Thumbnail::paint(painter, rect(), palette(), image ? &*image : nullptr);
    painter.setClipping(false);
    painter.setPen(QPen(AppPalette::primaryFill(palette(), 0.10), 1));
    painter.setBrush(Qt::NoBrush);
    // The half-pixel inset keeps the 1-pixel pen inside the widget: across the 96 pixels its
    // centre runs from 0.5 to 95.5.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

void CardThumbnail::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return Thumbnail::mousePressEvent(event);
    m_pressed = true;
    m_pressedAt = event->position().toPoint();
    event->accept();
}

void CardThumbnail::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed || (event->position().toPoint() - m_pressedAt).manhattanLength() < QApplication::startDragDistance())
        return;
    // Cleared before exec(), which returns only when the drag is over.
    m_pressed = false;
    auto *drag = new QDrag(this);
    drag->setMimeData(dragContents(path()));
    if (const std::optional<QImage> image = ThumbnailCache::shared().cached(path(), maxPixel))
        drag->setPixmap(QPixmap::fromImage(image->scaled(size() * devicePixelRatioF(), Qt::KeepAspectRatio,
                                                         Qt::SmoothTransformation)));
    drag->exec(Qt::CopyAction);
}

void CardThumbnail::mouseReleaseEvent(QMouseEvent *event)
{
    // Leaving the thumbnail before letting go cancels the click.
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    if (click)
        emit clicked();
}
