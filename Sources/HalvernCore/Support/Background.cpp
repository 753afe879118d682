#include "HalvernCore/Support/Background.h"

#include <QThread>

QThreadPool *releasePool()
{
    // Lives until the process ends, when it waits for what it is still freeing.
    static SerialPool pool(QStringLiteral("com.halvern.release"));
    return &pool;
}

QThreadPool *workPool()
{
    static QThreadPool pool;
    static const bool settled = [] {
        pool.setObjectName(QStringLiteral("com.halvern.work"));
        pool.setMaxThreadCount(QThread::idealThreadCount());
        // As Qt does for its global pool: the application waits for the work under way as it ends.
        qAddPostRoutine([] { pool.waitForDone(); });
        return true;
    }();
    Q_UNUSED(settled)
    return &pool;
}
