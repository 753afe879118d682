#include "HalvernApp/Views/Controls/SwitchButton.h"

#include "HalvernApp/Style/AppPalette.h"

#include <QPainter>

SwitchButton::SwitchButton(QWidget *parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
    setFocusPolicy(Qt::TabFocus);
}

void SwitchButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette colours = palette();
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const qreal radius = track.height() / 2;

    // A disabled switch drops the accent and its knob's shine but keeps its edge, so it
    // still shows which way it stands, and that it cannot be changed, in both palettes.
    const bool enabled = isEnabled();
    const bool dark = AppPalette::appearanceOf(colours) == AppPalette::Appearance::dark;
    QColor fill;
    if (isChecked())
        fill = enabled ? colours.color(QPalette::Active, QPalette::Highlight) : colours.color(QPalette::Mid);
    else
        fill = AppPalette::primaryFill(colours, enabled ? 0.16 : 0.06);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(track, radius, radius);
    // An off switch keeps an edge that shows on the window and on a grouped box alike.
    if (!isChecked()) {
        painter.setPen(QPen(enabled ? AppPalette::controlBorder(colours) : AppPalette::controlSeparator(colours), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(track.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
        painter.setPen(Qt::NoPen);
    }

    const qreal knobSize = track.height() - 4;
    const qreal knobX = isChecked() ? track.right() - 2 - knobSize : track.left() + 2;
    const QColor knob = enabled ? QColor(Qt::white) : dark ? QColor(0x9A9A9A) : QColor(0xFAFAFA);
    if (enabled) {
        painter.setBrush(QColor(0, 0, 0, 40));
        painter.drawEllipse(QRectF(knobX, track.top() + 2.5, knobSize, knobSize));
    } else {
        painter.setPen(QPen(AppPalette::controlSeparator(colours), 1));
    }
    painter.setBrush(knob);
    painter.drawEllipse(QRectF(knobX, track.top() + 2, knobSize, knobSize));
    painter.setPen(Qt::NoPen);

    if (hasFocus()) {
        QPen ring(colours.color(QPalette::Highlight), 1.5);
        painter.setPen(ring);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(track.adjusted(-0.5, -0.5, 0.5, 0.5), radius, radius);
    }
}
