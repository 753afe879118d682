/*
 * Draws a file's preview as a page card and loads it when needed. Showing the widget without a
 * picture, or changing its path while visible, starts a coroutine on Thumbs; its answer is
 * accepted only while PreviewLoading holds that request as current, then stored and faded in.
 * Hiding cancels the request. The static paint does the drawing for the widget and for other
 * callers, and sends small, fully opaque cards through a cache of finished pixmaps. The card's
 * width alone picks its look and its shadow margin, which the widget adds on every side.
 */
#include "HalvernApp/Views/PagePreview.h"

#include "HalvernApp/Previews/Thumbs.h"
#include "HalvernApp/Style/FileIcons.h"

#include <QCache>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

// Keeps the image at the top edge, centred across the frame. For 200 by 400 in a frame of 32 by 40
// the ratios are 0.16 and 0.1: filling takes 0.16 and gives 32 by 64, whose lower 24 the caller's
// clip cuts off; fitting takes 0.1 and gives 20 by 40 with 6 free on each side.
QRectF filledToTop(const QSizeF &image, const QRectF &frame, bool fills)
{
    // An empty size would divide by zero below.
    if (image.isEmpty())
        return frame;
    const qreal widthRatio = frame.width() / image.width();
    const qreal heightRatio = frame.height() / image.height();
    const qreal scale = fills ? std::max(widthRatio, heightRatio) : std::min(widthRatio, heightRatio);
    const QSizeF drawn = image * scale;
    return QRectF(frame.left() + (frame.width() - drawn.width()) / 2, frame.top(), drawn.width(), drawn.height());
}

// A soft shadow from a few widening, fading outlines: cheap enough for every row.
void paintShadow(QPainter &painter, const QRectF &card, const PagePreview::Look &look)
{
    if (look.shadowOpacity <= 0)
        return;
    const int steps = std::max(1, int(std::ceil(look.shadowRadius)));
    const QRectF shadow = card.translated(0, look.shadowOffset);
    painter.setPen(Qt::NoPen);
    // Filled shapes are laid over each other from the widest inwards, so darkness builds up
    // towards the card. With radius 8 and opacity 0.18 the outermost gets alpha 1 of 255 and the
    // innermost 9.
    for (int step = steps; step >= 1; --step) {
        const qreal spread = look.shadowRadius * step / steps;
        const qreal alpha = look.shadowOpacity * (1.0 - qreal(step - 1) / steps) / steps * 1.6;
        painter.setBrush(QColor(0, 0, 0, int(std::min(1.0, alpha) * 255)));
        painter.drawRoundedRect(shadow.adjusted(-spread / 2, -spread / 2, spread / 2, spread / 2),
                                look.cornerRadius + spread / 2, look.cornerRadius + spread / 2);
    }
}

// The card itself: shadow, white page, its picture and the border.
void paintCard(QPainter &painter, const QRectF &cardRect, const std::optional<PreviewImage> &image, qreal opacity,
               const PagePreview::Look &card)
{
    paintShadow(painter, cardRect, card);
    QPainterPath shape;
    shape.addRoundedRect(cardRect, card.cornerRadius, card.cornerRadius);
    painter.fillPath(shape, Qt::white);
    if (image && !image->isNull()) {
        painter.save();
        painter.setClipPath(shape);
        painter.setClipRect(cardRect, Qt::IntersectClip);
        painter.setOpacity(opacity);
        painter.drawImage(filledToTop(image->image.size(), cardRect, card.fills), image->image);
        painter.restore();
    }
    painter.setPen(QPen(QColor(0, 0, 0, int(0.12 * 255)), 0.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(cardRect.adjusted(0.25, 0.25, -0.25, -0.25), card.cornerRadius, card.cornerRadius);
}

// Document rows draw their small cards from pictures made once per picture, size and place
// within a pixel: the raster engine splits each shape's fill across the global thread pool
// and waits for it, so a list frame of shapes waits on whatever work holds that pool.
QCache<QString, QPixmap> &drawnCards()
{
    static QCache<QString, QPixmap> cards(4 * 1024 * 1024);
    return cards;
}

bool paintCachedCard(QPainter &painter, const QRectF &cardRect, const std::optional<PreviewImage> &image,
                     const PagePreview::Look &card)
{
    // The cached pixmap can only be placed, not scaled or turned; other transforms are left to the
    // direct drawing.
    if (painter.transform().type() > QTransform::TxTranslate || !painter.device())
        return false;
    const qreal ratio = painter.device()->devicePixelRatioF();
    const QPointF origin = painter.transform().map(cardRect.topLeft());
    const QPointF whole(std::floor(origin.x()), std::floor(origin.y()));
    // The fraction of a pixel is drawn into the pixmap and is part of the key, so a card at 10.25
    // is placed at 10 and keeps its 0.25 offset.
    const QPointF within = origin - whole;
    const qreal margin = PagePreview::shadowMargin(cardRect.width()) + 1;
    const QString key = QStringLiteral("%1:%2x%3+%4,%5@%6")
                            .arg(image && !image->isNull() ? image->image.cacheKey() : 0)
                            .arg(cardRect.width())
                            .arg(cardRect.height())
                            .arg(within.x())
                            .arg(within.y())
                            .arg(ratio);
    QPixmap *drawn = drawnCards().object(key);
    if (!drawn) {
        // The extra 1 gives room for that fraction: a 32 by 40 card with margin 2 needs 37 by 45.
        const QSizeF size(cardRect.width() + 2 * margin + 1, cardRect.height() + 2 * margin + 1);
        auto pixmap = std::make_unique<QPixmap>((size * ratio).toSize());
        pixmap->setDevicePixelRatio(ratio);
        pixmap->fill(Qt::transparent);
        {
            QPainter cardPainter(pixmap.get());
            cardPainter.setRenderHints(painter.renderHints());
            paintCard(cardPainter, QRectF(QPointF(margin, margin) + within, cardRect.size()), image, 1, card);
        }
        const qint64 bytes = qint64(pixmap->width()) * pixmap->height() * 4;
        drawn = pixmap.get();
        // QCache owns the pixmap from here and deletes it at once when its cost exceeds the whole
        // limit, so drawn must not be used after a refusal.
        if (!drawnCards().insert(key, pixmap.release(), bytes))
            return false;
    }
    painter.save();
    // whole is already in mapped coordinates, so the translation must not apply twice.
    painter.resetTransform();
    painter.drawPixmap(whole - QPointF(margin, margin), *drawn);
    painter.restore();
    return true;
}

}

PagePreview::PagePreview(const QString &path, qreal width, qreal height, QWidget *parent)
    : QWidget(parent)
    , m_path(path)
    , m_width(width)
    , m_height(height)
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_image = Thumbs::shared().cached(m_path, m_width);
    setFixedSize(sizeHint());
}

