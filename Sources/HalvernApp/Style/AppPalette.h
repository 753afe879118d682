#pragma once

// The application's two appearances, light and dark, on the Fusion style, and the
// semantic colours the views draw with (secondary and tertiary text, faint fills,
// separators). The appearance setting picks one; main thread only.

#include <QColor>
#include <QPalette>

namespace AppPalette {

enum class Appearance { light, dark };

QPalette palette(Appearance appearance);
// Sets the Fusion style and the appearance's palette on the application.
void apply(Appearance appearance);
// The appearance of a palette, judged by its window colour.
Appearance appearanceOf(const QPalette &palette);

// Text colours below the primary one: details, then hints and placeholders.
QColor secondaryText(const QPalette &palette);
QColor tertiaryText(const QPalette &palette);
// The primary text colour at an opacity, for faint fills behind symbols and cards.
QColor primaryFill(const QPalette &palette, qreal opacity);
QColor separator(const QPalette &palette);
// The edge of a control (fields, buttons, menus): at least 3:1 against the window and the
// base colour in both appearances.
QColor controlBorder(const QPalette &palette);
// A separator inside a control such as a menu, quieter than its edge but still seen.
QColor controlSeparator(const QPalette &palette);

// The WCAG 2.1 contrast ratio of two opaque colours, from 1 to 21.
qreal contrast(const QColor &first, const QColor &second);
// A colour laid over an opaque background at its alpha.
QColor over(const QColor &colour, const QColor &background);

}
