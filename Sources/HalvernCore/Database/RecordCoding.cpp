#include "HalvernCore/Database/RecordCoding.h"

#include <QThread>

#include <algorithm>

namespace RecordCoding {

QThreadPool *decodingPool()
{
    // Decoding keeps pace with one stepping statement on two or three threads; more would
    // only take cores from the rest of the app.
    static QThreadPool pool;
    static const bool settled = [] {
        pool.setObjectName(QStringLiteral("com.halvern.decoding"));
        pool.setMaxThreadCount(std::clamp(QThread::idealThreadCount() - 1, 1, 3));
        return true;
    }();
    Q_UNUSED(settled)
    return &pool;
}

} // namespace RecordCoding
