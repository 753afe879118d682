#pragma once

// Asking before an operation that cannot be undone: a dialog with a title, a message, a
// destructive button and Cancel. Cancel, Escape or closing the dialog answers no. Main
// thread.

#include <QString>

#include <functional>

class QMessageBox;
class QWidget;

struct Confirmation
{
    QString title;
    QString message;
    QString action; // the destructive button
};

// True only when the person pressed the action button.
using Confirmer = std::function<bool(const Confirmation &confirmation)>;

// The dialog, not yet shown; the caller owns it.
QMessageBox *confirmationBox(QWidget *parent, const Confirmation &confirmation);
// A modal QMessageBox over parent.
bool confirmDestructive(QWidget *parent, const Confirmation &confirmation);
