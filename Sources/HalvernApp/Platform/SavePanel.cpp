#include "HalvernApp/Platform/SavePanel.h"

#include <QFileDialog>

std::optional<QString> SavePanel::choose(QWidget *parent, const QString &proposedName, const QString &filter)
{
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(filter);
    dialog.selectFile(proposedName);
    // Over its window only: the rest of the app stays usable.
    dialog.setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}
