#include "Confirmation.h"

#include <QMessageBox>
#include <QPushButton>

#include <memory>

QMessageBox *confirmationBox(QWidget *parent, const Confirmation &confirmation)
{
    auto *box = new QMessageBox(parent);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(confirmation.title);
    box->setText(confirmation.title);
    box->setInformativeText(confirmation.message);
    box->addButton(confirmation.action, QMessageBox::DestructiveRole);
    QPushButton *cancel = box->addButton(QMessageBox::Cancel);
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    return box;
}

bool confirmDestructive(QWidget *parent, const Confirmation &confirmation)
{
    const std::unique_ptr<QMessageBox> box(confirmationBox(parent, confirmation));
    box->exec();
    return box->clickedButton() && box->buttonRole(box->clickedButton()) == QMessageBox::DestructiveRole;
}
