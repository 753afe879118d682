/*
 * Paints a sidebar row by hand, without the style's own item drawing. An item that cannot be
 * selected is taken for a section header and drawn as text alone; other items get a background
 * while selected or hovered, then their icon and title.
 */
#include "HalvernApp/Views/Settings/SettingsSidebarDelegate.h"

#include "HalvernApp/Style/AppPalette.h"

#include <QPainter>
#include <QPainterPath>

void SettingsSidebarDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                    const QModelIndex &index) const
{
    // The view uses the same painter for its other rows, so the pen, font and hint set here are
    // restored on both ways out.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QPalette &colours = option.palette;
    const QRect row = option.rect.adjusted(8, 1, -8, -1);
    const bool isHeader = !(index.flags() & Qt::ItemIsSelectable);
    const bool selected = option.state & QStyle::State_Selected;

    if (isHeader) {
        QFont font = option.font;
        font.setPixelSize(11);
        font.setBold(true);
        painter->setFont(font);
        painter->setPen(AppPalette::secondaryText(colours));
        painter->drawText(row.adjusted(4, 0, 0, -3), Qt::AlignLeft | Qt::AlignBottom, index.data().toString());
        painter->restore();
        return;
    }

    // The same quiet pill as the documents window's sidebar.
    if (selected) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(row), 6, 6);
        painter->fillPath(shape, AppPalette::primaryFill(colours, 0.12));
    } else if (option.state & QStyle::State_MouseOver) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(row), 6, 6);
        painter->fillPath(shape, AppPalette::primaryFill(colours, 0.06));
    }
    const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
    // The 22 px icon spans 5 to 27 from the row's left edge, which leaves 9 px before the text at
    // 36.
    const QRect iconRect(row.left() + 5, row.center().y() - 11, 22, 22);
    icon.paint(painter, iconRect);

    QFont font = option.font;
    font.setPixelSize(13);
    painter->setFont(font);
    painter->setPen(colours.color(QPalette::WindowText));
    painter->drawText(row.adjusted(36, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter, index.data().toString());
    painter->restore();
}
