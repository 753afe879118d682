#pragma once

// The two buttons of a welcome step's button row: the prominent one, filled with the
// accent colour, and the plain one, text only in the secondary colour. UI thread.

#include <QAbstractButton>

class StepButton : public QAbstractButton
{
public:
    enum class Look { prominent, plain };

    StepButton(const QString &title, Look look, QWidget *parent = nullptr);

    Look look() const { return m_look; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    Look m_look;
    bool m_hovered = false;
};
