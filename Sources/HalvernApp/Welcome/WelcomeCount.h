#pragma once

// How many files the welcome flow counts in a folder: the folders step shows it per folder,
// the reading step sums it as the goal of the first reading.

#include <QString>
#include <QtGlobal>

namespace WelcomeCount {

// The complete regular files lying directly in the folder: hidden entries, folders,
// symbolic links, other kinds of file and unfinished files (partial downloads, office
// locks) are left out. A path that cannot be listed as a folder counts 0. Any thread.
qint64 files(const QString &folder);

}
