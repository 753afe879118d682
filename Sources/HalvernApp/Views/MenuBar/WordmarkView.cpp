/*
 * Asks Brand for the wordmark at the stored size twice, once to measure it for the layout and once
 * to draw it, so both agree on its extent.
 */
#include "HalvernApp/Views/MenuBar/WordmarkView.h"

#include "HalvernApp/Style/Brand.h"

#include <QPainter>

#include <cmath>

WordmarkView::WordmarkView(qreal size, QWidget *parent)
    : QWidget(parent)
    , m_size(size)
{
    setAccessibleName(QStringLiteral("Tallowin"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize WordmarkView::sizeHint() const
{
    const QSizeF size = Brand::wordmark(m_size).size();
    // Rounded up, since cutting a width of 80.3 to 80 could clip the right edge.
    return QSize(int(std::ceil(size.width())), int(std::ceil(size.height())));
}

void WordmarkView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const Brand::Wordmark mark = Brand::wordmark(m_size);
    mark.draw(painter, QPointF(0, mark.ascent()), palette().color(QPalette::WindowText));
}
