/*
 * Paints one proposed rename as a row of fixed height: a page preview at the left, the new name
 * above the old one, and a folder chip at the right when there is a destination. The constructor
 * works out the new name and the destination once, and painting reads those stored values. The
 * chip is measured from the right edge first, and the two names share the width left between it
 * and the preview. The preview is a child widget placed on resize, while the names and the chip
 * are drawn by hand in paintEvent.
 */
#include "HalvernApp/Views/Welcome/RenameRow.h"

#include "HalvernCore/Documents/DocumentFiling.h"
#include "HalvernApp/Presentation/FolderTitle.h"
#include "HalvernApp/Style/AppFonts.h"
#include "HalvernApp/Style/AppPalette.h"
#include "HalvernApp/Views/PagePreview.h"
#include "HalvernApp/Views/Controls/StandardColors.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int inset = 14;
constexpr int spacing = 14;
constexpr QSize previewSize(36, 46);
constexpr qreal dotSize = 7;
constexpr qreal chipPaddingX = 10;
constexpr qreal chipPaddingY = 5;
constexpr qreal chipSpacing = 6;
constexpr qreal minimumGap = 10;

QFont newNameFont()
{
    return AppFonts::system(14, QFont::DemiBold);
}

QFont oldNameFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    AppFonts::setSize(font, 11.5);
    return font;
}

QFont chipFont()
{
    return AppFonts::system(12, QFont::Medium);
}

// Parent path of a full path, as its folder.
QString folderOf(const QString &path)
{
    // The path /a/b.pdf gives /a. A slash at index 0, or no slash at all, gives the root, so the
    // result is never empty.
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

}

RenameRow::RenameRow(const FactsRow &row, QWidget *parent)
    : QWidget(parent)
    , m_row(row)
    , m_newName(newName(row))
    , m_destination(destination(row))
    , m_preview(new PagePreview(row.item.filePath, previewSize.width(), previewSize.height(), this))
{
    setFixedHeight(rowHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The drawn old name may lose its middle in a narrow row, so the tooltip holds it whole.
    setToolTip(row.item.fileName);
}

QString RenameRow::newName(const FactsRow &row)
{
    if (!row.facts.proposedPath)
        return row.item.fileName;
    return DocumentFiling::deletingPathExtension(QFileInfo(*row.facts.proposedPath).fileName());
}

std::optional<QString> RenameRow::destination(const FactsRow &row)
{
    // An empty optional means no chip: chipRect and paintEvent both test it, and the names then
    // run to the right inset.
    if (!row.facts.proposedPath)
        return std::nullopt;
    return folderTitle(folderOf(*row.facts.proposedPath));
}

QColor RenameRow::chipColour(Screenshot::Category label)
{
    using Category = Screenshot::Category;
    // clang-format off
    switch (label) {
    case Category::finance:  return standardColor(StandardColor::green);
    case Category::travel:   return standardColor(StandardColor::blue);
    case Category::identity: return standardColor(StandardColor::indigo);
    case Category::health:   return standardColor(StandardColor::red);
    case Category::work:     return standardColor(StandardColor::brown);
    case Category::home:     return standardColor(StandardColor::orange);
    case Category::media:    return standardColor(StandardColor::purple);
    // A category without a case of its own lands here, so one added to the enum shows gray until
    // it gets a colour above.
    default:                 return standardColor(StandardColor::gray);
    }
    // clang-format on
}

QColor RenameRow::oldNameColour(const QPalette &palette)
{
    return AppPalette::secondaryText(palette);
}

QSize RenameRow::sizeHint() const
{
    return {480, rowHeight};
}

void RenameRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const QSize preview = m_preview->sizeHint();
    // Centred vertically: a hint 46 high starts at (66 - 46) / 2 = 10. The names' left edge comes
    // from previewSize instead of this hint, so the two have to agree.
    m_preview->setGeometry(inset, (height() - preview.height()) / 2, preview.width(), preview.height());
}

