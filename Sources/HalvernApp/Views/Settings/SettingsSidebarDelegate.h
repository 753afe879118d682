#pragma once

// Draws the settings sidebar's rows: a page row as its icon and title on a rounded
// selection, a section header as small bold secondary text. Main thread.

#include <QStyledItemDelegate>

class SettingsSidebarDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
