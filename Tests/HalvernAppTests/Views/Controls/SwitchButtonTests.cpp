/*
 * Draws a SwitchButton off screen in its checked and enabled states and judges the pictures by
 * measure rather than against stored images. drawn() makes a picture, strongestSaturation() tells
 * whether an accent colour is in it, and spread() tells whether its parts stand apart. The test
 * runs both palettes through these, and the palette has to be applied before anything is drawn.
 */
#include "HalvernApp/Views/Controls/SwitchButton.h"

#include "HalvernApp/Style/AppPalette.h"

#include "QtPrinters.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace {

// One fixed pixel format lets two pictures be compared directly with EXPECT_NE.
QImage drawn(bool checked, bool enabled)
{
    SwitchButton button;
    button.setChecked(checked);
    button.setEnabled(enabled);
    return button.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// The most saturated colour the picture holds, over the window.
qreal strongestSaturation(const QImage &image)
{
    // Transparent pixels are laid over the window colour first, so the measure is of what a person
    // would see. HSV saturation runs from 0 for any grey to 1 for a pure hue.
    const QColor window = QApplication::palette().color(QPalette::Window);
    qreal strongest = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            strongest = std::max<qreal>(strongest, AppPalette::over(image.pixelColor(x, y), window).hsvSaturationF());
    return strongest;
}

// The strongest contrast between two pixels of the picture, over the window.
qreal spread(const QImage &image)
{
    const QColor window = QApplication::palette().color(QPalette::Window);
    // The two bounds start at the wrong ends of the 0 to 1 range, so ordinary pixels replace them
    // at once. A picture without pixels leaves both colours at the window's.
    qreal lightest = 0;
    qreal darkest = 1;
    QColor light = window;
    QColor dark = window;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor colour = AppPalette::over(image.pixelColor(x, y), window);
            if (colour.lightnessF() > lightest) {
                lightest = colour.lightnessF();
                light = colour;
            }
            if (colour.lightnessF() < darkest) {
                darkest = colour.lightnessF();
                dark = colour;
            }
        }
    return AppPalette::contrast(light, dark);
}

TEST(SwitchButton, aDisabledSwitchLooksDisabledYetShowsItsStateInBothPalettes)
{
    for (const AppPalette::Appearance appearance : {AppPalette::Appearance::light, AppPalette::Appearance::dark}) {
        SCOPED_TRACE(appearance == AppPalette::Appearance::dark ? "dark" : "light");
        AppPalette::apply(appearance);

        EXPECT_GT(strongestSaturation(drawn(true, true)), 0.5) << "an enabled on switch shows the accent";
        EXPECT_LT(strongestSaturation(drawn(true, false)), 0.15) << "a disabled one does not";
        for (const bool checked : {true, false}) {
            EXPECT_NE(drawn(checked, false), drawn(checked, true)) << (checked ? "on" : "off");
            EXPECT_GE(spread(drawn(checked, false)), 1.4) << (checked ? "on" : "off") << ": its knob still shows";
        }
        EXPECT_NE(drawn(true, false), drawn(false, false)) << "on and off still differ";
    }
    // The loop ends on the dark palette; tests that run later in this process get the light one
    // back.
    AppPalette::apply(AppPalette::Appearance::light);
}

}
