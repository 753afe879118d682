#pragma once

// Lets GoogleTest print Qt texts readably in failure messages instead of as raw bytes.
// Qt's types live in the global namespace, so the printers do too.

#include <QString>

#include <ostream>

inline void PrintTo(const QString &text, std::ostream *stream)
{
    *stream << '"' << text.toStdString() << '"';
}
