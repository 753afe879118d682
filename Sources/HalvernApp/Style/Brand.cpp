/*
 * Builds the brand's fonts, its wordmark and its tray images. serif looks the brand face up in the
 * font database at each call, so registerFonts has to run first or the desktop's serif is used
 * instead. wordmark pairs a system font with that serif, and the Wordmark methods measure and
 * place both runs by the same font metrics. menuBarImage draws the tray mark from the tie paths at
 * one scale, and trayIcon collects three scales into one icon.
 */
#include "HalvernApp/Style/Brand.h"

#include "HalvernApp/Style/AppFonts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace Brand {


// One wing pair of the bow tie, a new path each time, in the icon's 18-point space.
QPainterPath tieWings()
{
    // The right wing mirrors the left about x = 9, the middle of the 18-point space: 8.3 pairs
    // with 9.7 and 4.1 with 13.9. Change both halves together.
    QPainterPath path;
    path.moveTo(8.3, 4.6);
    path.lineTo(4.7, 2.7);
    path.cubicTo(4.4, 2.55, 4.1, 2.7, 4.1, 3.1);
    path.lineTo(4.1, 6.9);
    path.cubicTo(4.1, 7.3, 4.4, 7.45, 4.7, 7.3);
    path.lineTo(8.3, 5.4);
    path.closeSubpath();
    path.moveTo(9.7, 4.6);
    path.lineTo(13.3, 2.7);
    path.cubicTo(13.6, 2.55, 13.9, 2.7, 13.9, 3.1);
    path.lineTo(13.9, 6.9);
    path.cubicTo(13.9, 7.3, 13.6, 7.45, 13.3, 7.3);
    path.lineTo(9.7, 5.4);
    path.closeSubpath();
    return path;
}

QPainterPath tieKnot()
{
    QPainterPath path;
    // Centred on (9, 5) and reaching from x = 7.2 to 10.8, so it covers the wings' inner ends at
    // 8.3 and 9.7.
    path.addRoundedRect(QRectF(7.2, 3.8, 3.6, 2.4), 0.6, 0.6);
    return path;
}

QColor blue()
{
    return QColor::fromRgbF(0.145f, 0.388f, 0.922f, 1.0f);
}

QString fontsFolder()
{
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../share/tallowin/fonts"));
}

void registerFonts(const QString &folder)
{
    const QFileInfoList files =
        QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &file : files)
        QFontDatabase::addApplicationFont(file.absoluteFilePath());
}

QFont serif(qreal size)
{
    QFont font;
    if (QFontDatabase::hasFamily(serifFamily) && QFontDatabase::isScalable(serifFamily, QStringLiteral("Italic"))) {
        font = QFontDatabase::font(serifFamily, QStringLiteral("Italic"), 12);
    } else {
        font = QFont(QStringLiteral("serif"));
        font.setStyleHint(QFont::Serif);
    }
    font.setItalic(true);
    AppFonts::setSize(font, size);
    return font;
}

Wordmark wordmark(qreal size)
{
    return Wordmark{QStringLiteral("tallow"), AppFonts::system(size, QFont::Bold), QStringLiteral("in"),
                    serif(size * 1.12)};
}

QSizeF Wordmark::size() const
{
    const QFontMetricsF firstMetrics(firstFont);
    const QFontMetricsF secondMetrics(secondFont);
    // Ascent and descent are maximised apart, because the run that is taller above the baseline
    // need not be the deeper one below it: ascents 15 and 17 with descents 5 and 4 give 22, more
    // than either run alone.
    const qreal ascent = std::max(firstMetrics.ascent(), secondMetrics.ascent());
    const qreal descent = std::max(firstMetrics.descent(), secondMetrics.descent());
    return QSizeF(firstMetrics.horizontalAdvance(first) + secondMetrics.horizontalAdvance(second), ascent + descent);
}

qreal Wordmark::ascent() const
{
    return std::max(QFontMetricsF(firstFont).ascent(), QFontMetricsF(secondFont).ascent());
}

void Wordmark::draw(QPainter &painter, const QPointF &baselineStart, const QColor &colour) const
{
    painter.save();
    painter.setPen(colour);
    painter.setFont(firstFont);
    painter.drawText(baselineStart, first);
    painter.setFont(secondFont);
    painter.drawText(baselineStart + QPointF(QFontMetricsF(firstFont).horizontalAdvance(first), 0), second);
    painter.restore();
}

QImage menuBarImage(const QColor &colour, qreal scale)
{
    const int side = qRound(18 * scale);
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(scale, scale);
    painter.setPen(Qt::NoPen);

    QPainterPath square;
    // The square covers 1 to 17; the free point on each side is where trayIcon's ring goes.
    square.addRoundedRect(QRectF(1, 1, 16, 16), 4.2, 4.2);
    painter.fillPath(square, colour);

    // The V cut, then each shape with a 0.8-point margin, cleared to transparent.
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    QPainterPath cut;
    // Starts at y = 0, above the square's edge at 1, so no sliver of that edge stays across the
    // opening.
    cut.moveTo(4.6, 0);
    cut.lineTo(9, 13);
    cut.lineTo(13.4, 0);
    cut.closeSubpath();
    painter.fillPath(cut, Qt::black);
    // The stroke is centred on the outline, so half of its 1.6 lies outside the shape. Clear mode
    // ignores the black and uses only the coverage.
    QPen margin(Qt::black, 1.6);
    margin.setJoinStyle(Qt::RoundJoin);
    for (const QPainterPath &shape : {tieWings(), tieKnot()}) {
        painter.fillPath(shape, Qt::black);
        painter.strokePath(shape, margin);
    }

    // Both shapes are painted only after all the clearing; otherwise the knot's margin would cut
    // into wings already drawn.
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.fillPath(tieWings(), colour);
    painter.fillPath(tieKnot(), colour);
    painter.end();
    // Set after painting: a painter applies the image's ratio by itself, and together with the
    // scale above the mark would be enlarged twice.
    image.setDevicePixelRatio(scale);
    return image;
}

QIcon trayIcon(const QColor &colour, const std::optional<QColor> &outline)
{
    QIcon icon;
    for (qreal scale : {1.0, 2.0, 3.0}) {
        QImage image = menuBarImage(colour, scale);
        if (outline) {
            // The mark in the outline colour, moved a point each way, under the mark itself:
            // a ring along every edge, the cut's and the tie's too. Drawn pixel for pixel.
            QImage ring = menuBarImage(*outline, scale);
            // With a ratio of 2, drawImage would draw the 36-pixel image 18 units wide; a ratio of
            // 1 keeps sizes and offsets in pixels.
            ring.setDevicePixelRatio(1);
            image.setDevicePixelRatio(1);
            QImage ringed(image.size(), QImage::Format_ARGB32_Premultiplied);
            ringed.fill(Qt::transparent);
            QPainter painter(&ringed);
            const qreal step = std::max(1.0, std::round(scale));
            for (const QPointF offset : {QPointF(-step, 0), QPointF(step, 0), QPointF(0, -step), QPointF(0, step),
                                         QPointF(-step, -step), QPointF(step, step), QPointF(-step, step),
                                         QPointF(step, -step)})
                painter.drawImage(offset, ring);
            painter.drawImage(QPointF(), image);
            painter.end();
            ringed.setDevicePixelRatio(scale);
            image = ringed;
        }
        icon.addPixmap(QPixmap::fromImage(image));
    }
    icon.setIsMask(true);
    return icon;
}

}
