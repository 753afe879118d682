/*
 * Builds the confirmation box for an invented question and checks its size, its colours in both
 * appearances and which button each way of answering counts as. The box is opened without
 * blocking, so a test can press keys or buttons on it and then ask which button was clicked.
 */
#include "HalvernApp/Views/Settings/Confirmation.h"

#include "HalvernApp/Style/AppPalette.h"

#include "QtPrinters.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

const Confirmation erase{QStringLiteral("Erase the library?"),
                         QStringLiteral("Everything Tallowin has read, learned and filed is forgotten. Your files "
                                        "stay where they are."),
                         QStringLiteral("Erase")};

// The first button with the given role, or null when there is none. Looking up by role keeps the
// tests independent of the buttons' order.
QPushButton *buttonWithRole(QMessageBox &box, QMessageBox::ButtonRole role)
{
    for (QAbstractButton *button : box.buttons()) {
        if (box.buttonRole(button) == role)
            return qobject_cast<QPushButton *>(button);
    }
    return nullptr;
}

// The lines a label's text takes at its width.
int linesOf(const QLabel *label)
{
    const QFontMetrics metrics(label->font());
    // The rectangle is tall enough not to limit the wrapped text, and dividing its height by the
    // line spacing gives the lines: 51 over 17 is 3.
    return metrics.boundingRect(QRect(0, 0, label->width(), 10'000), Qt::TextWordWrap, label->text()).height()
        / metrics.lineSpacing();
}

TEST(Confirmation, isSizedForItsTextAndMarksItsDestructiveButton)
{
    for (const AppPalette::Appearance appearance : {AppPalette::Appearance::light, AppPalette::Appearance::dark}) {
        AppPalette::apply(appearance);
        // The box has no parent, so the test owns it and has to delete it.
        const std::unique_ptr<QMessageBox> box(confirmationBox(nullptr, erase));
        box->show();
        // Lets the layout settle, since the width and the wrapped lines are measured next.
        QCoreApplication::processEvents();

        EXPECT_GE(box->width(), 360);
        EXPECT_GT(box->width(), box->height());
        // The object name Qt gives the label of a message box's informative text.
        const auto *message = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"));
        ASSERT_NE(message, nullptr);
        EXPECT_LE(linesOf(message), 3) << "not two words to a line";
        EXPECT_FALSE(box->iconPixmap().isNull());

        QPushButton *action = buttonWithRole(*box, QMessageBox::DestructiveRole);
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->text(), QStringLiteral("Erase"));
        const QColor fill = action->palette().color(QPalette::Button);
        // This also rules out greys, which have no hue: Qt reports theirs as -1, which the test
        // for red below would accept.
        EXPECT_GT(fill.saturationF(), 0.5) << "a coloured fill, not the plain button's";
        // Hue runs in a circle from 0 to 1 with red at both ends, so 0.05 on either side allows 18
        // degrees each way.
        EXPECT_TRUE(fill.hueF() < 0.05 || fill.hueF() > 0.95) << "red";
        EXPECT_GE(AppPalette::contrast(fill, action->palette().color(QPalette::ButtonText)), 4.5);
    }
    // The appearance is applied to the whole application, so it is put back for the tests that
    // follow.
    AppPalette::apply(AppPalette::Appearance::light);
}

TEST(Confirmation, escapeAndEnterTakeTheSafeAnswerAndOnlyTheActionConfirms)
{
    const struct
    {
        const char *name;
        std::function<void(QMessageBox &)> answer;
        bool confirmed;
    } cases[] = {
        {"Escape", [](QMessageBox &box) { QTest::keyClick(&box, Qt::Key_Escape); }, false},
        {"Enter", [](QMessageBox &box) { QTest::keyClick(&box, Qt::Key_Return); }, false},
        {"the action", [](QMessageBox &box) { buttonWithRole(box, QMessageBox::DestructiveRole)->click(); }, true},
        {"Cancel", [](QMessageBox &box) { buttonWithRole(box, QMessageBox::RejectRole)->click(); }, false},
    };
    for (const auto &testCase : cases) {
        const std::unique_ptr<QMessageBox> box(confirmationBox(nullptr, erase));
        // Unlike exec, open returns at once, which leaves the test free to give the answer.
        box->open();
        QCoreApplication::processEvents();

        testCase.answer(*box);

        EXPECT_FALSE(box->isVisible()) << testCase.name << " answers";
        // Escape too must count as a button, so that a caller can judge the answer by the clicked
        // button's role alone.
        ASSERT_NE(box->clickedButton(), nullptr) << testCase.name;
        EXPECT_EQ(box->buttonRole(box->clickedButton()) == QMessageBox::DestructiveRole, testCase.confirmed)
            << testCase.name;
    }
}

}
