#pragma once

// The rounded, tinted square with a white symbol that marks a settings page in the sidebar
// (22 px) and in its page header (56 px). Main thread.

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QWidget>

class SettingsIcon : public QWidget
{
public:
    SettingsIcon(QString symbol, QColor tint, int size, QWidget *parent = nullptr);

    // The square: corners of radius 0.24 × size, filled with the tint's gradient, the symbol
    // in white at half the size.
    static QPixmap pixmap(const QString &symbol, const QColor &tint, int size, qreal devicePixelRatio = 1.0);

    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    QColor m_tint;
    int m_size;
};
