#pragma once

// The application's look of its own: its blue, the brand fonts installed with it, the serif
// face of headings, the two-run wordmark and the tray icon, drawn by our own code. UI
// thread (fonts, images and icons belong to it).

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>

#include <optional>

namespace Brand {

// The family of the brand's serif face; it is used when installed and registered.
inline const QString serifFamily = QStringLiteral("Instrument Serif");

QColor blue();

// share/tallowin/fonts below the prefix the program is installed in.
QString fontsFolder();
// Registers every file of the folder (hidden ones too) for this process; a missing folder
// or a file that is no font adds nothing and says nothing.
void registerFonts(const QString &folder = fontsFolder());

// The brand's serif italic when registered, else the desktop's serif italic; a fixed size
// in logical pixels.
QFont serif(qreal size);

// The lower-case name in two runs: "tallow" in the bold interface font at size, "in" in
// serif(size × 1.12).
struct Wordmark
{
    QString first;
    QFont firstFont;
    QString second;
    QFont secondFont;

    // Both runs side by side on one baseline.
    QSizeF size() const;
    qreal ascent() const;
    void draw(QPainter &painter, const QPointF &baselineStart, const QColor &colour) const;
};
Wordmark wordmark(qreal size);

// The 18 × 18 tray icon in one colour at a scale (2: 36 × 36 pixels): a rounded square with
// a V cut from its top edge, a bow tie and its knot in the cut, each set apart by a thin
// transparent gap.
QImage menuBarImage(const QColor &colour, qreal scale);
// The bow tie's two wings and its knot in the icon's 18-point space (y grows downward).
QPainterPath tieWings();
QPainterPath tieKnot();
// The icon at 1×, 2× and 3× in the colour, marked as a mask so desktops may tint it. With
// an outline colour the mark is ringed in it, so it shows on a tray of either brightness.
QIcon trayIcon(const QColor &colour, const std::optional<QColor> &outline = std::nullopt);

}
