/*
 * Chooses the light or dark palette: a fixed theme wins, then the desktop's colour scheme, then
 * the palette the application had before its own was set. apply makes this choice and installs the
 * result, and followDesktop repeats it whenever the desktop's scheme changes.
 */
#include "HalvernApp/Settings/AppAppearance.h"

#include "HalvernCore/Models/AppSettings.h"
#include "HalvernApp/Platform/DesktopSettings.h"

#include <QGuiApplication>

namespace AppAppearance {

namespace {

DesktopScheme &desktopScheme()
{
    // A function to call, not a stored answer, so each resolve asks for the scheme anew.
    static DesktopScheme scheme = [] { return DesktopSettings::shared().colorScheme(); };
    return scheme;
}

// The palette the desktop gave the application, kept before the first palette of ours
// replaces it.
const QPalette &desktopPalette()
{
    static const QPalette palette = QGuiApplication::palette();
    return palette;
}

}

void apply()
{
    desktopPalette();
    const AppSettings settings = AppSettings::shared();
    const AppPalette::Appearance appearance = resolve(settings.theme, desktopScheme(), desktopPalette());
    // Setting the same palette again would still repaint every window.
    if (AppPalette::appearanceOf(QGuiApplication::palette()) == appearance
        && QGuiApplication::palette() == AppPalette::palette(appearance))
        return;
    AppPalette::apply(appearance);
}

void followDesktop(DesktopSettings &desktop)
{
    QObject::connect(&desktop, &DesktopSettings::colorSchemeChanged, &desktop, [] { apply(); });
}

AppPalette::Appearance resolve(const QString &theme, const DesktopScheme &scheme, const QPalette &palette)
{
    if (theme == u"light")
        return AppPalette::Appearance::light;
    if (theme == u"dark")
        return AppPalette::Appearance::dark;
    // An empty function and an empty answer both fall through to the palette.
    if (scheme) {
        if (const std::optional<AppPalette::Appearance> preferred = scheme())
            return *preferred;
    }
    return AppPalette::appearanceOf(palette);
}

// Leaves the theme setting out, and falls back to the kept palette because the current one may
// already be ours.
AppPalette::Appearance desktopAppearance()
{
    if (const DesktopScheme &scheme = desktopScheme()) {
        if (const std::optional<AppPalette::Appearance> preferred = scheme())
            return *preferred;
    }
    return AppPalette::appearanceOf(desktopPalette());
}

void setDesktopScheme(DesktopScheme scheme)
{
    // Nothing is repainted here; the new source counts from the next apply.
    desktopScheme() = std::move(scheme);
}

}
