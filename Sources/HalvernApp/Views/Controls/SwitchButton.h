#pragma once

// An on/off switch, the settings pages' toggle: a rounded track in the accent colour when
// on, with a round knob. Checkable; clicked(bool) is the person's flip. Main thread.

#include <QAbstractButton>

class SwitchButton : public QAbstractButton
{
public:
    explicit SwitchButton(QWidget *parent = nullptr);

    QSize sizeHint() const override { return {34, 20}; }

protected:
    void paintEvent(QPaintEvent *event) override;
};
