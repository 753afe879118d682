#pragma once

// A label in one of the settings pages' text tones and sizes. The tone follows the
// application's palette, so a page shown while the appearance changes keeps its contrast.
// Main thread.

#include <QLabel>

class ToneLabel : public QLabel
{
public:
    enum class Tone { primary, secondary, warning, destructive };
    enum class Size {
        body = 13,
        callout = 12,
        caption = 11,
    };

    explicit ToneLabel(const QString &text, Tone tone = Tone::primary, Size size = Size::body,
                       QWidget *parent = nullptr);

    Tone tone() const { return m_tone; }
    void setTone(Tone tone);

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyTone();

    Tone m_tone;
    bool m_applying = false;
};
