/*
 * Paints a rounded background behind a button row while the pointer is over it. Enter and leave
 * events go through setHovering, which asks for a repaint only on a real change; without hovering,
 * paintEvent draws nothing.
 */
#include "HalvernApp/Views/HoverRow.h"

#include "HalvernApp/Style/AppPalette.h"

#include <QPainter>
#include <QPainterPath>

HoverRow::HoverRow(QWidget *parent)
    : QAbstractButton(parent)
{
    setAttribute(Qt::WA_Hover);
    // The row takes no keyboard focus, so clicking it leaves the focus where it was.
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void HoverRow::setHovering(bool hovering)
{
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    update();
}

void HoverRow::paintEvent(QPaintEvent *)
{
    if (!m_hovering)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath background;
    background.addRoundedRect(QRectF(rect()), 5, 5);
    painter.fillPath(background, AppPalette::primaryFill(palette(), 0.08));
}

void HoverRow::enterEvent(QEnterEvent *event)
{
    setHovering(true);
    // The base class still gets the event, so its own handling of the pointer goes on.
    QAbstractButton::enterEvent(event);
}

void HoverRow::leaveEvent(QEvent *event)
{
    setHovering(false);
    QAbstractButton::leaveEvent(event);
}
