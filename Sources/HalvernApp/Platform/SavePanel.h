#pragma once

// The desktop's dialog that asks where to save a file, window-modal over the window in
// front, opening in the person's Documents folder. Where the desktop's file chooser portal
// (org.freedesktop.portal.FileChooser, SaveFile) runs, it asks, so the dialog is the
// desktop's own; elsewhere Qt's file dialog does. UI thread; waits for the answer.

#include <QDBusConnection>
#include <QString>

#include <optional>

class QWidget;

namespace SavePanel {

// Where the dialog opens: the Documents folder, else the home folder.
QString startFolder();

// The chosen path, or none when the person cancels. filter is a Qt name filter such as
// "CSV (*.csv)"; proposedName the file's name.
std::optional<QString> choose(QWidget *parent, const QString &proposedName, const QString &filter);
// The same, asking the portal on that bus first and opening in that folder.
std::optional<QString> choose(QWidget *parent, const QString &proposedName, const QString &filter,
                              const QDBusConnection &bus, const QString &folder);

}
