#include "SymbolPixmaps.h"

#include "Style/Symbols.h"

#include <QHash>

namespace SymbolPixmaps {

QPixmap pixmap(const QString &name, int size, const QColor &colour, qreal devicePixelRatio)
{
    static QHash<QString, QPixmap> drawn;
    const QString key = name + u'@' + QString::number(size) + u'#' + QString::number(colour.rgba(), 16) + u'x'
        + QString::number(devicePixelRatio);
    if (const auto found = drawn.constFind(key); found != drawn.constEnd())
        return *found;
    // Names times sizes, colours and scales are few; a bound all the same.
    if (drawn.size() >= 256)
        drawn.clear();
    return *drawn.insert(key, Symbols::pixmap(name, size, colour, devicePixelRatio));
}

}
