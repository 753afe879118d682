#pragma once

// Short titles of folders and dates in document rows and in the rename preview.

#include <QDateTime>
#include <QString>

// The folder's name; a year folder ("2024", "2023-24", "2024-2025") is named with its
// parent: "Documents/Taxes/2024" gives "Taxes 2024". Empty for "" and "/".
QString folderTitle(const QString &path);

namespace Discovery {

// The day phrase of a date counted in whole days from the start of today (truncated
// toward zero): "today", "tomorrow", "in 5 days" up to 13, else "on " and the abbreviated
// date. A date the calendar cannot compare counts as today.
QString relative(const QDateTime &date, const QDateTime &now);

}
