#pragma once

// The desktop's dialog that asks where to save a file, window-modal over the window in
// front. UI thread.

#include <QString>

#include <optional>

class QWidget;

namespace SavePanel {

// The chosen path, or none when the person cancels. filter is a Qt name filter such as
// "CSV (*.csv)"; no starting folder is set beyond the proposed name's.
std::optional<QString> choose(QWidget *parent, const QString &proposedName, const QString &filter);

}
