#pragma once

// Symbols as the views paint them, drawn once per name, size, colour and scale. Rows, the
// sidebar and the cards ask for the same few symbols on every paint, and each drawing is a
// render of a vector drawing on the UI thread that takes the heap's lock hundreds of times:
// while files arrive, other threads hold that lock too. UI thread only.

#include <QColor>
#include <QPixmap>
#include <QString>

namespace SymbolPixmaps {

QPixmap pixmap(const QString &name, int size, const QColor &colour, qreal devicePixelRatio);

}
