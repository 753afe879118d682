#pragma once

// A one-line label that elides its text to the width it is given: in the middle by
// default, so both ends of a path stay readable, or at its start. Main thread.

#include "HalvernApp/Views/Controls/ToneLabel.h"

class ElidedLabel : public ToneLabel
{
public:
    ElidedLabel(const QString &text, Tone tone, Size size, Qt::Alignment alignment = Qt::AlignLeft,
                Qt::TextElideMode mode = Qt::ElideMiddle);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Qt::Alignment m_alignment;
    Qt::TextElideMode m_mode;
};
