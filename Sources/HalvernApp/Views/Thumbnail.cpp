/*
 * Serves a picture from the shared cache when the widget is shown or given another path, and
 * starts an asynchronous load only when the cache has none. Hiding the widget or starting a newer
 * load cancels the pending one, and a result is dropped once its generation is no longer current.
 * Painting goes through a static method that needs no Thumbnail instance.
 */
#include "HalvernApp/Views/Thumbnail.h"

#include "HalvernApp/Previews/ThumbnailCache.h"
#include "HalvernApp/Style/AppPalette.h"
#include "HalvernApp/Style/Symbols.h"

#include <QPainter>

Thumbnail::Thumbnail(const QString &path, int maxPixel, QWidget *parent)
    : QWidget(parent)
    , m_path(path)
    , m_maxPixel(maxPixel)
{
}

Thumbnail::~Thumbnail() = default;

void Thumbnail::setPath(const QString &path)
{
    if (path == m_path)
        return;
    // The old request is cancelled before the path changes, so its picture cannot end up under the
    // new path. A hidden widget stops here, and showEvent() loads later.
    m_loading.cancel();
    m_path = path;
    m_image.reset();
    m_loading.stopFade();
    update();
    if (isVisible())
        load();
}

void Thumbnail::paint(QPainter &painter, const QRectF &rect, const QPalette &palette, const QImage *image,
                      qreal opacity)
{
    painter.save();
    // Within any clip the caller set, such as its rounded corners.
    painter.setClipRect(rect, Qt::IntersectClip);
    painter.fillRect(rect, AppPalette::primaryFill(palette, 0.05));
    if (image && !image->isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // A 400 by 200 picture in a 100 by 100 rect scales to 200 by 100 and starts 50 left of it;
        // the clip cuts both sides.
        const QSizeF drawn = QSizeF(image->size()).scaled(rect.size(), Qt::KeepAspectRatioByExpanding);
        const QRectF target(rect.center().x() - drawn.width() / 2, rect.center().y() - drawn.height() / 2,
                            drawn.width(), drawn.height());
        painter.setOpacity(opacity);
        painter.drawImage(target, *image);
    } else {
        // The symbol takes 30% of the shorter side, within limits: 60 gives 18, while 200 would
        // give 60 and is held at 28.
        const int side = std::clamp(int(std::min(rect.width(), rect.height()) * 0.3), 12, 28);
        const QPixmap symbol = Symbols::pixmap(QStringLiteral("photo"), side, AppPalette::tertiaryText(palette),
                                               painter.device() ? painter.device()->devicePixelRatioF() : 1.0);
        painter.drawPixmap(QPointF(rect.center().x() - side / 2.0, rect.center().y() - side / 2.0), symbol);
    }
    painter.restore();
}

void Thumbnail::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, rect(), palette(), m_image ? &*m_image : nullptr, m_loading.opacity());
}

void Thumbnail::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    load();
}

void Thumbnail::hideEvent(QHideEvent *event)
{
    m_loading.cancel();
    QWidget::hideEvent(event);
}

void Thumbnail::load()
{
    m_loading.cancel();
    m_image = ThumbnailCache::shared().cached(m_path, m_maxPixel);
    update();
    if (m_image)
        return;
    const PreviewRequestToken token = m_loading.begin();
    // Everything is passed as a parameter because the coroutine can outlive this call; the
    // QPointer turns null if the widget is destroyed meanwhile.
    auto request = [](QPointer<Thumbnail> self, QString path, int maxPixel, PreviewRequestToken token,
                      quint64 generation) -> QCoro::Task<> {
        const std::optional<QImage> image = co_await ThumbnailCache::shared().load(path, maxPixel, token);
        if (!self || !self->m_loading.isCurrent(generation) || !image)
            co_return;
        self->m_image = image;
        self->m_loading.finish();
        self->update();
        emit self->imageShown();
    };
    request(QPointer<Thumbnail>(this), m_path, m_maxPixel, token, m_loading.generation());
}
