#pragma once

// Gives a widget's text one colour in its palette: the colour itself while the widget is
// enabled, the same colour faded while it is disabled. Main thread.

#include <QPalette>

class QWidget;

void setToneColour(QWidget *widget, QPalette::ColorRole role, const QColor &colour, qreal disabledOpacity);
