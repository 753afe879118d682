#include "Background.h"

QThreadPool *releasePool()
{
    // Lives until the process ends, when it waits for what it is still freeing.
    static SerialPool pool(QStringLiteral("com.halvern.release"));
    return &pool;
}
