/*
 * Lays out and draws one tile from values handed in: the wording comes from content, the
 * ready-made shadows, border and placeholder from decor, and the rounded thumbnail from
 * cutPicture. paint puts these together and keeps nothing between calls, so the caller holds the
 * results and must remake decor and the cut pictures when the frame size, the device pixel ratio
 * or the palette changes. height and paint use the same spacing constants and font heights, which
 * keeps the reserved space and the drawing in step.
 */
#include "HalvernApp/Views/Documents/ShotTile.h"

#include "HalvernApp/Views/Documents/DocumentsFonts.h"
#include "HalvernApp/Presentation/DisplayFormat.h"
#include "HalvernApp/Presentation/LabelPresentation.h"
#include "HalvernApp/Style/AppPalette.h"
#include "HalvernApp/Views/Thumbnail.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

#include <cmath>
#include <vector>

namespace {

constexpr qreal pictureToText = 8;
constexpr qreal lineSpacing = 2;
constexpr qreal textInset = 2;
constexpr qreal dotSize = 6;
constexpr qreal dotToDetail = 5;
constexpr qreal shadowOffset = 2;
constexpr qreal plainShadowRadius = 3;
// The larger of the two radii, from which decor takes the margin for both shadows: 8 * 2 = 16.
constexpr qreal selectedShadowRadius = 8;
constexpr qreal plainShadowOpacity = 0.08;
constexpr qreal selectedShadowOpacity = 0.18;
constexpr qreal plainBorderOpacity = 0.08;

// Measured on first use and then kept, so height and paint work with one value however often they
// run.
qreal titleHeight()
{
    static const qreal height = QFontMetricsF(DocumentsFonts::headline()).height();
    return height;
}

qreal detailHeight()
{
    static const qreal height = QFontMetricsF(DocumentsFonts::caption()).height();
    return height;
}

// The radius shrinks with the rectangle, so an inset outline stays parallel to the frame's own
// corners: an inset of 1.5 gives a radius of 7.5.
QPainterPath corners(const QRectF &rect, qreal inset = 0)
{
    QPainterPath path;
    path.addRoundedRect(rect.adjusted(inset, inset, -inset, -inset), ShotTile::cornerRadius - inset,
                        ShotTile::cornerRadius - inset);
    return path;
}

// One pass of a running box average along rows (step 1) or columns (step width).
void boxPass(std::vector<int> &alpha, int width, int height, int radius, bool alongRows)
{
    const int lines = alongRows ? height : width;
    const int length = alongRows ? width : height;
    const int stride = alongRows ? 1 : width;
    // The line is copied first because the averages are written back over alpha while later
    // positions still need the old values.
    std::vector<int> line(length);
    for (int index = 0; index < lines; ++index) {
        const int start = alongRows ? index * width : index;
        for (int position = 0; position < length; ++position)
            line[position] = alpha[start + position * stride];
        // The window around position 0 reaches past the start, so the end pixels are repeated by
        // clamping. That needs a line of at least one pixel.
        int sum = 0;
        for (int position = -radius; position <= radius; ++position)
            sum += line[std::clamp(position, 0, length - 1)];
        for (int position = 0; position < length; ++position) {
            alpha[start + position * stride] = sum / (2 * radius + 1);
            // Slides the window by one: the pixel coming in on the right is added, the one leaving
            // on the left taken off. The cost per pixel is therefore the same for any radius.
            sum += line[std::min(position + radius + 1, length - 1)] - line[std::max(position - radius, 0)];
        }
    }
}

// A soft black shape of the frame, three box passes each way standing in for a Gaussian of
// sigma radius / 2, the way the design's shadows spread.
QPixmap shadow(const QSizeF &frame, qreal radius, qreal margin, qreal devicePixelRatio)
{
    // The margin goes on both sides, then everything is scaled to device pixels: a 200 by 125
    // frame with margin 16 at ratio 2 makes 464 by 314.
    const QSize size = (QSizeF(frame.width() + 2 * margin, frame.height() + 2 * margin) * devicePixelRatio)
                           .toSize();
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixels are read and rewritten below.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(devicePixelRatio, devicePixelRatio);
        painter.fillPath(corners(QRectF(QPointF(margin, margin), frame)), Qt::black);
    }
    const qreal sigma = radius / 2 * devicePixelRatio;
    // Three boxes of width w have a joint variance of (w * w - 1) / 4; setting that to sigma
    // squared gives w = sqrt(1 + 4 * sigma * sigma), and the box radius is (w - 1) / 2. Radius 8
    // at ratio 1 has sigma 4, so w is about 8.06 and the box radius 3.53, rounded to 4. Three
    // passes then spread 12 pixels, within the margin of 16.
    const int box = std::max(1, int(std::lround((std::sqrt(1 + 4 * sigma * sigma) - 1) / 2)));
    const int width = image.width();
    const int height = image.height();
    std::vector<int> alpha(std::size_t(width) * height);
    for (int y = 0; y < height; ++y) {
        const auto *pixels = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < width; ++x)
            alpha[std::size_t(y) * width + x] = qAlpha(pixels[x]);
    }
    for (int pass = 0; pass < 3; ++pass) {
        boxPass(alpha, width, height, box, true);
        boxPass(alpha, width, height, box, false);
    }
    for (int y = 0; y < height; ++y) {
        auto *pixels = reinterpret_cast<QRgb *>(image.scanLine(y));
        // Black has no colour to multiply by alpha, so these values are already valid in the
        // premultiplied format.
        for (int x = 0; x < width; ++x)
            pixels[x] = qRgba(0, 0, 0, alpha[std::size_t(y) * width + x]);
    }
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

