/*
 * Provides the window's delayed calls with one single-shot QTimer per ticket, and its background
 * work with coroutines over runInBackground. pause() is built on after(), so another
 * implementation of after() governs the pauses too.
 */
#include "HalvernApp/Documents/WindowTimers.h"

#include "HalvernCore/Support/Background.h"

#include <QCoro/QCoroSignal>
#include <QTimer>

WindowTimers &WindowTimers::system()
{
    static SystemWindowTimers timers;
    return timers;
}

QDateTime SystemWindowTimers::now() const
{
    return QDateTime::currentDateTimeUtc();
}

WindowTimers::Ticket SystemWindowTimers::after(int milliseconds, QObject *context, std::function<void()> action)
{
    // Counted up before use, so the first ticket is 1.
    const Ticket ticket = ++m_next;
    // Parented to the context, so the timer and its call go with it.
    auto *timer = new QTimer(context);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, timer, [this, ticket, timer, action = std::move(action)] {
        // The entry goes before the action runs, so an action that cancels its own ticket finds
        // nothing. The timer is still emitting here, hence deleteLater() and not delete.
        m_timers.remove(ticket);
        timer->deleteLater();
        action();
    });
    m_timers.insert(ticket, timer);
    timer->start(milliseconds);
    return ticket;
}

void SystemWindowTimers::cancel(Ticket ticket)
{
    // An unknown ticket, or a timer that went with its context, yields a null pointer and is
    // skipped.
    if (const QPointer<QTimer> timer = m_timers.take(ticket)) {
        timer->stop();
        timer->deleteLater();
    }
}

QCoro::Task<> WindowTimers::pause(int milliseconds, QObject *context)
{
    auto *beacon = new PauseBeacon(context);
    after(milliseconds, beacon, [beacon] { emit beacon->due(); });
    co_await qCoro(beacon, &PauseBeacon::due);
    beacon->deleteLater();
}

QCoro::Task<qint64> WindowTimers::offMainThread(std::function<qint64()> work)
{
    auto running = runInBackground(std::move(work));
    co_return co_await std::move(running);
}

QCoro::Task<qint64> WindowTimers::inOrder(std::function<qint64()> work)
{
    // Lives until the process ends, when it waits for the action under way.
    static SerialPool actions(QStringLiteral("com.halvern.windowActions"));
    auto running = runInBackground(std::move(work), &actions);
    co_return co_await std::move(running);
}
