/*
 * Builds the icon from vector paths and renders it to images, a QIcon or an SVG file. body() and
 * tie() combine the shapes from Brand in an enlarged space and scale the result back, and draw()
 * paints both in one colour. Images and the SVG both go through draw(), so a change to the shapes
 * reaches each output alike.
 */
#include "HalvernApp/Style/AppIcon.h"

#include "HalvernApp/Style/Brand.h"

#include <QFile>
#include <QPainter>
#include <QPainterPathStroker>
#include <QSvgGenerator>
#include <QTransform>

namespace AppIcon {

namespace {

constexpr qreal space = 18;

// Qt flattens curves into lines for the set operations and the stroker, at a step fit for
// the path's own size: worked out in a space this much larger, the corners stay round at
// 512 pixels.
constexpr qreal detail = 64;
const QTransform enlarged = QTransform::fromScale(detail, detail);
const QTransform reduced = QTransform::fromScale(1 / detail, 1 / detail);

// The enlarged shape together with a margin of 0.8 points around it.
QPainterPath withMargin(const QPainterPath &shape)
{
    QPainterPathStroker stroker;
    // A stroke lies half on each side of the outline, so a width of 1.6 reaches 0.8 outwards; the
    // union below fills the inside.
    stroker.setWidth(1.6 * detail);
    stroker.setJoinStyle(Qt::RoundJoin);
    const QPainterPath large = enlarged.map(shape);
    return large.united(stroker.createStroke(large));
}

void draw(QPainter &painter, qreal side)
{
    painter.setRenderHint(QPainter::Antialiasing);
    // From here on one unit is side / 18 pixels, so a side of 36 draws each unit as 2 pixels.
    painter.scale(side / space, side / space);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Brand::blue());
    painter.drawPath(body());
    painter.drawPath(tie());
}

}

QPainterPath body()
{
    QPainterPath square;
    square.addRoundedRect(QRectF(1, 1, 16, 16), 4.2, 4.2);
    QPainterPath cut;
    // The V starts at y = 0, above the square's top edge at y = 1, so the cut opens right through
    // that edge.
    cut.moveTo(4.6, 0);
    cut.lineTo(9, 13);
    cut.lineTo(13.4, 0);
    cut.closeSubpath();
    return reduced.map(enlarged.map(square)
                           .subtracted(enlarged.map(cut))
                           .subtracted(withMargin(Brand::tieWings()))
                           .subtracted(withMargin(Brand::tieKnot())));
}

QPainterPath tie()
{
    return reduced.map(enlarged.map(Brand::tieWings()).united(enlarged.map(Brand::tieKnot())));
}

QImage image(int side)
{
    QImage picture(side, side, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and the area around the mark must stay transparent.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    draw(painter, side);
    painter.end();
    return picture;
}

QIcon builtIn()
{
    QIcon icon;
    for (int side : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(QPixmap::fromImage(image(side)));
    return icon;
}

QIcon windowIcon()
{
    // The fallback is an argument, so builtIn() draws all its sizes on each call, even when the
    // theme has the icon.
    return QIcon::fromTheme(themeName, builtIn());
}

bool writeSvg(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QSvgGenerator generator;
    generator.setOutputDevice(&file);
    // Size and view box both equal the drawing space, so draw() below scales by 1.
    generator.setSize(QSize(int(space), int(space)));
    generator.setViewBox(QRectF(0, 0, space, space));
    generator.setTitle(QStringLiteral("Tallowin"));
    QPainter painter;
    if (!painter.begin(&generator))
        return false;
    draw(painter, space);
    // Ending the painter makes the generator write its output, so this must come before the file
    // is closed.
    painter.end();
    file.close();
    return file.error() == QFileDevice::NoError;
}

}
