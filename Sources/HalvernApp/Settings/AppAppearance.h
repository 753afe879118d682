#pragma once

// Turns the appearance setting into the application's palette: "light" and "dark" pick
// theirs, anything else follows the desktop's own preference, also when the desktop
// switches while the app runs. The shell applies it at launch and the General page after
// each change of the theme. Main thread only.

#include "HalvernApp/Style/AppPalette.h"

#include <QPalette>
#include <QString>

#include <functional>
#include <optional>

class DesktopSettings;

namespace AppAppearance {

// The desktop's preference between dark and light; none when it states none.
using DesktopScheme = std::function<std::optional<AppPalette::Appearance>()>;

// Reads AppSettings::shared() and sets the palette it asks for. The Dock-icon setting has
// nothing to change here: the app always lives in the tray.
void apply();
// From now on applies again whenever the desktop's preference changes; once, at launch.
void followDesktop(DesktopSettings &desktop);

// The appearance for a theme: exactly "light" or "dark" as named; otherwise the desktop's
// scheme, else the lightness of the palette the desktop gave the application.
AppPalette::Appearance resolve(const QString &theme, const DesktopScheme &scheme, const QPalette &desktopPalette);
// The desktop's own appearance, whatever the app's theme: what its panels and tray show.
AppPalette::Appearance desktopAppearance();

// Where apply() reads the desktop's scheme; DesktopSettings::shared() unless tests hand in
// another.
void setDesktopScheme(DesktopScheme scheme);

}
