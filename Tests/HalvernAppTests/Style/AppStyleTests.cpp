/*
 * Draws widgets in the app's style and measures the result: pixel colours, contrast ratios, style
 * hints and size hints. Each test applies a palette before it creates its widgets, because that
 * palette belongs to the whole application and an earlier test may have left another. Contrast is
 * held to 3:1 for edges and 4.5:1 for text, the usual WCAG limits.
 */
#include "HalvernApp/Style/AppStyle.h"

#include "HalvernApp/Style/AppPalette.h"

#include "QtPrinters.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QStyleOptionToolButton>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

QColor pixelAt(QWidget &widget, QPoint point)
{
    // Points are given in logical pixels while the grabbed image is in device pixels: at a ratio
    // of 2, (6, 6) reads (12, 12).
    return widget.grab().toImage().pixelColor(point * widget.devicePixelRatioF());
}

}

TEST(AppStyle, theDefaultButtonTakesTheAccentAndEveryEdgeStandsOutInBothPalettes)
{
    for (const AppPalette::Appearance appearance : {AppPalette::Appearance::light, AppPalette::Appearance::dark}) {
        SCOPED_TRACE(appearance == AppPalette::Appearance::dark ? "dark" : "light");
        AppPalette::apply(appearance);
        const QPalette palette = QApplication::palette();
        QWidget window;
        window.resize(300, 120);
        auto *plain = new QPushButton(QStringLiteral("Cancel"), &window);
        auto *prominent = new QPushButton(QStringLiteral("Rename"), &window);
        prominent->setDefault(true);
        auto *field = new QLineEdit(&window);
        plain->setGeometry(10, 10, 100, 28);
        prominent->setGeometry(120, 10, 100, 28);
        field->setGeometry(10, 60, 200, 26);
        window.show();

        // In a button of 100 × 28, (6, 6) lies inside the edge and clear of the centred caption,
        // so it shows the bare fill.
        EXPECT_EQ(pixelAt(*prominent, {6, 6}), palette.color(QPalette::Highlight)) << "the accent fill";
        EXPECT_EQ(pixelAt(*plain, {6, 6}), palette.color(QPalette::Button));
        const QColor background = palette.color(QPalette::Window);
        // Column 0 at half the height (14 of 28, 13 of 26) hits the left edge itself, away from
        // the corners.
        EXPECT_GE(AppPalette::contrast(pixelAt(*plain, {0, 14}), background), 3.0);
        EXPECT_GE(AppPalette::contrast(pixelAt(*field, {0, 13}), background), 3.0);
        EXPECT_GE(AppPalette::contrast(palette.color(QPalette::HighlightedText), palette.color(QPalette::Highlight)), 4.5);
        // Secondary text is blended onto the background first, since contrast has to be measured
        // on the colour that is seen.
        EXPECT_GE(AppPalette::contrast(AppPalette::over(AppPalette::secondaryText(palette), background), background), 4.5);
    }
}

TEST(AppStyle, scrollBarsAreTransientAndSplittersAHairline)
{
    AppPalette::apply(AppPalette::Appearance::light);
    QSplitter splitter;
    EXPECT_TRUE(splitter.style()->styleHint(QStyle::SH_ScrollBar_Transient));
    splitter.addWidget(new QWidget);
    splitter.addWidget(new QWidget);
    // No width is set on the splitter, so this is the style's own metric.
    EXPECT_EQ(splitter.handleWidth(), 1);
    // Reduced motion is read from this hint first: the style itself never turns motion off.
    EXPECT_GT(splitter.style()->styleHint(QStyle::SH_Widget_Animation_Duration), 0);
}

TEST(AppStyle, aTextFieldKeepsRoomBetweenItsEdgeAndItsText)
{
    AppPalette::apply(AppPalette::Appearance::light);
    QLineEdit field(QStringLiteral("W"));
    field.resize(200, field.sizeHint().height());
    field.show();
    const QImage image = field.grab().toImage();
    const qreal ratio = field.devicePixelRatioF();

    // The first column from the left, past the edge, that holds the text's dark ink.
    int ink = -1;
    // Starts 3 logical pixels in, column 6 at a ratio of 2, so that the edge is not taken for
    // text. The break leaves only the inner loop; the outer one ends because ink is no longer
    // negative.
    for (int x = 3 * ratio; x < image.width() && ink < 0; ++x) {
        for (int y = 0; y < image.height(); ++y) {
            if (image.pixelColor(x, y).lightnessF() < 0.35) {
                ink = x;
                break;
            }
        }
    }
    ASSERT_GE(ink, 0) << "no text drawn";
    // Back to logical pixels: ink at column 16 with a ratio of 2 is 8, which passes.
    EXPECT_GE(ink / ratio, 7) << "the text starts within the field's edge";
    EXPECT_GE(field.sizeHint().height(), 30);
}

TEST(AppStyle, aMenuToolButtonsChevronLiesInsideTheFrameItShowsWhenPressed)
{
    AppPalette::apply(AppPalette::Appearance::light);
    QToolButton button;
    button.setText(QStringLiteral("Change"));
    button.setAutoRaise(true);
    button.setPopupMode(QToolButton::InstantPopup);
    QMenu menu;
    menu.addAction(QStringLiteral("Code"));
    button.setMenu(&menu);
    // At its own size hint the button has no spare width, so title and chevron must fit in what
    // the style asked for.
    button.resize(button.sizeHint());

    // The option is filled in by hand, which lets the pressed look be drawn without a real press.
    // The menu feature must be stated here too, as initFrom copies only general widget state.
    QStyleOptionToolButton option;
    option.initFrom(&button);
    option.text = button.text();
    option.features = QStyleOptionToolButton::HasMenu;
    option.subControls = QStyle::SC_ToolButton;
    option.activeSubControls = QStyle::SC_ToolButton;
    // An auto-raise button normally shows its frame only while hovered or pressed, so these states
    // are needed for there to be a frame to test.
    option.state |= QStyle::State_Sunken | QStyle::State_MouseOver | QStyle::State_AutoRaise;
    QImage pressed(button.size(), QImage::Format_ARGB32_Premultiplied);
    // Starting from clear, a non-zero alpha later proves that the style painted there.
    pressed.fill(Qt::transparent);
    {
        // The block ends the painter before the pixels are read.
        QPainter painter(&pressed);
        button.style()->drawComplexControl(QStyle::CC_ToolButton, &option, &painter, &button);
    }

    // The column of the chevron, two pixels from the right edge, and the one at the left:
    // both within the pressed frame, so both drawn on.
    const int middle = pressed.height() / 2;
    EXPECT_NE(pressed.pixelColor(2, middle).alpha(), 0) << "the frame at the title's side";
    // Sampled near the top and not at mid-height, where the chevron's own ink could pass for the
    // frame.
    EXPECT_NE(pressed.pixelColor(pressed.width() - 3, 2).alpha(), 0) << "the frame at the chevron's side";
}
