#pragma once

// The notification names the shell declares besides the core's. Nothing observes them: the
// inbox and search requests a link or an action makes have no listener yet.

#include "HalvernCore/Platform/NotificationCenter.h"

namespace Notifications {
inline const QString showInbox = QStringLiteral("halvernShowInbox");
inline const QString focusSearch = QStringLiteral("halvernFocusSearch");
}
