/*
 * Draws a faint full ring with a brighter arc over it, and a timer that runs from show to hide
 * moves the arc.
 */
#include "HalvernApp/Views/Controls/BusyIndicator.h"

#include "HalvernApp/Style/AppPalette.h"

#include <QPainter>
#include <QTimerEvent>

BusyIndicator::BusyIndicator(int size, QWidget *parent)
    : QWidget(parent)
    , m_size(size)
{
    setFixedSize(size, size);
    setAccessibleName(QStringLiteral("In progress"));
}

void BusyIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // An eighth of the size, but at least 1.5: a size of 16 gives a pen of 2.
    const qreal pen = std::max(1.5, m_size / 8.0);
    const QRectF circle = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
    painter.setPen(QPen(AppPalette::primaryFill(palette(), 0.12), pen));
    painter.drawEllipse(circle);
    painter.setPen(QPen(AppPalette::secondaryText(palette()), pen, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles counter-clockwise in sixteenths of a degree, so the negated start turns
    // the arc clockwise.
    painter.drawArc(circle, -m_angle * 16, 100 * 16);
}

void BusyIndicator::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_timer.timerId())
        return QWidget::timerEvent(event);
    // Twelve steps of 30 degrees at 80 ms make a turn in about a second.
    m_angle = (m_angle + 30) % 360;
    update();
}

void BusyIndicator::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_timer.start(80, this);
}

void BusyIndicator::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_timer.stop();
}
