#pragma once

// A borderless button whose title is drawn in one tone: the accent colour for an action,
// the secondary text colour for a quiet one, red for a destructive one. The tone follows
// the application's palette. Main thread.

#include <QPushButton>

class FlatButton : public QPushButton
{
public:
    enum class Tone { accent, secondary, destructive };

    explicit FlatButton(const QString &text, Tone tone = Tone::accent, QWidget *parent = nullptr);

    Tone tone() const { return m_tone; }
    // The colour the title is drawn in now.
    QColor titleColour() const;

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyTone();

    Tone m_tone;
    bool m_applying = false;
};
