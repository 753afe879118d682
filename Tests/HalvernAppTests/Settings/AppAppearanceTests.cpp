/*
 * Checks how the stored theme and the desktop's own scheme combine into a light or dark palette.
 * The first test hands a theme, a scheme callback and a desktop palette straight to resolve and
 * compares the answer. The second goes the whole way: it installs the callback, saves the theme
 * through a store, calls apply and reads the result back from the QApplication palette.
 */
#include "HalvernApp/Settings/AppAppearance.h"

#include "HalvernCore/Models/SettingsStore.h"

#include "QtPrinters.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace {

using Appearance = AppPalette::Appearance;

std::optional<Appearance> noPreference()
{
    return std::nullopt;
}

struct ResolveCase
{
    const char *theme;
    // No value means the desktop states no preference; resolve then goes by the lightness of the
    // desktop palette.
    std::optional<Appearance> desktop;
    Appearance desktopPalette;
    Appearance expected;
};

TEST(AppAppearance, namesLightAndDarkExactlyAndFollowsTheDesktopOtherwise)
{
    // Where a system or sepia row has a scheme, its palette says the opposite, so system with a
    // dark scheme and a light palette giving dark shows that the scheme wins. Names match by case:
    // "Dark" is unknown and follows the light desktop.
    const ResolveCase cases[] = {
        {"dark", Appearance::light, Appearance::light, Appearance::dark},
        {"light", Appearance::dark, Appearance::dark, Appearance::light},
        {"system", Appearance::dark, Appearance::light, Appearance::dark},
        {"system", Appearance::light, Appearance::dark, Appearance::light},
        {"system", std::nullopt, Appearance::dark, Appearance::dark},
        {"system", std::nullopt, Appearance::light, Appearance::light},
        {"sepia", Appearance::dark, Appearance::light, Appearance::dark},
        {"sepia", std::nullopt, Appearance::dark, Appearance::dark},
        {"Dark", Appearance::light, Appearance::light, Appearance::light},
        {"", std::nullopt, Appearance::light, Appearance::light},
    };
    for (const ResolveCase &testCase : cases) {
        const std::optional<Appearance> desktop = testCase.desktop;
        const auto scheme = [desktop] { return desktop; };
        EXPECT_EQ(AppAppearance::resolve(QString::fromUtf8(testCase.theme), scheme,
                                         AppPalette::palette(testCase.desktopPalette)),
                  testCase.expected)
            << testCase.theme;
    }
}

TEST(AppAppearance, setsThePaletteTheSettingsAskFor)
{
    const struct
    {
        const char *theme;
        std::optional<Appearance> desktop;
        Appearance expected;
    } cases[] = {
        {"dark", std::nullopt, Appearance::dark},
        {"light", std::nullopt, Appearance::light},
        {"system", Appearance::dark, Appearance::dark},
        {"system", Appearance::light, Appearance::light},
        {"sepia", Appearance::dark, Appearance::dark},
        {"sepia", Appearance::light, Appearance::light},
    };
    SettingsStore store;
    for (const auto &testCase : cases) {
        const std::optional<Appearance> desktop = testCase.desktop;
        // The callback holds its own copy of the value, as it stays installed after the loop
        // variable is gone. Scheme and theme must both be set before apply, which takes no
        // arguments.
        AppAppearance::setDesktopScheme([desktop] { return desktop; });
        store.update([&](AppSettings &settings) { settings.theme = QString::fromUtf8(testCase.theme); });

        AppAppearance::apply();

        EXPECT_EQ(AppPalette::appearanceOf(QApplication::palette()), testCase.expected) << testCase.theme;
    }
    // Both values are shared state, so later tests would otherwise inherit the last row's sepia
    // theme and light scheme.
    AppAppearance::setDesktopScheme(noPreference);
    store.update([](AppSettings &settings) { settings.theme = QStringLiteral("system"); });
}

}
