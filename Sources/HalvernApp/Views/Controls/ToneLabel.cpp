/*
 * Keeps a label's text colour in step with its tone and the application's palette. The
 * constructor, setTone() and changeEvent() all go through applyTone(), which works the colour out
 * afresh each time.
 */
#include "HalvernApp/Views/Controls/ToneLabel.h"

#include "HalvernApp/Style/AppPalette.h"
#include "HalvernApp/Views/Settings/PaletteTone.h"
#include "HalvernApp/Views/Controls/StandardColors.h"

#include <QApplication>
#include <QEvent>

ToneLabel::ToneLabel(const QString &text, Tone tone, Size size, QWidget *parent)
    : QLabel(text, parent)
    , m_tone(tone)
{
    QFont sized = font();
    // The enumerators are the pixel sizes themselves: Size::caption gives 11.
    sized.setPixelSize(static_cast<int>(size));
    setFont(sized);
    applyTone();
}

void ToneLabel::setTone(Tone tone)
{
    m_tone = tone;
    applyTone();
}

void ToneLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    // The flag is set while applyTone() runs, so a palette change it causes does not start it
    // again.
    if (event->type() == QEvent::PaletteChange && !m_applying)
        applyTone();
}

void ToneLabel::applyTone()
{
    m_applying = true;
    const QPalette application = QApplication::palette();
    // The primary tone keeps this colour; the other tones replace it.
    QColor colour = application.color(QPalette::WindowText);
    const bool dark = AppPalette::appearanceOf(application) == AppPalette::Appearance::dark;
    switch (m_tone) {
    case Tone::primary: break;
    case Tone::secondary: colour = AppPalette::secondaryText(application); break;
    // The warning and destructive tones as text: darker in light, lighter in dark, so they
    // read at 4.5:1 on the window and on a grouped box.
    case Tone::warning: colour = dark ? QColor(0xFF9F0A) : QColor(0xA84B00); break;
    case Tone::destructive: colour = dark ? QColor(0xFF6961) : QColor(0xD70015); break;
    }
    setToneColour(this, QPalette::WindowText, colour, 0.45);
    m_applying = false;
}
