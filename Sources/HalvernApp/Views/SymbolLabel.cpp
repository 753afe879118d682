/*
 * Shows a symbol as a tinted pixmap; construction, a new symbol and palette changes all go through
 * draw, which skips work when nothing it depends on has changed.
 */
#include "HalvernApp/Views/SymbolLabel.h"

#include "HalvernApp/Style/Symbols.h"

#include <QEvent>

// The tint must be callable, since draw calls it right away.
SymbolLabel::SymbolLabel(const QString &symbol, int size, Tint tint, QWidget *parent)
    : QLabel(parent)
    , m_symbol(symbol)
    , m_size(size)
    , m_tint(std::move(tint))
{
    draw();
}

void SymbolLabel::setSymbol(const QString &symbol)
{
    m_symbol = symbol;
    draw();
}

void SymbolLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        draw();
}

void SymbolLabel::draw()
{
    const QColor tint = m_tint(palette());
    const qreal ratio = devicePixelRatioF();
    // m_drawnRatio starts at 0, which no real ratio equals, so the first draw always gets past
    // this check.
    if (m_symbol == m_drawnSymbol && tint == m_drawnTint && ratio == m_drawnRatio)
        return;
    m_drawnSymbol = m_symbol;
    m_drawnTint = tint;
    m_drawnRatio = ratio;
    setPixmap(m_symbol.isEmpty() ? QPixmap() : Symbols::pixmap(m_symbol, m_size, tint, ratio));
}
