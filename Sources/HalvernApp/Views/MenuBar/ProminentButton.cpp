/*
 * Paints a rounded, filled push button by hand: the base class keeps the text and the pressed,
 * enabled and focus state, and paintEvent turns these into shades of the palette's highlight
 * colour.
 */
#include "HalvernApp/Views/MenuBar/ProminentButton.h"

#include "HalvernApp/Style/AppFonts.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int horizontalPadding = 8;
constexpr int buttonHeight = 20;

}

ProminentButton::ProminentButton(const QString &text, QWidget *parent)
    : QAbstractButton(parent)
{
    setText(text);
    setAccessibleName(text);
    setFont(AppFonts::system(11, QFont::Medium));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ProminentButton::sizeHint() const
{
    // The font's advance decides the width: a label 40 wide gives 56 by 20.
    return QSize(QFontMetrics(font()).horizontalAdvance(text()) + 2 * horizontalPadding, buttonHeight);
}

void ProminentButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette colours = palette();
    QColor fill = colours.color(QPalette::Active, QPalette::Highlight);
    // Pressed is tested before hover, as the pointer is usually still over the button while it is
    // held down.
    if (isDown())
        fill = fill.darker(115);
    else if (underMouse())
        fill = fill.lighter(108);
    if (!isEnabled())
        fill.setAlphaF(0.45);
    QPainterPath shape;
    // The half-pixel inset keeps the 1-pixel focus outline inside the widget.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    painter.fillPath(shape, fill);
    if (hasFocus()) {
        painter.setPen(QPen(colours.color(QPalette::HighlightedText), 1));
        painter.drawPath(shape);
    }
    painter.setPen(colours.color(QPalette::Active, QPalette::HighlightedText));
    painter.drawText(rect(), Qt::AlignCenter, text());
}
