/*
 * Paints a separator across whatever width its layout gives it.
 */
#include "HalvernApp/Views/MenuBar/Hairline.h"

#include "HalvernApp/Style/AppPalette.h"

#include <QPainter>

namespace {

constexpr int inset = 10;

}

Hairline::Hairline(QWidget *parent)
    : QWidget(parent)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void Hairline::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect().adjusted(inset, 0, -inset, 0), AppPalette::primaryFill(palette(), 0.08));
}
