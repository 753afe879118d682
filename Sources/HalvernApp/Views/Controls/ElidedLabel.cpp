/*
 * Draws the text on one line, shortened at paint time to the current width, while text() keeps the
 * whole string.
 */
#include "HalvernApp/Views/Controls/ElidedLabel.h"

#include <QPainter>

ElidedLabel::ElidedLabel(const QString &text, Tone tone, Size size, Qt::Alignment alignment, Qt::TextElideMode mode)
    : ToneLabel(text, tone, size)
    , m_alignment(alignment)
    , m_mode(mode)
{
    // Ignored lets a layout make the label narrower than its text.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    painter.setFont(font());
    painter.drawText(rect(), m_alignment | Qt::AlignVCenter, fontMetrics().elidedText(text(), m_mode, width()));
}
