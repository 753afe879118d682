#pragma once

// Turns the appearance setting into the application's palette: "light" and "dark" pick
// theirs, anything else follows the desktop's own preference. The shell applies it once at
// launch and the General page after each change of the theme. Main thread only.

#include "Style/AppPalette.h"

#include <QPalette>
#include <QString>

#include <functional>
#include <optional>

namespace AppAppearance {

// The desktop's preference between dark and light; none when it states none.
using DesktopScheme = std::function<std::optional<AppPalette::Appearance>()>;

// Reads AppSettings::shared() and sets the palette it asks for. The Dock-icon setting has
// nothing to change here: the app always lives in the tray.
void apply();

// The appearance for a theme: exactly "light" or "dark" as named; otherwise the desktop's
// scheme, else the lightness of the palette the desktop gave the application.
AppPalette::Appearance resolve(const QString &theme, const DesktopScheme &scheme, const QPalette &desktopPalette);

// The freedesktop settings portal's "org.freedesktop.appearance" "color-scheme" (1 prefers
// dark, 2 light); none without a portal, an answer within a quarter second or a preference.
std::optional<AppPalette::Appearance> portalScheme();

// Where apply() reads the desktop's scheme; the portal unless tests hand in another.
void setDesktopScheme(DesktopScheme scheme);

}
