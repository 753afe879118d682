#pragma once

// The product's wordmark drawn at one size in the text colour.

#include <QWidget>

class WordmarkView : public QWidget
{
public:
    explicit WordmarkView(qreal size, QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_size;
};
