#pragma once

// A small filled button in the accent colour, for the one action a card leads with.

#include <QAbstractButton>

class ProminentButton : public QAbstractButton
{
public:
    explicit ProminentButton(const QString &text, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
};
