#pragma once

// The tray panel's separator: one pixel of the text colour at 8%, inset 10 at each side.

#include <QWidget>

class Hairline : public QWidget
{
    Q_OBJECT

public:
    explicit Hairline(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
