/*
 * Draws the boxes and hairlines behind and between rows, with colours taken from the palette at
 * paint time, so a repaint picks up a changed palette.
 */
#include "HalvernApp/Views/Welcome/WelcomeBox.h"

#include "HalvernApp/Style/AppPalette.h"

#include <QPainter>
#include <QVBoxLayout>

WelcomeBox::WelcomeBox(qreal radius, qreal fillOpacity, qreal borderOpacity, QWidget *parent)
    : QWidget(parent)
    , m_radius(radius)
    , m_fillOpacity(fillOpacity)
    , m_borderOpacity(borderOpacity)
    , m_rows(new QVBoxLayout(this))
{
    // Rows touch each other and the box's edge, so padding is left to the rows.
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
}

void WelcomeBox::addRow(QWidget *row)
{
    m_rows->addWidget(row);
}

void WelcomeBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in, a border 1 wide covers whole pixels and is not cut at the widget's edge.
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(m_borderOpacity > 0 ? QPen(AppPalette::primaryFill(palette(), m_borderOpacity), 1) : Qt::NoPen);
    painter.setBrush(AppPalette::primaryFill(palette(), m_fillOpacity));
    painter.drawRoundedRect(shape, m_radius, m_radius);
}

InsetDivider::InsetDivider(int inset, QWidget *parent)
    : QWidget(parent)
    , m_inset(inset)
{
    setFixedHeight(1);
}

void InsetDivider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Moves only the left end; the line runs to the right edge.
    painter.fillRect(rect().adjusted(m_inset, 0, 0, 0), AppPalette::separator(palette()));
}
