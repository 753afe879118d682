/*
 * Draws the tile in a static method, so the same drawing serves the widget's paint event and
 * callers that need only a picture, such as the sidebar's icons.
 */
#include "HalvernApp/Views/Settings/SettingsIcon.h"

#include "HalvernApp/Style/Symbols.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

SettingsIcon::SettingsIcon(QString symbol, QColor tint, int size, QWidget *parent)
    : QWidget(parent)
    , m_symbol(std::move(symbol))
    , m_tint(std::move(tint))
    , m_size(size)
{
    setFixedSize(size, size);
}

QPixmap SettingsIcon::pixmap(const QString &symbol, const QColor &tint, int size, qreal devicePixelRatio)
{
    // Sized in device pixels but drawn in logical ones: 22 px at a ratio of 2 makes a pixmap 44
    // pixels wide, on which the painter still runs from 0 to 22.
    QPixmap square(QSize(size, size) * devicePixelRatio);
    square.setDevicePixelRatio(devicePixelRatio);
    square.fill(Qt::transparent);
    QPainter painter(&square);
    painter.setRenderHint(QPainter::Antialiasing);

    QLinearGradient gradient(0, 0, 0, size);
    gradient.setColorAt(0, tint.lighter(118));
    gradient.setColorAt(1, tint);
    QPainterPath shape;
    const qreal radius = 0.24 * size;
    shape.addRoundedRect(QRectF(0, 0, size, size), radius, radius);
    painter.fillPath(shape, gradient);

    // A small tile gives its symbol more of its face, so the glyph still reads.
    const int symbolSize = qRound((size <= 32 ? 0.68 : 0.5) * size);
    // A 22 px tile gets a 15 px symbol at offset 3 (7 / 2 rounds down); a 56 px tile gets 28 px at
    // offset 14.
    const int offset = (size - symbolSize) / 2;
    painter.drawPixmap(offset, offset, Symbols::pixmap(symbol, symbolSize, Qt::white, devicePixelRatio));
    return square;
}

void SettingsIcon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, pixmap(m_symbol, m_tint, m_size, devicePixelRatioF()));
}
