#pragma once

// The short times and detail lines of the tray panel's recent screenshots.

#include "HalvernCore/Models/Screenshot.h"

#include <QDateTime>
#include <QString>

namespace MenuBarTime {

// "Just now" under a minute (a future date included), then "5m ago", "3h ago", "6d ago",
// and from seven days on the abbreviated date.
QString ago(const QDateTime &date, const QDateTime &now);

}

// The label's name (none for unknown), the application and the time, joined with " · ".
QString detailLine(const Screenshot &record, const QDateTime &now);
