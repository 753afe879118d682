#pragma once

// Paths as a person reads them, with their home folder written as "~". Any thread.

#include <QString>

namespace HomePath {

// The path with the home folder written as "~" ("~/Documents/Invoices"); a path outside the
// home folder as it is.
QString abbreviated(const QString &path);

}