PagePreview::~PagePreview() = default;

QSize PagePreview::sizeHint() const
{
    const qreal margin = shadowMargin(m_width);
    return QSize(int(std::ceil(m_width + 2 * margin)), int(std::ceil(m_height + 2 * margin)));
}

void PagePreview::setPath(const QString &path)
{
    if (path == m_path)
        return;
    // Cancelling first makes an answer for the old path stale; stopping the fade below lets a
    // cached picture show at full opacity.
    m_loading.cancel();
    m_path = path;
    m_loading.stopFade();
    m_image = Thumbs::shared().cached(m_path, m_width);
    update();
    if (isVisible())
        load();
}

PagePreview::Look PagePreview::look(qreal width)
{
    if (width < 100)
        return Look{3, 2, true, 0.12, 1, 0.5};
    return Look{6, width * 0.25, false, 0.18, 8, 3};
}

qreal PagePreview::shadowMargin(qreal width)
{
    const Look card = look(width);
    // This gives 1 for the small look (0.5 + 0.5) and 7 for the large one (4 + 3).
    return std::ceil(card.shadowRadius / 2 + card.shadowOffset);
}

void PagePreview::paint(QPainter &painter, const QRectF &cardRect, const std::optional<PreviewImage> &image,
                        qreal opacity, const QString &path, const QPalette &palette)
{
    const Look card = look(cardRect.width());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    if (image && image->isIcon) {
        const QRectF inset = cardRect.adjusted(card.iconInset, card.iconInset, -card.iconInset, -card.iconInset);
        painter.setOpacity(opacity);
        if (!path.isEmpty()) {
            FileIcons::paint(painter, inset.toRect(), path, palette);
            painter.restore();
            return;
        }
        QSizeF drawn = QSizeF(image->image.size()).scaled(inset.size(), Qt::KeepAspectRatio);
        const QRectF target(inset.center().x() - drawn.width() / 2, inset.center().y() - drawn.height() / 2,
                            drawn.width(), drawn.height());
        painter.drawImage(target, image->image);
        painter.restore();
        return;
    }

    // A fading picture changes every frame: drawn, not kept.
    if (!(card.fills && opacity >= 1 && paintCachedCard(painter, cardRect, image, card)))
        paintCard(painter, cardRect, image, opacity, card);
    painter.restore();
}

void PagePreview::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const qreal margin = shadowMargin(m_width);
    const QRectF card(margin, margin, m_width, m_height);
    paint(painter, card, m_image, m_loading.opacity(), m_path, palette());
}

void PagePreview::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A picture found in the cache, or kept from an earlier showing, needs no new request.
    if (!m_image)
        load();
}

void PagePreview::hideEvent(QHideEvent *event)
{
    m_loading.cancel();
    QWidget::hideEvent(event);
}

void PagePreview::load()
{
    const PreviewRequestToken token = m_loading.begin();
    // The lambda captures nothing and takes all it needs as parameters, which are copied into the
    // coroutine; captures would be gone with the lambda once load returns. The QPointer tells
    // whether the widget outlived the wait.
    auto request = [](QPointer<PagePreview> self, QString path, qreal width, qreal height, PreviewRequestToken token,
                      quint64 generation) -> QCoro::Task<> {
        const PreviewImage image = co_await Thumbs::shared().image(path, width, height, token);
        // A null image leaves the current picture or the placeholder in place.
        if (self && self->m_loading.isCurrent(generation) && !image.isNull())
            self->display(image);
    };
    // The generation is read after begin, which raises it.
    request(QPointer<PagePreview>(this), m_path, m_width, m_height, token, m_loading.generation());
}

void PagePreview::display(const PreviewImage &image)
{
    m_image = image;
    m_loading.finish();
    update();
    emit imageShown();
}
