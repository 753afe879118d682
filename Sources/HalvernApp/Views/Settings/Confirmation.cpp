#include "Confirmation.h"

#include <QMessageBox>
#include <QPushButton>

bool confirmDestructive(QWidget *parent, const Confirmation &confirmation)
{
    QMessageBox box(parent);
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(confirmation.title);
    box.setText(confirmation.title);
    box.setInformativeText(confirmation.message);
    QPushButton *action = box.addButton(confirmation.action, QMessageBox::DestructiveRole);
    QPushButton *cancel = box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    return box.clickedButton() == action;
}
