#pragma once

// The launch operations that keep the login item in line with the settings. An installed
// copy (below /usr, /opt or ~/.local) starts at login when the person wants it; a copy run
// from a build tree never registers itself. Main thread.

#include "HalvernCore/Platform/LoginItem.h"

#include <QString>

namespace Journey {

// Whether the running program is installed.
bool isInstalled();
// Whether the program at that path, symbolic links resolved, lies below /usr/, /opt/ or
// home + "/.local/".
bool isInstalled(const QString &executable, const QString &home);

// Nothing to offer here: a package manager puts the app in place.
void offerMoveToApplications();

// Registers the login item when launchAtLogin is on and it is not enabled, unregisters it
// when the setting is off and it is enabled; only for an installed copy. Failures are
// dropped: the next launch tries again.
void syncLoginItem();
void syncLoginItem(const LoginItem &item, bool installed);

}
