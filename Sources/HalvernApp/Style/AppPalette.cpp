/*
 * Supplies the two colour schemes as QPalettes and derives the views' softer colours from
 * whichever palette they are given. apply() installs the style and palette; the views then pass a
 * palette to functions such as secondaryText() or separator(), which mostly vary the alpha of its
 * window text colour. appearanceOf() recovers light or dark from the window colour alone, so no
 * appearance is stored here. contrast() and over() are plain calculations for judging the
 * resulting colours.
 */
#include "HalvernApp/Style/AppPalette.h"

#include "HalvernApp/Style/AppStyle.h"

#include <QApplication>

#include <cmath>

namespace AppPalette {

namespace {

// Values are 0xRRGGBB with no alpha bits; QColor::fromRgb() ignores alpha and makes them opaque.
struct Colours
{
    QRgb window, base, alternateBase, text, button, highlight, highlightedText, link, toolTip, mid, shadow;
};

// clang-format off
constexpr Colours lightColours{
    0xECECEC, 0xFFFFFF, 0xF4F5F5, 0x1F1F1F, 0xFBFBFB, 0x0A64D6, 0xFFFFFF, 0x0062CC, 0xFFFFE8, 0xC8C8C8, 0x8A8A8A};
constexpr Colours darkColours{
    0x1E1E1E, 0x262626, 0x2C2C2C, 0xE6E6E6, 0x3A3A3A, 0x1A6FE0, 0xFFFFFF, 0x419CFF, 0x3A3A3A, 0x4A4A4A, 0x000000};
// clang-format on

QColor withAlpha(QColor colour, qreal opacity)
{
    // Replaces the alpha the colour had rather than multiplying it.
    colour.setAlphaF(opacity);
    return colour;
}

}

QPalette palette(Appearance appearance)
{
    const Colours &colours = appearance == Appearance::dark ? darkColours : lightColours;
    const QColor text = QColor::fromRgb(colours.text);
    const QColor window = QColor::fromRgb(colours.window);

    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, QColor::fromRgb(colours.base));
    palette.setColor(QPalette::AlternateBase, QColor::fromRgb(colours.alternateBase));
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, QColor::fromRgb(colours.button));
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, Qt::white);
    palette.setColor(QPalette::Highlight, QColor::fromRgb(colours.highlight));
    palette.setColor(QPalette::HighlightedText, QColor::fromRgb(colours.highlightedText));
    palette.setColor(QPalette::Link, QColor::fromRgb(colours.link));
    palette.setColor(QPalette::LinkVisited, QColor::fromRgb(colours.link));
    palette.setColor(QPalette::ToolTipBase, QColor::fromRgb(colours.toolTip));
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, withAlpha(text, 0.4));
    palette.setColor(QPalette::Mid, QColor::fromRgb(colours.mid));
    // Dark and Midlight derive from mid: the light scheme's 200 per channel becomes about 154 and
    // 220.
    palette.setColor(QPalette::Dark, QColor::fromRgb(colours.mid).darker(130));
    palette.setColor(QPalette::Light, appearance == Appearance::dark ? QColor(0x505050) : QColor(Qt::white));
    palette.setColor(QPalette::Midlight, QColor::fromRgb(colours.mid).lighter(110));
    palette.setColor(QPalette::Shadow, QColor::fromRgb(colours.shadow));

    // setColor() without a group writes all groups, so the disabled colours must come after the
    // general ones or they would be overwritten.
    const QColor disabledText = withAlpha(text, 0.3);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, disabledText);
    palette.setColor(QPalette::Disabled, QPalette::Highlight, QColor::fromRgb(colours.mid));
    return palette;
}

void apply(Appearance appearance)
{
    // The application takes ownership of the style, so nothing here deletes it.
    QApplication::setStyle(new AppStyle);
    QApplication::setPalette(palette(appearance));
}

Appearance appearanceOf(const QPalette &palette)
{
    // The light window 0xECECEC has a lightness of about 0.93 and the dark one 0x1E1E1E about
    // 0.12, both far from the threshold.
    return palette.color(QPalette::Window).lightnessF() < 0.5 ? Appearance::dark : Appearance::light;
}

QColor secondaryText(const QPalette &palette)
{
    // 4.5:1 against the window in both appearances.
    return withAlpha(palette.color(QPalette::WindowText), 0.66);
}

QColor tertiaryText(const QPalette &palette)
{
    return withAlpha(palette.color(QPalette::WindowText), 0.3);
}

QColor primaryFill(const QPalette &palette, qreal opacity)
{
    return withAlpha(palette.color(QPalette::WindowText), opacity);
}

QColor separator(const QPalette &palette)
{
    return withAlpha(palette.color(QPalette::WindowText), 0.12);
}

QColor controlBorder(const QPalette &palette)
{
    // Opaque greys, so the edge looks the same on any background. The light one gives about 3.1:1
    // against the window and 3.7:1 against the white base; the dark one about 3.9:1 and 3.5:1.
    return appearanceOf(palette) == Appearance::dark ? QColor(0x7A7A7A) : QColor(0x858585);
}

QColor controlSeparator(const QPalette &palette)
{
    return withAlpha(palette.color(QPalette::WindowText), 0.25);
}

namespace {

// Relative luminance, from 0 for black to 1 for white: each sRGB channel is made linear before
// weighting, and the weights add up to 1.
qreal luminance(const QColor &colour)
{
    const auto channel = [](qreal value) {
        return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

}

qreal contrast(const QColor &first, const QColor &second)
{
    const qreal a = luminance(first);
    const qreal b = luminance(second);
    // The lighter colour goes on top, so the argument order does not matter. White and black give
    // 1.05 / 0.05 = 21, equal colours 1. Alpha is ignored, so a translucent colour must go through
    // over() first.
    return (qMax(a, b) + 0.05) / (qMin(a, b) + 0.05);
}

QColor over(const QColor &colour, const QColor &background)
{
    // Light-scheme text of 31 per channel at alpha 0.66 over a window of 236 gives 31 * 0.66 + 236
    // * 0.34, about 101.
    const qreal alpha = colour.alphaF();
    return QColor::fromRgbF(colour.redF() * alpha + background.redF() * (1 - alpha),
                            colour.greenF() * alpha + background.greenF() * (1 - alpha),
                            colour.blueF() * alpha + background.blueF() * (1 - alpha));
}

}
