/*
 * Turns an arc over a faint ring: a timer moves the angle and asks for a repaint, and it runs only
 * between showEvent and hideEvent, so a hidden spinner costs no wake-ups.
 */
#include "Spinner.h"

#include "Style/AppPalette.h"

#include <QPainter>

Spinner::Spinner(int size, QWidget *parent)
    : QWidget(parent)
    , m_size(size)
{
    setFixedSize(size, size);
    m_timer.setInterval(50);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // Steps of 30 degrees every 50 ms make a full turn in 12 steps, or 0.6 s.
        m_angle = (m_angle + 30) % 360;
        update();
    });
}

void Spinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal pen = qMax(1.5, m_size / 8.0);
    // Inset by the pen's width, as half of the stroke falls outside the ellipse and would be cut
    // off at the widget's edge.
    const QRectF ring = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
    painter.setPen(QPen(AppPalette::primaryFill(palette(), 0.12), pen));
    painter.drawEllipse(ring);
    painter.setPen(QPen(AppPalette::secondaryText(palette()), pen, Qt::SolidLine, Qt::RoundCap));
    // drawArc counts sixteenths of a degree, counter-clockwise for positive values, so the negated
    // angle turns the arc clockwise.
    painter.drawArc(ring, -m_angle * 16, 100 * 16);
}

void Spinner::showEvent(QShowEvent *)
{
    m_timer.start();
}

void Spinner::hideEvent(QHideEvent *)
{
    m_timer.stop();
}
