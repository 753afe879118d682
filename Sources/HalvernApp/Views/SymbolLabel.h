#pragma once

// A symbol shown on its own (beside a line, over an empty state), drawn in a colour taken
// from the palette: drawn again at each palette change, so an appearance switch while the
// window is shown never leaves it in the old palette's colour. UI thread.

#include <QColor>
#include <QLabel>
#include <QPalette>

#include <functional>

class SymbolLabel : public QLabel
{
    Q_OBJECT

public:
    // The colour the symbol takes from the widget's palette.
    using Tint = std::function<QColor(const QPalette &)>;

    SymbolLabel(const QString &symbol, int size, Tint tint, QWidget *parent = nullptr);

    QString symbol() const { return m_symbol; }
    void setSymbol(const QString &symbol);

protected:
    void changeEvent(QEvent *event) override;

private:
    void draw();

    QString m_symbol;
    int m_size;
    Tint m_tint;
    // What the picture was drawn for: drawing a symbol renders its vector drawing.
    QColor m_drawnTint;
    qreal m_drawnRatio = 0;
    QString m_drawnSymbol;
};
