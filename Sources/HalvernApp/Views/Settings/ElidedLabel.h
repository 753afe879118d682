#pragma once

// A one-line label that elides its text in the middle to the width it is given, so both
// ends of a path stay readable. Main thread.

#include "Views/Settings/ToneLabel.h"

class ElidedLabel : public ToneLabel
{
public:
    ElidedLabel(const QString &text, Tone tone, Size size, Qt::Alignment alignment = Qt::AlignLeft);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Qt::Alignment m_alignment;
};
