#pragma once

// Copying to the desktop's clipboard. Main thread only.

#include <QString>

// Puts the picture of the file and the file's URL on the clipboard, in that order. An
// unreadable file (gone, no picture, too large to hold) leaves the clipboard as it was
// and returns false.
bool copyImage(const QString &path);
