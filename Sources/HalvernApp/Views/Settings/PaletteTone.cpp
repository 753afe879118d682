/*
 * Sets the role in the widget's active, inactive and disabled colour groups; a colour of alpha 0.8
 * at a disabledOpacity of 0.5 is drawn at 0.4 while disabled.
 */
#include "HalvernApp/Views/Settings/PaletteTone.h"

#include <QWidget>

void setToneColour(QWidget *widget, QPalette::ColorRole role, const QColor &colour, qreal disabledOpacity)
{
    QPalette toned = widget->palette();
    toned.setColor(QPalette::Active, role, colour);
    toned.setColor(QPalette::Inactive, role, colour);
    QColor faded = colour;
    faded.setAlphaF(colour.alphaF() * disabledOpacity);
    toned.setColor(QPalette::Disabled, role, faded);
    widget->setPalette(toned);
}
