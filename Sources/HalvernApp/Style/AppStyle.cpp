/*
 * Restyles selected controls on top of Fusion and passes everything else to it through
 * QProxyStyle. Measuring and drawing work in pairs: sizeFromContents() reserves the room that
 * subElementRect() and drawControl() then use, so a change to a padding or to the menu gutter must
 * hold in both. Buttons are painted in stages, the panel in drawPrimitive() and the title and
 * chevron in drawControl(), with isProminent() choosing matching colours for them. Colours come
 * from the option's palette, directly or through AppPalette, so the drawing follows the current
 * appearance.
 */
#include "HalvernApp/Style/AppStyle.h"

#include "HalvernApp/Style/AppPalette.h"

#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>

namespace {

constexpr qreal controlRadius = 5;
constexpr int buttonPadding = 12;
constexpr int compactPadding = 8;
// The room between a text field's edge and its text, as the desktop's own fields keep.
constexpr int fieldPadding = 6;
constexpr int fieldMinimumHeight = 30;
// The room Fusion keeps before a menu title for a check mark or an icon.
constexpr int menuGutter = 16;

// Decides both the narrower width in sizeFromContents() and the shifted drawing in drawControl(),
// which must agree or titles would be cut off or leave a gap. The check mark and icon fields
// describe the whole menu, so one checkable item or one icon keeps the gutter for all its titles.
bool withoutGutter(const QStyleOptionMenuItem &item)
{
    return !item.menuHasCheckableItems && item.maxIconWidth == 0
        && item.menuItemType != QStyleOptionMenuItem::Separator;
}

QPainterPath rounded(const QRectF &rect, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

}

AppStyle::AppStyle()
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{
    setObjectName(QStringLiteral("tallowin"));
}

// False for a null option or one that is not a button's, so callers that get true may cast the
// option to QStyleOptionButton without a check. A flat button is not prominent even when it is the
// default.
bool AppStyle::isProminent(const QStyleOption *option)
{
    const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option);
    return button && (button->features & QStyleOptionButton::DefaultButton)
        && !(button->features & QStyleOptionButton::Flat);
}

