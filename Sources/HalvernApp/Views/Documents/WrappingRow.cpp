/*
 * Places controls in lines by one walk over the items, arrange, which setGeometry uses to move
 * them and heightForWidth and lines use only to measure. Sharing the walk keeps the measured
 * height equal to the one really used.
 */
#include "HalvernApp/Views/Documents/WrappingRow.h"

#include <QWidget>

WrappingRow::WrappingRow(int spacing, QWidget *parent)
    : QLayout(parent)
    , m_gap(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

WrappingRow::~WrappingRow()
{
    // The layout owns its items; takeAt gives null once the list is empty, which ends the loop.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void WrappingRow::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

int WrappingRow::count() const
{
    return int(m_items.size());
}

QLayoutItem *WrappingRow::itemAt(int index) const
{
    return m_items.value(index);
}

QLayoutItem *WrappingRow::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

int WrappingRow::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), false);
}

QSize WrappingRow::minimumSize() const
{
    QSize size;
    // As wide as the widest single item, because the others can wrap below it.
    for (const QLayoutItem *item : m_items)
        size = size.expandedTo(item->minimumSize());
    return size;
}

// The preferred size is everything on one line; empty items, such as those of hidden widgets, take
// neither width nor gap.
QSize WrappingRow::sizeHint() const
{
    int width = 0;
    int height = 0;
    for (const QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        width += (width > 0 ? m_gap : 0) + item->sizeHint().width();
        height = qMax(height, item->sizeHint().height());
    }
    return {width, height};
}

void WrappingRow::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int WrappingRow::lines(int width) const
{
    int count = 0;
    arrange(QRect(0, 0, width, 0), false, &count);
    return count;
}

int WrappingRow::arrange(const QRect &rect, bool apply, int *lineCount) const
{
    int x = rect.left();
    int y = rect.top();
    int lineHeight = 0;
    int count = 0;
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize size = item->sizeHint();
        // Wraps only when the line already holds something, so a control wider than the rect gets
        // a line to itself. With a width of 100, a gap of 10 and two controls of 45, the second
        // ends exactly at 100 and still fits; the + 1 is there because right() is the last pixel
        // inside.
        if (lineHeight > 0 && x + size.width() > rect.right() + 1) {
            x = rect.left();
            y += lineHeight + m_gap;
            lineHeight = 0;
        }
        if (lineHeight == 0)
            ++count;
        if (apply)
            item->setGeometry(QRect(QPoint(x, y), size));
        x += size.width() + m_gap;
        lineHeight = qMax(lineHeight, size.height());
    }
    if (lineCount)
        *lineCount = count;
    return y + lineHeight - rect.top();
}
