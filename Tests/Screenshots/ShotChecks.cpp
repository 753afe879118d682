/*
 * Measures the live widgets under a root and reads pixels from the picture taken of them. Both
 * checks walk the root's children by type, pass over a widget that is hidden or partly scrolled
 * away, and return one line for each fault, so an empty list means that nothing was found. The
 * clipping check needs fonts and sizes only; the contrast check also maps each widget into the
 * picture, so the picture has to start at the root's top left corner and show the widgets as they
 * still stand.
 */
#include "ShotChecks.h"

#include "HalvernApp/Style/AppFonts.h"
#include "HalvernApp/Style/AppPalette.h"
#include "HalvernApp/Views/Controls/ElidedLabel.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QGraphicsEffect>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleOptionComboBox>
#include <QTextDocument>

namespace ShotChecks {

namespace {

QString nameOf(const QWidget *widget, const QString &text)
{
    QString shown = text.simplified();
    // 39 characters and the ellipsis make 40, so a cut name is as long as the longest uncut one.
    if (shown.size() > 40)
        shown = shown.left(39) + u'\u2026';
    return QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(widget->metaObject()->className()), shown);
}

// Drawn dimmed through an effect: an inactive part, which the ratios leave out.
bool dimmed(const QWidget *widget, const QWidget *root)
{
    // An effect on a parent dims all it holds, so the walk goes up the parents. It stops before
    // the root, whose own effect does not count.
    for (const QWidget *step = widget; step && step != root; step = step->parentWidget()) {
        if (step->graphicsEffect())
            return true;
    }
    return false;
}

// Shown in the shot in whole: not hidden, not scrolled partly out of its scroll area.
bool wholeInShot(const QWidget *widget, const QWidget *root)
{
    if (!widget->isVisibleTo(root) || widget->width() <= 0 || widget->height() <= 0)
        return false;
    // The visible region is clipped by the parents, so a label half scrolled out gives a smaller
    // rectangle than its own and is skipped, not reported as cut.
    return widget->visibleRegion().boundingRect() == widget->rect();
}

// The width a label's text takes on one line, whatever its format.
QSizeF textSize(const QLabel *label)
{
    const QString text = label->text();
    const bool rich = label->textFormat() == Qt::RichText
        || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
    if (rich) {
        QTextDocument document;
        // The document's default margin would be added to both width and height and make fitting
        // text look too large.
        document.setDocumentMargin(0);
        document.setDefaultFont(label->font());
        document.setHtml(text);
        return {document.idealWidth(), document.size().height()};
    }
    // The huge rectangle keeps the text from being limited by its bounds; line breaks in the text
    // itself still start new lines.
    const QRect bounds = label->fontMetrics().boundingRect(QRect(0, 0, 100000, 100000), int(label->alignment()), text);
    return bounds.size();
}

// Takes the colour that fills the most pixels as the ground, since the strokes of a text cover
// less of its label than what lies behind them. An area wholly outside the picture gives black.
QColor mostCommon(const QImage &picture, const QRect &area)
{
    QHash<QRgb, int> counts;
    const QRect inside = area.intersected(picture.rect());
    for (int y = inside.top(); y <= inside.bottom(); y += 1) {
        // Forcing the alpha bits on counts pixels that differ only in alpha as one colour.
        for (int x = inside.left(); x <= inside.right(); x += 1)
            ++counts[picture.pixel(x, y) | 0xFF000000];
    }
    QRgb best = 0xFF000000;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            best = it.key();
        }
    }
    return QColor::fromRgb(best);
}

bool isLargeText(const QFont &font)
{
    // WCAG's large text is 18 pt, or 14 pt in bold, which is 24 and about 18.66 CSS pixels: size
    // 20 is large in bold but not in regular weight.
    const qreal size = AppFonts::sizeOf(font);
    return size >= 24 || (size >= 18.66 && font.weight() >= QFont::Bold);
}

}

