/*
 * Paints a checkable button as a sliding switch: a rounded track, a knob at one end and a ring for
 * keyboard focus, all worked out from the widget's size, state and palette on each paint.
 */
#include "SwitchButton.h"

#include "Style/AppPalette.h"

#include <QPainter>

SwitchButton::SwitchButton(QWidget *parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
    // Tab reaches the switch but a click does not move focus to it, so a text field being edited
    // keeps its focus.
    setFocusPolicy(Qt::TabFocus);
}

void SwitchButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette colours = palette();
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const qreal radius = track.height() / 2;

    // The Active group is named so that an on switch keeps its highlight colour when the window is
    // inactive.
    QColor fill = isChecked() ? colours.color(QPalette::Active, QPalette::Highlight)
                              : AppPalette::primaryFill(colours, 0.16);
    if (!isEnabled())
        fill.setAlphaF(fill.alphaF() * 0.45);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(track, radius, radius);
    // An off switch keeps an edge that shows on the window and on a grouped box alike.
    if (!isChecked() && isEnabled()) {
        painter.setPen(QPen(AppPalette::controlBorder(colours), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(track.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
        // Without this reset the knob and its shadow would be outlined too.
        painter.setPen(Qt::NoPen);
    }

    // In a widget 38 by 22, the track spans 1 to 37 and is 20 high, so the knob is 16 wide and
    // starts at 3 when off and at 19 when on.
    const qreal knobSize = track.height() - 4;
    const qreal knobX = isChecked() ? track.right() - 2 - knobSize : track.left() + 2;
    QColor knob = Qt::white;
    if (!isEnabled())
        knob.setAlphaF(0.7);
    painter.setBrush(QColor(0, 0, 0, 40));
    painter.drawEllipse(QRectF(knobX, track.top() + 2.5, knobSize, knobSize));
    painter.setBrush(knob);
    painter.drawEllipse(QRectF(knobX, track.top() + 2, knobSize, knobSize));

    if (hasFocus()) {
        QPen ring(colours.color(QPalette::Highlight), 1.5);
        painter.setPen(ring);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(track.adjusted(-0.5, -0.5, 0.5, 0.5), radius, radius);
    }
}
