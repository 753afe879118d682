#pragma once

// Showing one existing file or folder selected in the file manager, for the settings
// pages. A leading "~" is the home folder; a path where nothing exists does nothing.
// Nothing is ever opened or launched. Main thread.

#include <QString>

#include <functional>

// The full path of something that exists, shown by the desktop's file manager.
using Revealer = std::function<void(const QString &fullPath)>;

// Through FileActions::shared().
void reveal(const QString &path);
void reveal(const QString &path, const Revealer &show);
