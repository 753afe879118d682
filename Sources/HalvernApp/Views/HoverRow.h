#pragma once

// A clickable row of the tray panel: its whole rectangle is the click target, and while
// the pointer is over it a rounded background of the text colour at 8% shows. Subclasses
// draw their content over it. UI thread.

#include <QAbstractButton>

class HoverRow : public QAbstractButton
{
    Q_OBJECT

public:
    explicit HoverRow(QWidget *parent = nullptr);

    bool isHovering() const { return m_hovering; }
    void setHovering(bool hovering);

protected:
    // Draws the hover background; subclasses call it first.
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    bool hitButton(const QPoint &position) const override { return rect().contains(position); }

private:
    bool m_hovering = false;
};
