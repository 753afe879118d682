/*
 * Draws both looks of button by hand on QAbstractButton, which supplies the clicks and the pressed
 * state. Enter and leave events keep the hover flag and ask for a repaint. paintEvent picks the
 * fill and text colour from the enabled, pressed and hover states, then draws the focus ring and
 * the title over it.
 */
#include "HalvernApp/Views/Welcome/StepButton.h"

#include "HalvernApp/Style/AppFonts.h"
#include "HalvernApp/Style/AppPalette.h"

#include <QPainter>

namespace {

constexpr int buttonHeight = 32;
constexpr int minimumProminentWidth = 96;
constexpr int padding = 18;

}

StepButton::StepButton(const QString &title, Look look, QWidget *parent)
    : QAbstractButton(parent)
    , m_look(look)
{
    setText(title);
    setFont(AppFonts::system(14, look == Look::prominent ? QFont::DemiBold : QFont::Normal));
    setCursor(Qt::PointingHandCursor);
    // Focus comes by Tab and not by a click, so clicking a button does not bring up its focus
    // ring.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize StepButton::sizeHint() const
{
    // A title 50 wide gives a prominent button of 50 + 36 = 86, raised to the minimum of 96, and a
    // plain one of 50 + 16 = 66.
    const int textWidth = fontMetrics().horizontalAdvance(text());
    const int width = textWidth + 2 * padding;
    if (m_look == Look::plain)
        return {textWidth + 16, buttonHeight};
    return {std::max(width, minimumProminentWidth), buttonHeight};
}

void StepButton::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void StepButton::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void StepButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette colours = palette();
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor text;
    if (m_look == Look::prominent) {
        // Asks for the active group by name, so the accent does not fade when the window loses
        // focus.
        QColor fill = colours.color(QPalette::Active, QPalette::Highlight);
        // The order matters: disabled outranks the rest, and pressed comes before hover because a
        // button held down by the mouse is usually hovered too.
        if (!isEnabled())
            fill = AppPalette::primaryFill(colours, 0.12);
        else if (isDown())
            fill = fill.darker(115);
        else if (m_hovered)
            fill = fill.lighter(108);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(shape, 8, 8);
        text = isEnabled() ? colours.color(QPalette::HighlightedText) : AppPalette::tertiaryText(colours);
    } else {
        if (isDown() || m_hovered) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(AppPalette::primaryFill(colours, isDown() ? 0.1 : 0.05));
            painter.drawRoundedRect(shape, 8, 8);
        }
        text = isEnabled() ? AppPalette::secondaryText(colours) : AppPalette::tertiaryText(colours);
    }
    // Comes after the fill, which would otherwise cover the inner part of the ring.
    if (hasFocus()) {
        painter.setPen(QPen(colours.color(QPalette::Highlight), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(shape.adjusted(-0.25, -0.25, 0.25, 0.25), 8, 8);
    }
    painter.setPen(text);
    painter.drawText(rect(), Qt::AlignCenter, this->text());
}
