#pragma once

// A layout of controls side by side at their preferred sizes, left to right, that starts a
// new line only when the next control would not fit the width it is given. UI thread.

#include <QLayout>
#include <QList>

class WrappingRow : public QLayout
{
public:
    explicit WrappingRow(int spacing, QWidget *parent = nullptr);
    ~WrappingRow() override;

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect &rect) override;

    // The number of lines the controls take at a width.
    int lines(int width) const;

private:
    // Lays the items out in the rect (only measures when apply is false); the height used.
    int arrange(const QRect &rect, bool apply, int *lineCount = nullptr) const;

    QList<QLayoutItem *> m_items;
    int m_gap;
};
