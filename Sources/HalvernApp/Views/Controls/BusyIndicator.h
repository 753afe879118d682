#pragma once

// A small spinning arc for work under way. It turns only while shown. Main thread.

#include <QBasicTimer>
#include <QWidget>

class BusyIndicator : public QWidget
{
public:
    explicit BusyIndicator(int size = 16, QWidget *parent = nullptr);

    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int m_size;
    int m_angle = 0;
    QBasicTimer m_timer;
};
