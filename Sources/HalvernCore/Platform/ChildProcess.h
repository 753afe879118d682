#pragma once

// The programs the app starts end with it: a child is sent SIGTERM by the kernel the moment
// the thread that started it goes, whether the app quits, crashes or is killed. Without this
// a long-running child (a settings monitor, say) is handed to init and runs on for good.

class QProcess;

namespace ChildProcess {

// Call before start(). The child checks that its parent is still there once the request
// stands, so a parent gone in between does not leave it running either.
void endWithParent(QProcess &process);

}
