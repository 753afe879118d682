/*
 * Measures and paints a menu line by hand, with layout as the one source of positions for both
 * sizeHint and paintEvent. The symbol and title are placed from the left; the shortcut, then the
 * badge, from the right. The setters that change what is shown ask the parent layout for a new
 * size and schedule a repaint. The fonts come from three small helpers, so text is measured in the
 * font it is painted in.
 */
#include "HalvernApp/Views/MenuRow.h"

#include "HalvernApp/Style/AppFonts.h"
#include "HalvernApp/Style/AppPalette.h"
#include "HalvernApp/Style/Symbols.h"

#include <QFontMetricsF>
#include <QPainter>

namespace {

constexpr qreal horizontalPadding = 8;
constexpr qreal verticalPadding = 5;
constexpr qreal spacing = 8;
constexpr qreal symbolFrame = 16;

QFont titleFont()
{
    return AppFonts::system(13);
}

// The interface fonts' digits are of equal width already; Qt 6.4 cannot ask for it.
QFont badgeFont()
{
    return AppFonts::system(11);
}

QFont shortcutFont()
{
    return AppFonts::system(11);
}

}

MenuRow::MenuRow(const QString &icon, const QString &title, std::optional<QString> shortcut,
                 std::optional<QString> badge, QWidget *parent)
    : HoverRow(parent)
    , m_icon(icon)
    , m_title(title)
    , m_shortcut(std::move(shortcut))
    , m_badge(std::move(badge))
{
    setAccessibleName(title);
}

void MenuRow::setShortcutShown(bool shown)
{
    if (shown == m_shortcutShown)
        return;
    m_shortcutShown = shown;
    updateGeometry();
    update();
}

void MenuRow::setBadge(std::optional<QString> badge)
{
    m_badge = std::move(badge);
    updateGeometry();
    update();
}

QSize MenuRow::sizeHint() const
{
    const qreal height = std::max(QFontMetricsF(titleFont()).height(), symbolFrame) + 2 * verticalPadding;
    // Width 0 is below the natural width, so only the title's right edge and the parts' widths are
    // of use here. A title 100 wide ends at 132; with a badge of 20 and a shortcut of 30 the hint
    // is 132 + 8 + 28 + 38 + 8 = 214.
    const Layout parts = layout(0);
    const qreal natural = parts.title.right() + spacing + (m_badge ? parts.badge.width() + spacing : 0)
        + (shortcutShown() ? parts.shortcut.width() + spacing : 0) + horizontalPadding;
    return QSize(int(std::ceil(natural)), int(std::ceil(height)));
}

MenuRow::Layout MenuRow::layout(qreal width) const
{
    // This must stay equal to the height in sizeHint, or the parts would sit off the middle of the
    // row.
    const qreal height = std::max(QFontMetricsF(titleFont()).height(), symbolFrame) + 2 * verticalPadding;
    const qreal middle = height / 2;
    Layout parts;
    parts.symbol = QRectF(horizontalPadding, middle - symbolFrame / 2, symbolFrame, symbolFrame);
    const qreal titleWidth = QFontMetricsF(titleFont()).horizontalAdvance(m_title);
    parts.title = QRectF(parts.symbol.right() + spacing, verticalPadding, titleWidth, height - 2 * verticalPadding);

    // In a row too narrow for its title, the right edge stays at the title's end and goes no
    // further left. In a row 280 wide it starts at 272: a shortcut of 30 takes 242 to 272 and a
    // badge of 20 then takes 214 to 234. Without a shortcut the badge ends at 272.
    qreal right = std::max(width, parts.title.right() + spacing) - horizontalPadding;
    if (shortcutShown()) {
        const qreal shortcutWidth = QFontMetricsF(shortcutFont()).horizontalAdvance(*m_shortcut);
        parts.shortcut = QRectF(right - shortcutWidth, verticalPadding, shortcutWidth, height - 2 * verticalPadding);
        right = parts.shortcut.left() - spacing;
    }
    if (m_badge) {
        const qreal badgeWidth = QFontMetricsF(badgeFont()).horizontalAdvance(*m_badge);
        parts.badge = QRectF(right - badgeWidth, verticalPadding, badgeWidth, height - 2 * verticalPadding);
    }
    return parts;
}

void MenuRow::paintEvent(QPaintEvent *event)
{
    HoverRow::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Layout parts = layout(width());
    const QPalette colours = palette();

    const int symbolSize = 14;
    const QPointF symbolAt(parts.symbol.center().x() - symbolSize / 2.0, parts.symbol.center().y() - symbolSize / 2.0);
    painter.drawPixmap(symbolAt, Symbols::pixmap(m_icon, symbolSize, AppPalette::secondaryText(colours),
                                                 devicePixelRatioF()));
    painter.setFont(titleFont());
    painter.setPen(colours.color(QPalette::WindowText));
    painter.drawText(parts.title, Qt::AlignLeft | Qt::AlignVCenter, m_title);
    if (m_badge) {
        painter.setFont(badgeFont());
        painter.setPen(AppPalette::secondaryText(colours));
        painter.drawText(parts.badge, Qt::AlignRight | Qt::AlignVCenter, *m_badge);
    }
    if (shortcutShown()) {
        painter.setFont(shortcutFont());
        painter.setPen(AppPalette::tertiaryText(colours));
        painter.drawText(parts.shortcut, Qt::AlignRight | Qt::AlignVCenter, *m_shortcut);
    }
}
