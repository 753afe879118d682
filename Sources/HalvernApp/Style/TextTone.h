#pragma once

// Gives a widget's text a quieter tone of the application's palette (secondary, tertiary)
// that stays right when the appearance switches while the widget is shown: the colour is
// taken again from the palette at each palette change, never kept from the palette the
// widget was made under. Main thread.

#include <QList>
#include <QPalette>

class QWidget;

namespace TextTone {

enum class Tone { secondary, tertiary };

// Colours the roles now and after every palette change; the disabled state fades them.
void follow(QWidget *widget, Tone tone, const QList<QPalette::ColorRole> &roles = {QPalette::WindowText});

}
