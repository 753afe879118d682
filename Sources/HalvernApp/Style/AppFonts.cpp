/*
 * Converts font sizes between logical pixels and points, so that sizeOf() undoes setSize(): 16
 * pixels are stored as 12 points and read back as 16.
 */
#include "HalvernApp/Style/AppFonts.h"

#include <QFontDatabase>

namespace AppFonts {

namespace {

constexpr qreal pointsPerPixel = 72.0 / 96.0;

}

QFont system(qreal size, QFont::Weight weight)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    setSize(font, size);
    font.setWeight(weight);
    return font;
}

qreal sizeOf(const QFont &font)
{
    // Needs a font sized in points; one set by setPixelSize() reports -1 here.
    return font.pointSizeF() / pointsPerPixel;
}

void setSize(QFont &font, qreal size)
{
    font.setPointSizeF(size * pointsPerPixel);
}

}
