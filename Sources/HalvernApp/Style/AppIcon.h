#pragma once

// The application's own icon: the tray mark in the brand's blue, drawn as filled areas
// only (the cut and the gaps taken out of the square), so a desktop's SVG renderer draws
// the installed scalable icon as Qt does. Windows show the icon the desktop's theme
// installs under the name "tallowin", else this drawing. UI thread.

#include <QIcon>
#include <QImage>
#include <QPainterPath>
#include <QString>

namespace AppIcon {

// The icon's name in the desktop's icon themes, as the desktop entry's Icon= names it.
inline const QString themeName = QStringLiteral("tallowin");

// The mark's body in the 18-point space: the rounded square without the V cut and without
// the bow tie and its knot, each with a 0.8-point margin.
QPainterPath body();
// The bow tie and its knot that sit inside the cut.
QPainterPath tie();

// The icon at side × side pixels.
QImage image(int side);
// The drawing at the usual icon sizes.
QIcon builtIn();
// The theme's "tallowin" icon when the desktop's themes have one, else builtIn().
QIcon windowIcon();

// Writes the drawing as a scalable SVG file; false when the file cannot be written.
bool writeSvg(const QString &path);

}
