#pragma once

// One tile of the screenshot grid, painted rather than built: the 520-pixel thumbnail at
// 1.6 cut to rounded corners, its border (the accent while selected) and shadow, then the
// title and a line with the label's dot and the detail. The grid keeps the pictures and the
// selection animation; this class only lays out and draws. UI thread.

#include "HalvernApp/Documents/ListedRow.h"

#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QPixmap>
#include <QRectF>
#include <QString>

class QPainter;
class QPalette;

class ShotTile
{
public:
    static constexpr int thumbnailPixels = 520;
    static constexpr qreal pictureRatio = 1.6; // width to height
    static constexpr qreal cornerRadius = 9;

    // What a tile shows besides its picture, worked out when it comes into view.
    struct Content
    {
        QString title;
        QString detail;
        QColor tint;
    };
    static Content content(const ListedRecord &shot, const QDateTime &now);

    // The label's short name (not for unlabelled ones), the application and how long ago
    // it was taken, joined with " · ": "Code · Xcode · 2 hours ago", "Safari · yesterday".
    static QString detail(const ListedRecord &shot, const QDateTime &now);

    // The tile's height at a width, and where its picture goes in it.
    static qreal height(qreal width);
    static QRectF pictureRect(const QRectF &tile);

    // What every tile of one size draws alike: the shadows of both states, the border of a
    // tile not selected and the placeholder, made once per size and palette. Drawn as
    // pictures, not shapes: the raster engine splits a shape's fill across the global thread
    // pool and waits for it, so a frame of shapes waits on whatever work holds that pool.
    struct Decor
    {
        QSizeF frame;
        qreal devicePixelRatio = 1;
        QPixmap plainShadow;
        QPixmap selectedShadow;
        QPixmap plainBorder;
        qreal shadowMargin = 0; // how far the shadows reach beyond the frame
        QPixmap placeholder;

        bool fits(const QSizeF &size, qreal ratio) const { return frame == size && devicePixelRatio == ratio; }
    };
    static Decor decor(const QSizeF &frame, qreal devicePixelRatio, const QPalette &palette);

    // The thumbnail filling the frame, cropped and cut to the corners, ready to draw.
    static QPixmap cutPicture(const QImage &image, const QSizeF &frame, qreal devicePixelRatio,
                              const QPalette &palette);

    // selection runs from 0 (not selected) to 1 (selected), in between while it changes.
    // Without a picture the placeholder shows.
    static void paint(QPainter &painter, const QRectF &tile, const Content &content, const QPixmap *picture,
                      qreal selection, const Decor &decor, const QPalette &palette);
};
