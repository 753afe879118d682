#pragma once

// The welcome window's motion: a critically damped spring as an easing curve, and the
// entrance effect that fades a widget in while it rises into place and grows to full size.
// UI thread.

#include <QEasingCurve>
#include <QGraphicsEffect>

namespace WelcomeMotion {

// A spring without bounce that settles within the duration springDuration gives.
QEasingCurve spring();
// How long a spring of that response (seconds) runs, in milliseconds.
int springDuration(double response);

}

// Draws its widget at an entrance's progress: transparent, lowered by rise and scaled by
// startScale at 0; opaque, in place and at full size at 1.
class EntranceEffect : public QGraphicsEffect
{
    Q_OBJECT
    Q_PROPERTY(qreal progress READ progress WRITE setProgress)

public:
    EntranceEffect(qreal rise, qreal startScale, QObject *parent = nullptr);

    qreal progress() const { return m_progress; }
    void setProgress(qreal progress);

    QRectF boundingRectFor(const QRectF &rect) const override;

protected:
    void draw(QPainter *painter) override;

private:
    qreal m_rise;
    qreal m_startScale;
    qreal m_progress = 0;
};