// The border's outline, drawn inside the frame.
void strokeBorder(QPainter &painter, const QRectF &frame, const QColor &colour, qreal width)
{
    // A pen straddles its path, so the path is inset by half the width to put the stroke's outer
    // edge on the frame.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, width));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(corners(frame, width / 2));
}

// Must look like strokeBorder at selection 0, width 1 in the plain colour, because paint swaps one
// for the other when a selection starts or ends.
QPixmap border(const QSizeF &frame, qreal devicePixelRatio, const QColor &colour)
{
    QPixmap pixmap((frame * devicePixelRatio).toSize());
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    strokeBorder(painter, QRectF(QPointF(0, 0), frame), colour, 1);
    return pixmap;
}

// Linear in each channel, alpha included: amount 0 gives from, 1 gives to.
QColor mixed(const QColor &from, const QColor &to, qreal amount)
{
    const auto blend = [amount](qreal a, qreal b) { return a + (b - a) * amount; };
    return QColor::fromRgbF(float(blend(from.redF(), to.redF())), float(blend(from.greenF(), to.greenF())),
                            float(blend(from.blueF(), to.blueF())), float(blend(from.alphaF(), to.alphaF())));
}

}

ShotTile::Content ShotTile::content(const ListedRecord &shot, const QDateTime &now)
{
    return {displayTitle(shot), detail(shot, now), tint(shot.category)};
}

QString ShotTile::detail(const ListedRecord &shot, const QDateTime &now)
{
    QStringList parts;
    if (shot.category != Screenshot::Category::unknown)
        parts.append(shortName(shot.category));
    // A missing application name goes in as an empty string, so the list handed to joined can hold
    // an empty part.
    parts.append(shot.sourceAppName.value_or(QString()));
    parts.append(DisplayFormat::namedRelative(shot.createdAt, now));
    return DisplayFormat::joined(parts);
}

// Adds up the same steps that paint walks down; a change to one needs the other. At width 320 the
// picture takes 200, and the gaps and two text lines come on top.
qreal ShotTile::height(qreal width)
{
    return width / pictureRatio + pictureToText + titleHeight() + lineSpacing + detailHeight();
}

QRectF ShotTile::pictureRect(const QRectF &tile)
{
    return {tile.topLeft(), QSizeF(tile.width(), tile.width() / pictureRatio)};
}

