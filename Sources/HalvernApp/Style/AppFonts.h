#pragma once

// Fonts by the interface's sizes. Sizes throughout the interface are given in logical
// pixels (a 13 for body text, 11 for captions), as the design states them; Qt sizes fonts in
// points of 1/72 inch at 96 logical pixels per inch, so a size of 13 is 9.75 points.

#include <QFont>

namespace AppFonts {

// The desktop's interface font at a size in logical pixels and a weight.
QFont system(qreal size, QFont::Weight weight = QFont::Normal);
// A font's size in logical pixels.
qreal sizeOf(const QFont &font);
// Sets the size of a font in logical pixels.
void setSize(QFont &font, qreal size);

}