QRectF RenameRow::chipRect() const
{
    if (!m_destination)
        return {};
    const QFontMetricsF metrics(chipFont());
    // A long title gets at most 40% of the row. At 480 wide that is 192, so the chip is at most 20
    // + 7 + 6 + 192 = 225 wide and starts at 480 - 14 - 225 = 241 or further right.
    const qreal textWidth = std::min(metrics.horizontalAdvance(*m_destination), width() * 0.4);
    const QSizeF size(chipPaddingX * 2 + dotSize + chipSpacing + textWidth, metrics.height() + chipPaddingY * 2);
    return QRectF(QPointF(width() - inset - size.width(), (height() - size.height()) / 2), size);
}

void RenameRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette colours = palette();

    const QRectF chip = chipRect();
    if (m_destination) {
        QPainterPath capsule;
        capsule.addRoundedRect(chip, chip.height() / 2, chip.height() / 2);
        painter.fillPath(capsule, AppPalette::primaryFill(colours, 0.06));
        painter.setPen(Qt::NoPen);
        painter.setBrush(chipColour(m_row.item.category));
        painter.drawEllipse(QRectF(chip.left() + chipPaddingX, chip.center().y() - dotSize / 2, dotSize, dotSize));
        const QFontMetricsF metrics(chipFont());
        // The same sum of padding, dot and spacing as in chipRect. A change to one has to be made
        // in the other, or the title is cut too early or runs past its padding.
        const qreal textLeft = chip.left() + chipPaddingX + dotSize + chipSpacing;
        painter.setFont(chipFont());
        painter.setPen(AppPalette::secondaryText(colours));
        // Drawing at a point sets the baseline, so the ascent is added to the top of the centred
        // line.
        painter.drawText(QPointF(textLeft, chip.center().y() - metrics.height() / 2 + metrics.ascent()),
                         metrics.elidedText(*m_destination, Qt::ElideRight, chip.right() - chipPaddingX - textLeft));
    }

    // Names start at 14 + 36 + 14 = 64. With the widest chip in a row of 480 they end at 241 - 10
    // = 231, which leaves them 167.
    const qreal textLeft = inset + previewSize.width() + spacing;
    const qreal textRight = m_destination ? chip.left() - minimumGap : width() - inset;
    // In a very narrow row the chip can reach past the names' start; the width then stops at 0
    // instead of going negative.
    const qreal textWidth = std::max(0.0, textRight - textLeft);
    const QFontMetricsF newMetrics(newNameFont());
    const QFontMetricsF oldMetrics(oldNameFont());
    // Both lines and the gap of 3 are centred as one block; the same 3 returns in oldBaseline.
    const qreal textHeight = newMetrics.height() + 3 + oldMetrics.height();
    const qreal top = (height() - textHeight) / 2;
    painter.setFont(newNameFont());
    painter.setPen(colours.color(QPalette::WindowText));
    painter.drawText(QPointF(textLeft, top + newMetrics.ascent()),
                     newMetrics.elidedText(m_newName, Qt::ElideRight, textWidth));

    // The old name struck through, still to be read: the strike says it is gone, not a
    // colour too faint to read.
    const QString oldName = oldMetrics.elidedText(m_row.item.fileName, Qt::ElideMiddle, textWidth);
    const qreal oldBaseline = top + newMetrics.height() + 3 + oldMetrics.ascent();
    painter.setFont(oldNameFont());
    painter.setPen(oldNameColour(colours));
    painter.drawText(QPointF(textLeft, oldBaseline), oldName);
    QColor strike = AppPalette::secondaryText(colours);
    // Halves whatever alpha the palette's colour already has, so the line stays fainter than the
    // name it crosses.
    strike.setAlphaF(strike.alphaF() * 0.5);
    // strikeOutPos is measured upwards from the baseline, hence the minus. The line is as long as
    // the shortened name, so it ends where the drawn text ends.
    const qreal strikeY = oldBaseline - oldMetrics.strikeOutPos();
    painter.setPen(QPen(strike, std::max(1.0, oldMetrics.lineWidth())));
    painter.drawLine(QPointF(textLeft, strikeY), QPointF(textLeft + oldMetrics.horizontalAdvance(oldName), strikeY));
}