int AppStyle::styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                        QStyleHintReturn *returnData) const
{
    switch (hint) {
    // Transient scroll bars show while scrolling and then disappear.
    case SH_ScrollBar_Transient:
        return 1;
    case SH_DialogButtonBox_ButtonsHaveIcons:
        return 0;
    case SH_Menu_FlashTriggeredItem:
        return 0;
    default:
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
}

int AppStyle::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const
{
    switch (metric) {
    // One pixel, the hairline that CE_Splitter fills.
    case PM_SplitterWidth:
        return 1;
    case PM_ScrollBarExtent:
        return 10;
    // Matches the one-pixel outline that PE_FrameMenu and PE_PanelMenu draw.
    case PM_MenuPanelWidth:
        return 1;
    case PM_MenuVMargin:
        return 4;
    case PM_MenuHMargin:
        return 4;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

QSize AppStyle::sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                                 const QWidget *widget) const
{
    QSize result = QProxyStyle::sizeFromContents(type, option, size, widget);
    // Room on both sides of a button's title, so no title runs into its edge.
    // A compact button (a small control in a narrow pane) keeps less room and no minimum width.
    if (type == CT_MenuItem) {
        if (const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option); item && withoutGutter(*item))
            result.rwidth() -= menuGutter;
        return result;
    }
    if (type == CT_LineEdit) {
        // The same padding that subElementRect() takes off at each side, so the text keeps the
        // width it asked for.
        result.rwidth() += 2 * fieldPadding;
        result.rheight() = qMax(result.height(), fieldMinimumHeight);
        return result;
    }
    if (type == CT_PushButton) {
        // Here size is the bare content and result is Fusion's answer. For a title 40 wide, a
        // compact button is exactly 40 + 16 = 56, even if Fusion wanted more, while an ordinary
        // one is at least 40 + 24 = 64 and keeps Fusion's width when that is larger.
        if (widget && widget->property(compactProperty).toBool())
            result.rwidth() = size.width() + 2 * compactPadding;
        else
            result.rwidth() = qMax(result.width(), size.width() + 2 * buttonPadding);
    }
    return result;
}

QRect AppStyle::subElementRect(SubElement element, const QStyleOption *option, const QWidget *widget) const
{
    QRect rect = QProxyStyle::subElementRect(element, option, widget);
    // Insets only the text area, not the frame: contents 100 wide leave 88 for the text. An option
    // that is not a frame's is inset as well.
    if (element == SE_LineEditContents) {
        const auto *frame = qstyleoption_cast<const QStyleOptionFrame *>(option);
        // A frameless field (an editor inside a list) has its own room.
        if (!frame || frame->lineWidth > 0)
            rect.adjust(fieldPadding, 0, -fieldPadding, 0);
    }
    return rect;
}

namespace {

// Draws a downward chevron 6 wide and 3 high around the centre point. The painter's state is
// restored, so callers can go on with their own pen and hints.
void drawChevron(QPainter *painter, const QPointF &centre, const QColor &colour)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(colour, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter->drawPolyline(QPolygonF({centre + QPointF(-3, -1.5), centre + QPointF(0, 1.5), centre + QPointF(3, -1.5)}));
    painter->restore();
}

}

void AppStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                                  const QWidget *widget) const
{
    // A tool button that opens its menu on a press: the chevron on the title's middle line.
    if (const auto *tool = qstyleoption_cast<const QStyleOptionToolButton *>(option);
        control == CC_ToolButton && tool && (tool->features & QStyleOptionToolButton::HasMenu)
        && !(tool->features & QStyleOptionToolButton::MenuButtonPopup)) {
        // The option is const, so changes go to copies. Without HasMenu, Fusion leaves out its own
        // menu arrow, which would otherwise appear beside the chevron.
        QStyleOptionToolButton plain = *tool;
        plain.features &= ~QStyleOptionToolButton::HasMenu;
        const int indicator = pixelMetric(PM_MenuButtonIndicator, option, widget);
        // The frame a press or hover shows spans the chevron too; only the title moves over
        // to make room for it.
        QStyleOptionToolButton frame = plain;
        // With text and icon removed, the call below paints only the frame; the title follows on
        // its own in a narrower rectangle.
        frame.text.clear();
        frame.icon = QIcon();
        QProxyStyle::drawComplexControl(control, &frame, painter, widget);
        QStyleOptionToolButton title = plain;
        const int edge = pixelMetric(PM_DefaultFrameWidth, option, widget);
        // With an edge of 2 and an indicator of 12, a button 100 wide leaves the title 100 - 2 -
        // 10 = 88.
        title.rect = tool->rect.adjusted(edge, edge, -edge - indicator + 4, -edge);
        if (tool->state & (State_Sunken | State_On)) {
            title.rect.translate(pixelMetric(PM_ButtonShiftHorizontal, option, widget),
                                 pixelMetric(PM_ButtonShiftVertical, option, widget));
        }
        drawControl(CE_ToolButtonLabel, &title, painter, widget);
        // Adding 0.5 to the middle row's index puts the chevron on the centre of that row of
        // pixels. Its colour is the widget's foreground role, so it follows a widget that sets its
        // own.
        drawChevron(painter, QPointF(tool->rect.right() - indicator / 2.0 + 1, tool->rect.center().y() + 0.5),
                    option->palette.color(widget ? widget->foregroundRole() : QPalette::ButtonText));
        return;
    }
    QProxyStyle::drawComplexControl(control, option, painter, widget);
}

void AppStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                             const QWidget *widget) const
{
    switch (element) {
    case PE_FrameLineEdit: {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // A disabled field never gets the focus colour, even if its state still carries focus.
        const bool focused = (option->state & State_HasFocus) && (option->state & State_Enabled);
        const QColor edge = focused ? option->palette.color(QPalette::Highlight) : AppPalette::controlBorder(option->palette);
        painter->setPen(QPen(edge, focused ? 1.5 : 1));
        painter->setBrush(Qt::NoBrush);
        // A one-pixel pen centred half a pixel inside the rectangle covers whole pixels and stays
        // within it: for a field 100 wide the line runs from 0.5 to 99.5. The other outlines here
        // use the same inset.
        painter->drawPath(rounded(QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5), controlRadius));
        painter->restore();
        return;
    }
    case PE_PanelLineEdit: {
        const auto *frame = qstyleoption_cast<const QStyleOptionFrame *>(option);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(option->palette.color(QPalette::Base));
        painter->drawPath(rounded(QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5), controlRadius));
        painter->restore();
        // Drawn after the fill, which would otherwise cover the inner half of the outline. A
        // frameless field gets the fill alone.
        if (frame && frame->lineWidth > 0)
            drawPrimitive(PE_FrameLineEdit, option, painter, widget);
        return;
    }
    case PE_PanelButtonCommand: {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const bool down = option->state & (State_Sunken | State_On);
        const bool enabled = option->state & State_Enabled;
        const QRectF shape = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
        // A disabled default button falls through to the ordinary look, as CE_PushButtonLabel does
        // for its title.
        if (isProminent(option) && enabled) {
            QColor fill = option->palette.color(QPalette::Highlight);
            if (down)
                fill = fill.darker(120);
            painter->setPen(Qt::NoPen);
            painter->setBrush(fill);
        } else {
            QColor fill = option->palette.color(QPalette::Button);
            // Pressed is tested before hover, so it wins when both hold. Feedback moves away from
            // the window colour's end of the scale in dark and towards darker in light: the dark
            // button's 58 per channel becomes about 75 pressed and 67 under the mouse, the light
            // one's 251 about 224 and 241.
            if (down)
                fill = AppPalette::appearanceOf(option->palette) == AppPalette::Appearance::dark ? fill.lighter(130)
                                                                                                 : fill.darker(112);
            else if (option->state & State_MouseOver)
                fill = AppPalette::appearanceOf(option->palette) == AppPalette::Appearance::dark ? fill.lighter(115)
                                                                                                 : fill.darker(104);
            painter->setPen(QPen(AppPalette::controlBorder(option->palette), 1));
            painter->setBrush(fill);
        }
        painter->drawPath(rounded(shape, controlRadius));
        painter->restore();
        return;
    }
    case PE_FrameMenu:
    case PE_PanelMenu: {
        painter->save();
        painter->setPen(QPen(AppPalette::controlBorder(option->palette), 1));
        // The panel fills and outlines; the frame is only an outline, since a fill there could
        // cover what the menu already shows.
        painter->setBrush(element == PE_PanelMenu ? option->palette.brush(QPalette::Window) : QBrush(Qt::NoBrush));
        painter->drawRect(QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5));
        painter->restore();
        return;
    }
    default:
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
}

void AppStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                           const QWidget *widget) const
{
    // Cases that draw everything themselves return; those that break reach the call at the end,
    // where Fusion draws the element unchanged.
    switch (element) {
    case CE_Splitter:
        // A hairline: the columns part without a grip to aim at.
        painter->fillRect(option->rect, AppPalette::separator(option->palette));
        return;
    case CE_PushButtonBevel:
        // A button that opens a menu: a small chevron on the title's middle line, in the
        // title's colour, rather than an arrow hanging below its baseline.
        if (const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option);
            button && (button->features & QStyleOptionButton::HasMenu)) {
            // Fusion draws the bevel from a copy without the menu flag, so its own arrow does not
            // appear under the chevron.
            QStyleOptionButton plain = *button;
            plain.features &= ~QStyleOptionButton::HasMenu;
            QProxyStyle::drawControl(element, &plain, painter, widget);
            // The chevron sits in the middle of the indicator's width at the right edge: with an
            // indicator of 12 it is 6 pixels in from the right.
            const int indicator = pixelMetric(PM_MenuButtonIndicator, option, widget);
            const QPointF centre(option->rect.right() - indicator / 2.0, option->rect.center().y() + 0.5);
            drawChevron(painter, centre,
                        option->palette.color(isProminent(option) ? QPalette::HighlightedText : QPalette::ButtonText));
            return;
        }
        break;
    case CE_PushButtonLabel:
        if (isProminent(option) && (option->state & State_Enabled)) {
            // The title is drawn in ButtonText, which would be hard to read on the highlight fill,
            // so a copy carries the highlighted text colour in that role. The cast cannot give
            // null here, because isProminent() has already made it.
            QStyleOptionButton prominent = *qstyleoption_cast<const QStyleOptionButton *>(option);
            prominent.palette.setColor(QPalette::ButtonText, option->palette.color(QPalette::HighlightedText));
            QProxyStyle::drawControl(element, &prominent, painter, widget);
            return;
        }
        break;
    case CE_MenuItem:
        if (const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option);
            item && item->menuItemType == QStyleOptionMenuItem::Separator) {
            const int y = option->rect.center().y();
            // Leaves 6 pixels free at each end: an item 200 wide gets a line of 188.
            painter->fillRect(QRect(option->rect.left() + 6, y, option->rect.width() - 12, 1),
                              AppPalette::controlSeparator(option->palette));
            return;
        } else if (item && withoutGutter(*item)) {
            // A menu of plain titles: no empty column for check marks or icons before them.
            QStyleOptionMenuItem moved = *item;
            // Only the left edge moves, so the right edge and anything aligned to it stay put. An
            // item from x = 4 now starts at -12, and its title, drawn 16 further in by Fusion,
            // begins where the empty column was.
            moved.rect.setLeft(moved.rect.left() - menuGutter);
            painter->save();
            // The widened rectangle reaches 16 pixels beyond the item, so the clip keeps its
            // background, such as the selection, inside the item's own area.
            painter->setClipRect(option->rect);
            QProxyStyle::drawControl(element, &moved, painter, widget);
            painter->restore();
            return;
        }
        break;
    default:
        break;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}
