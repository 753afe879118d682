#pragma once

// The interface's logging categories, named "com.halvern.app.<Component>" like the
// core's. Debug marks skipped items, warnings mark failures.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcSymbols)     // "Symbols": symbol names and their drawings
Q_DECLARE_LOGGING_CATEGORY(lcThumbs)      // "Thumbs": previews and thumbnails
Q_DECLARE_LOGGING_CATEGORY(lcFileActions) // "FileActions": open, reveal, copy
