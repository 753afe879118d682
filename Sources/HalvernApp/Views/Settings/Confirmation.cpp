#include "HalvernApp/Views/Settings/Confirmation.h"

#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>

#include <memory>

namespace {

// Wide enough that a sentence or two reads in a few lines, not two words to a line.
constexpr int textWidth = 400;

// The desktop theme's warning sign, else the style's.
QPixmap warningIcon(const QWidget *box)
{
    const QIcon fallback = box->style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, box);
    return QIcon::fromTheme(QStringLiteral("dialog-warning"), fallback).pixmap(48, 48);
}

// The destructive button as the desktop's dialogs mark theirs: a red fill, white title.
void markDestructive(QPushButton *button)
{
    QPalette colours = button->palette();
    // 5.9:1 against its white title; the same in both appearances.
    colours.setColor(QPalette::Button, QColor(0xC0, 0x1C, 0x28));
    colours.setColor(QPalette::ButtonText, Qt::white);
    button->setPalette(colours);
    button->setProperty("destructive", true);
}

}

QMessageBox *confirmationBox(QWidget *parent, const Confirmation &confirmation)
{
    auto *box = new QMessageBox(parent);
    box->setIconPixmap(warningIcon(box));
    box->setWindowTitle(confirmation.title);
    box->setText(confirmation.title);
    box->setInformativeText(confirmation.message);
    QPushButton *action = box->addButton(confirmation.action, QMessageBox::DestructiveRole);
    markDestructive(action);
    QPushButton *cancel = box->addButton(QMessageBox::Cancel);
    // Enter takes the safe answer, as the desktop's own confirmations do; Escape too.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    for (const char *name : {"qt_msgbox_label", "qt_msgbox_informativelabel"}) {
        if (auto *label = box->findChild<QLabel *>(QLatin1StringView(name))) {
            label->setWordWrap(true);
            label->setMinimumWidth(textWidth);
        }
    }
    return box;
}

bool confirmDestructive(QWidget *parent, const Confirmation &confirmation)
{
    const std::unique_ptr<QMessageBox> box(confirmationBox(parent, confirmation));
    box->exec();
    return box->clickedButton() && box->buttonRole(box->clickedButton()) == QMessageBox::DestructiveRole;
}
