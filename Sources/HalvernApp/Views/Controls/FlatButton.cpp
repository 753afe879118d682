/*
 * Colours a flat button's title from its tone, at construction and again on each palette change
 * that the button did not cause itself.
 */
#include "HalvernApp/Views/Controls/FlatButton.h"

#include "HalvernApp/Style/AppPalette.h"
#include "HalvernApp/Views/Settings/PaletteTone.h"
#include "HalvernApp/Views/Controls/StandardColors.h"

#include <QApplication>
#include <QEvent>

FlatButton::FlatButton(const QString &text, Tone tone, QWidget *parent)
    : QPushButton(text, parent)
    , m_tone(tone)
{
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    applyTone();
}

QColor FlatButton::titleColour() const
{
    return palette().color(QPalette::Active, QPalette::ButtonText);
}

void FlatButton::changeEvent(QEvent *event)
{
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && !m_applying)
        applyTone();
}

void FlatButton::applyTone()
{
    // Colouring the button can raise PaletteChange on it; the flag stops changeEvent() from
    // calling back into this method.
    m_applying = true;
    // Read from the application, since the button's own palette already carries the tone applied
    // before.
    const QPalette application = QApplication::palette();
    QColor colour;
    switch (m_tone) {
    case Tone::accent: colour = application.color(QPalette::Active, QPalette::Link); break;
    case Tone::secondary: colour = AppPalette::secondaryText(application); break;
    case Tone::destructive: colour = standardColor(StandardColor::red); break;
    }
    setToneColour(this, QPalette::ButtonText, colour, 0.4);
    m_applying = false;
}
