#pragma once

// The icon of a file that has no picture of its own: the desktop icon theme's icon for its
// MIME type first, then the type's generic icon, then the freedesktop name for its sort of
// file (program, package, archive, text); with a theme that has none of them, our own
// drawing, which takes the palette's colours when it is painted, so it shows in light and
// dark alike. Main thread.

#include <QIcon>
#include <QPainter>
#include <QPalette>
#include <QString>
#include <QStringList>

namespace FileIcons {

// The theme names tried for a file, in order.
QStringList themeNames(const QString &path);
// The symbol drawn when the theme has none of them.
QString fallbackSymbol(const QString &path);
QIcon icon(const QString &path);
// Paints the file's icon centred in a square of the rect; our drawing takes the palette's
// secondary text colour.
void paint(QPainter &painter, const QRect &rect, const QString &path, const QPalette &palette);

}
