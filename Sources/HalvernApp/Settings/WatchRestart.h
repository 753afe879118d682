#pragma once

// Restarting the folder watcher after the person changes a folder list, so the change takes
// effect at once. Does nothing until the core has started; main thread.

void restartWatching();
