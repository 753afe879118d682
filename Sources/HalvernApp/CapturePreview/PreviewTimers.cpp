/*
 * Runs each delayed call on its own single-shot QTimer, kept in a table by id until it fires or is
 * stopped.
 */
#include "HalvernApp/CapturePreview/PreviewTimers.h"

#include <QElapsedTimer>
#include <QHash>
#include <QTimer>

namespace {

class QtTimers : public PreviewTimers
{
public:
    QtTimers() { m_clock.start(); }
    // Deleting the pending timers drops their calls, so none can reach this object after it is
    // gone.
    ~QtTimers() override { qDeleteAll(m_timers); }

    qint64 now() const override { return m_clock.elapsed(); }

    int start(qint64 delay, std::function<void()> call) override
    {
        const int id = ++m_lastId;
        auto *timer = new QTimer;
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer, &QTimer::timeout, [this, id, call = std::move(call)] {
            // The id leaves the table before the call runs, so the call may stop its own id or
            // start new timers. The timer is still emitting its signal here, hence deleteLater.
            if (QTimer *fired = m_timers.take(id))
                fired->deleteLater();
            call();
        });
        m_timers.insert(id, timer);
        // A negative delay counts as 0, which still fires from the event loop and not inside
        // start.
        timer->start(int(std::max<qint64>(0, delay)));
        return id;
    }

    void stop(int id) override
    {
        if (QTimer *timer = m_timers.take(id)) {
            timer->stop();
            timer->deleteLater();
        }
    }

private:
    QElapsedTimer m_clock;
    QHash<int, QTimer *> m_timers;
    int m_lastId = 0;
};

}

std::shared_ptr<PreviewTimers> PreviewTimers::standard()
{
    return std::make_shared<QtTimers>();
}
