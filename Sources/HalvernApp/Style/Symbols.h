#pragma once

// The symbols the interface draws beside places, labels, menu rows and explanation lines.
// Each symbol name maps to an icon of the desktop's freedesktop icon theme, with a drawing
// of our own for themes that lack it. Symbols are monochrome and take the colour of the
// text around them (the palette's text colour for the icon's mode). Main thread only:
// icons and pixmaps belong to the UI thread.

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

namespace Symbols {

// The icon of a symbol name; an unknown name gives the generic document symbol and a
// debug line. Never null.
QIcon icon(const QString &name);
// The symbol drawn in one colour, size × size device-independent pixels.
QPixmap pixmap(const QString &name, int size, const QColor &colour, qreal devicePixelRatio = 1.0);

// Every symbol name the interface uses, in a stable order.
QStringList names();
// The icon-theme name a symbol name maps to; empty for an unknown name and for a symbol no
// theme name means (it is always our drawing).
QString themeName(const QString &name);
// True when the icon comes from the desktop's theme rather than our own drawing.
bool fromTheme(const QString &name);

}
