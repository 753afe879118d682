/*
 * A text label whose colour follows a chosen tone: the constructor, setTone and palette changes
 * all lead to applyTone, which works the colour out afresh.
 */
#include "ToneLabel.h"

#include "Style/AppPalette.h"
#include "Views/Settings/PaletteTone.h"
#include "Views/Settings/StandardColors.h"

#include <QApplication>
#include <QEvent>

ToneLabel::ToneLabel(const QString &text, Tone tone, Size size, QWidget *parent)
    : QLabel(text, parent)
    , m_tone(tone)
{
    QFont sized = font();
    // The Size enumerators' values are the pixel sizes themselves.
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
    if (event->type() == QEvent::PaletteChange && !m_applying)
        applyTone();
}

void ToneLabel::applyTone()
{
    // Setting the colour can raise a PaletteChange on this label; the flag makes changeEvent
    // ignore it instead of calling back in here.
    m_applying = true;
    // Read from the application, because the label's own palette may already carry an earlier
    // tone.
    const QPalette application = QApplication::palette();
    QColor colour = application.color(QPalette::WindowText);
    switch (m_tone) {
    case Tone::primary: break;
    case Tone::secondary: colour = AppPalette::secondaryText(application); break;
    case Tone::warning: colour = standardColor(StandardColor::orange); break;
    case Tone::destructive: colour = standardColor(StandardColor::red); break;
    }
    setToneColour(this, QPalette::WindowText, colour, 0.45);
    m_applying = false;
}
