/*
 * Supplies the timing and the drawing of entrances: an easing curve with its matching duration,
 * and an effect that turns a progress from 0 to 1 into opacity, offset and scale. Each change of
 * progress asks for a repaint, and draw works from the stored value.
 */
#include "HalvernApp/Views/Welcome/WelcomeMotion.h"

#include <QPainter>

#include <cmath>
#include <numbers>

namespace WelcomeMotion {

namespace {

// The spring runs for 1.5 of its response times; over that span its stiffness is
// 2π / response, so in the run's own time it is 3π.
constexpr double runsPerResponse = 1.5;
constexpr double stiffness = 2 * std::numbers::pi * runsPerResponse;

qreal criticallyDamped(qreal progress)
{
    const double time = stiffness * progress;
    // The formula only nears its end, about 0.9992 at progress 1, so the last value is set to
    // exactly 1. Halfway it is already near 0.95.
    if (progress >= 1.0)
        return 1.0;
    return qreal(1.0 - (1.0 + time) * std::exp(-time));
}

}

QEasingCurve spring()
{
    QEasingCurve curve;
    curve.setCustomType(criticallyDamped);
    return curve;
}

int springDuration(double response)
{
    // A response of 0.5 seconds runs for 750 milliseconds.
    return int(std::lround(response * runsPerResponse * 1000.0));
}

}

EntranceEffect::EntranceEffect(qreal rise, qreal startScale, QObject *parent)
    : QGraphicsEffect(parent)
    , m_rise(rise)
    , m_startScale(startScale)
{
}

void EntranceEffect::setProgress(qreal progress)
{
    progress = std::clamp(progress, qreal(0), qreal(1));
    if (qFuzzyCompare(progress, m_progress))
        return;
    m_progress = progress;
    updateBoundingRect();
    update();
}

QRectF EntranceEffect::boundingRectFor(const QRectF &rect) const
{
    // Extra room below, because the picture starts up to rise lower than its final place.
    return rect.adjusted(0, 0, 0, m_rise);
}

void EntranceEffect::draw(QPainter *painter)
{
    if (m_progress <= 0)
        return;
    // Once in place the widget is drawn directly, without going through a pixmap.
    if (m_progress >= 1) {
        drawSource(painter);
        return;
    }
    QPoint offset;
    const QPixmap picture = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    if (picture.isNull())
        return;
    const QRectF source = sourceBoundingRect(Qt::LogicalCoordinates);
    // With a rise of 20 and a start scale of 0.9, progress 0.5 gives half opacity, 10 down and a
    // scale of 0.95.
    const qreal scale = m_startScale + (1 - m_startScale) * m_progress;
    painter->save();
    painter->setOpacity(painter->opacity() * m_progress);
    painter->translate(0, (1 - m_progress) * m_rise);
    // Moving the centre to the origin and back makes the picture grow around its centre instead of
    // its corner.
    painter->translate(source.center());
    painter->scale(scale, scale);
    painter->translate(-source.center());
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawPixmap(offset, picture);
    painter->restore();
}
