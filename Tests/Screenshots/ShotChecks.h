#pragma once

// What the renderer checks in every shot, on the live widgets and the picture taken of
// them: no text cut by its widget (a label's text measured with its font against the room
// the label gives it, the same for a push button's title and a combo box's current
// choice), text at 4.5:1 against what is drawn behind it (3:1 for large text), and an edge
// of 3:1 around every text field, button and combo box (WCAG 2.1). Each fault is one line
// that names the widget.

#include <QImage>
#include <QStringList>
#include <QWidget>

namespace ShotChecks {

QStringList clippedText(QWidget *root);
QStringList lowContrast(QWidget *root, const QImage &picture);

}