QStringList clippedText(QWidget *root)
{
    QStringList faults;
    for (QLabel *label : root->findChildren<QLabel *>()) {
        // An eliding label shortens its text on purpose, with the whole of it as tooltip.
        if (dynamic_cast<ElidedLabel *>(label) || label->text().isEmpty() || !wholeInShot(label, root))
            continue;
        // The contents rectangle leaves out the frame but not the label's margin, which is taken
        // off here.
        const QRect room = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(),
                                                          -label->margin());
        // Wrapped text gives way in height, not in width, so only the height for the present width
        // is compared.
        if (label->wordWrap()) {
            if (label->heightForWidth(label->width()) > label->height() + 1)
                faults.append(nameOf(label, label->text()) + QStringLiteral(" wraps taller than its label"));
            continue;
        }
        const QSizeF needed = textSize(label);
        // One pixel of slack absorbs rounding: 120.4 needed in a room of 119 is a fault and reads
        // "needs 121 px, has 119". Height is looked at only when the width fits, so a label gives
        // one line at most.
        if (needed.width() > room.width() + 1)
            faults.append(nameOf(label, label->text())
                          + QStringLiteral(" needs %1 px, has %2").arg(qCeil(needed.width())).arg(room.width()));
        else if (needed.height() > room.height() + 2)
            faults.append(nameOf(label, label->text())
                          + QStringLiteral(" needs %1 px high, has %2").arg(qCeil(needed.height())).arg(room.height()));
    }
    for (QPushButton *button : root->findChildren<QPushButton *>()) {
        if (button->text().isEmpty() || !wholeInShot(button, root))
            continue;
        const int icon = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
        const int needed = button->fontMetrics().horizontalAdvance(button->text()) + icon;
        // A button with the style's own frame loses 8 px to it. At 100 px wide with a 16 px icon,
        // 92 remain, the icon and its gap take 20, and the title may use 72.
        const int room = button->isFlat() || !button->styleSheet().isEmpty() ? button->width() : button->width() - 8;
        if (needed > room)
            faults.append(nameOf(button, button->text()) + QStringLiteral(" needs %1 px, has %2").arg(needed).arg(room));
    }
    for (QComboBox *combo : root->findChildren<QComboBox *>()) {
        if (combo->currentText().isEmpty() || !wholeInShot(combo, root))
            continue;
        QStyleOptionComboBox option;
        option.initFrom(combo);
        // initFrom fills in only what all widgets share, so the editable state is set by hand
        // before the style is asked for the field beside the arrow.
        option.editable = combo->isEditable();
        const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
        const int icon = combo->itemIcon(combo->currentIndex()).isNull() ? 0 : combo->iconSize().width() + 4;
        const int needed = combo->fontMetrics().horizontalAdvance(combo->currentText()) + icon;
        if (needed > field.width())
            faults.append(nameOf(combo, combo->currentText())
                          + QStringLiteral(" needs %1 px, has %2").arg(needed).arg(field.width()));
    }
    return faults;
}

QStringList lowContrast(QWidget *root, const QImage &picture)
{
    QStringList faults;
    const qreal scale = picture.devicePixelRatio();
    // Widgets measure in logical pixels, the picture in device pixels: at a ratio of 2, a widget
    // at (10, 20) of 100 × 30 covers (20, 40) and 200 × 60.
    const auto inPicture = [&](const QWidget *widget) {
        const QPoint origin = widget->mapTo(root, QPoint(0, 0));
        return QRect(origin * scale, widget->size() * scale);
    };
    for (QLabel *label : root->findChildren<QLabel *>()) {
        if (label->text().isEmpty() || !label->isEnabled() || !wholeInShot(label, root) || !label->pixmap().isNull()
            || dimmed(label, root))
            continue;
        const QColor background = mostCommon(picture, inPicture(label));
        // The text colour comes from the palette, because smoothed strokes in the picture are
        // blended with the ground.
        const QColor text = AppPalette::over(label->palette().color(QPalette::Active, label->foregroundRole()), background);
        const qreal needed = isLargeText(label->font()) ? 3.0 : 4.5;
        const qreal ratio = AppPalette::contrast(text, background);
        if (ratio < needed)
            faults.append(nameOf(label, label->text())
                          + QStringLiteral(" text at %1:1 on %2").arg(ratio, 0, 'f', 2).arg(background.name()));
    }
    QList<QWidget *> controls;
    for (QWidget *widget : root->findChildren<QWidget *>()) {
        auto *button = qobject_cast<QPushButton *>(widget);
        // Only controls expected to draw an edge are kept. The line edit inside a spin box or
        // combo box is left out, as its parent draws the frame.
        if ((button && !button->isFlat() && button->styleSheet().isEmpty()) || qobject_cast<QComboBox *>(widget)
            || (qobject_cast<QLineEdit *>(widget) && static_cast<QLineEdit *>(widget)->hasFrame()
                && !qobject_cast<QAbstractSpinBox *>(widget->parentWidget())
                && !qobject_cast<QComboBox *>(widget->parentWidget())))
            controls.append(widget);
    }
    for (QWidget *control : std::as_const(controls)) {
        if (!control->isEnabled() || !wholeInShot(control, root) || dimmed(control, root))
            continue;
        const QRect area = inPicture(control);
        const int y = area.center().y();
        // The surroundings are sampled 2 logical pixels left of the control, at mid height. A
        // control too near the picture's left side for that is skipped.
        const int outsideX = area.left() - int(2 * scale);
        if (outsideX < 0 || area.right() >= picture.width())
            continue;
        const QColor outside = QColor::fromRgb(picture.pixel(outsideX, y));
        // The edge may lie on any of the first 3 logical pixels, so the strongest contrast among
        // them counts; 1 is the lowest ratio there is.
        qreal best = 1;
        for (int x = area.left(); x < area.left() + int(3 * scale); ++x)
            best = qMax(best, AppPalette::contrast(QColor::fromRgb(picture.pixel(x, y)), outside));
        if (best < 3.0)
            faults.append(nameOf(control, control->property("text").toString())
                          + QStringLiteral(" edge at %1:1 on %2").arg(best, 0, 'f', 2).arg(outside.name()));
    }
    return faults;
}

}