// The border and the placeholder take colours from the palette, yet Decor::fits compares only size
// and ratio. After a palette change the caller has to discard the old Decor itself.
ShotTile::Decor ShotTile::decor(const QSizeF &frame, qreal devicePixelRatio, const QPalette &palette)
{
    Decor made;
    made.frame = frame;
    made.devicePixelRatio = devicePixelRatio;
    made.shadowMargin = selectedShadowRadius * 2;
    made.plainShadow = shadow(frame, plainShadowRadius, made.shadowMargin, devicePixelRatio);
    made.selectedShadow = shadow(frame, selectedShadowRadius, made.shadowMargin, devicePixelRatio);
    made.plainBorder = border(frame, devicePixelRatio, AppPalette::primaryFill(palette, plainBorderOpacity));
    made.placeholder = cutPicture(QImage(), frame, devicePixelRatio, palette);
    return made;
}

// The result is in device pixels for exactly this frame and ratio, so paint can draw it unscaled.
// A null image is passed on as no picture, which is how decor gets its placeholder.
QPixmap ShotTile::cutPicture(const QImage &image, const QSizeF &frame, qreal devicePixelRatio,
                             const QPalette &palette)
{
    QPixmap pixmap((frame * devicePixelRatio).toSize());
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF rect(QPointF(0, 0), frame);
    painter.setClipPath(corners(rect));
    Thumbnail::paint(painter, rect, palette, image.isNull() ? nullptr : &image);
    return pixmap;
}

void ShotTile::paint(QPainter &painter, const QRectF &tile, const Content &content, const QPixmap *picture,
                     qreal selection, const Decor &decor, const QPalette &palette)
{
    painter.save();
    const QRectF frame = pictureRect(tile);
    // The shadow pixmaps carry their margin on all sides, so they start that far up and left, then
    // drop by the offset: with margin 16, a frame at (0, 0) puts them at (-16, -14).
    const QPointF shadowOrigin = frame.topLeft() + QPointF(-decor.shadowMargin, shadowOffset - decor.shadowMargin);
    // The two shadows cross-fade. At selection 0.25 the plain one is drawn at 0.06 and the
    // selected one at 0.045; at either end just one is drawn.
    if (selection < 1) {
        painter.setOpacity(plainShadowOpacity * (1 - selection));
        painter.drawPixmap(shadowOrigin, decor.plainShadow);
    }
    if (selection > 0) {
        painter.setOpacity(selectedShadowOpacity * selection);
        painter.drawPixmap(shadowOrigin, decor.selectedShadow);
    }
    // Without this the picture and text would keep the faint opacity of the last shadow.
    painter.setOpacity(1);
    painter.drawPixmap(frame.topLeft(), picture ? *picture : decor.placeholder);

    // The ready-made border fits selection 0 alone. Any other state is stroked live, growing from
    // width 1 to 3 as the colour moves to the highlight; a Decor without a border takes this way
    // too.
    if (selection > 0 || decor.plainBorder.isNull()) {
        const QColor plainBorder = AppPalette::primaryFill(palette, plainBorderOpacity);
        strokeBorder(painter, frame, mixed(plainBorder, palette.color(QPalette::Highlight), selection), 1 + 2 * selection);
    } else {
        painter.drawPixmap(frame.topLeft(), decor.plainBorder);
    }
    painter.setRenderHint(QPainter::Antialiasing);

    const qreal textWidth = tile.width() - 2 * textInset;
    const QRectF title(tile.left() + textInset, frame.bottom() + pictureToText, textWidth, titleHeight());
    painter.setFont(DocumentsFonts::headline());
    painter.setPen(palette.color(QPalette::WindowText));
    // The font is set before this, since the painter's metrics decide where the title is cut.
    painter.drawText(title, Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(content.title, Qt::ElideRight, int(title.width())));

    const QRectF line(title.left(), title.bottom() + lineSpacing, textWidth, detailHeight());
    painter.setPen(Qt::NoPen);
    painter.setBrush(content.tint);
    painter.drawEllipse(QRectF(line.left(), line.center().y() - dotSize / 2, dotSize, dotSize));
    // The text starts 6 + 5 = 11 to the right of the line's left edge, clear of the dot, and is
    // elided to what remains.
    const QRectF detail = line.adjusted(dotSize + dotToDetail, 0, 0, 0);
    painter.setFont(DocumentsFonts::caption());
    painter.setPen(AppPalette::secondaryText(palette));
    painter.drawText(detail, Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(content.detail, Qt::ElideRight, int(detail.width())));
    painter.restore();
}
