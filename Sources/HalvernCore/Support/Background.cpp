#include "Background.h"

QThreadPool *releasePool()
{
    // Lives until the process ends, when it waits for what it is still freeing.
    static QThreadPool pool;
    static const bool settled = [] {
        pool.setMaxThreadCount(1);
        pool.setObjectName(QStringLiteral("com.halvern.release"));
        return true;
    }();
    Q_UNUSED(settled)
    return &pool;
}
