#pragma once

// The rounded boxes of the welcome steps, holding their rows one below another: a faint
// fill of the text colour and, where wanted, a faint border. UI thread.

#include <QWidget>

class QVBoxLayout;

class WelcomeBox : public QWidget
{
public:
    WelcomeBox(qreal radius, qreal fillOpacity, qreal borderOpacity = 0, QWidget *parent = nullptr);

    void addRow(QWidget *row);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_radius;
    qreal m_fillOpacity;
    qreal m_borderOpacity;
    QVBoxLayout *m_rows;
};

// A hairline between two rows, starting past the rows' icon or preview.
class InsetDivider : public QWidget
{
public:
    explicit InsetDivider(int inset, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_inset;
};
