/*
 * Keeps delayed calls in a list against a count of elapsed milliseconds and moves a wall-clock
 * time in step with it. after() queues a call and cancel() drops it by ticket, while advance()
 * stops at each due moment to run its call there, so an action that reads now() sees its own due
 * time. Background work does not wait for this clock.
 */
#pragma once

// Window timers on a clock the test moves: nothing fires until advance() passes its time.

#include "HalvernApp/Documents/WindowTimers.h"

#include <QList>
#include <QPointer>
#include <QTimeZone>

#include <algorithm>

class FakeWindowTimers : public WindowTimers
{
public:
    explicit FakeWindowTimers(QDateTime now = QDateTime(QDate(2025, 3, 14), QTime(10, 30), QTimeZone::utc()))
        : m_now(std::move(now))
    {
    }

    QDateTime now() const override { return m_now; }

    Ticket after(int milliseconds, QObject *context, std::function<void()> action) override
    {
        // Due times count from the elapsed time, so a call queued by an action that fires at 50
        // with a delay of 100 is due at 150, and the same advance(200) still reaches it.
        m_pending.append(Pending{++m_next, m_elapsed + milliseconds, context, std::move(action)});
        return m_next;
    }

    void cancel(Ticket ticket) override
    {
        m_pending.removeIf([ticket](const Pending &pending) { return pending.ticket == ticket; });
    }

    // Moves the clock on, firing every call that falls due on the way, in time order.
    void advance(int milliseconds)
    {
        const qint64 end = m_elapsed + milliseconds;
        while (true) {
            auto next = std::min_element(m_pending.begin(), m_pending.end(), [](const Pending &a, const Pending &b) {
                return a.due < b.due || (a.due == b.due && a.ticket < b.ticket);
            });
            if (next == m_pending.end() || next->due > end)
                break;
            // Copied and removed before it runs, because the action may queue or cancel calls and
            // so invalidate the iterator.
            const Pending due = *next;
            m_pending.erase(next);
            m_now = m_now.addMSecs(due.due - m_elapsed);
            m_elapsed = due.due;
            // The pointer turns null when the context is destroyed, and its call is then dropped.
            if (due.context)
                due.action();
        }
        m_now = m_now.addMSecs(end - m_elapsed);
        m_elapsed = end;
    }

    qsizetype pendingCount() const { return m_pending.size(); }

    // Work meant for a worker runs inline, at once, unless workOnThreads is set.
    QCoro::Task<qint64> offMainThread(std::function<qint64()> work) override
    {
        if (workOnThreads)
            co_return co_await WindowTimers::offMainThread(std::move(work));
        co_return work();
    }
    QCoro::Task<qint64> inOrder(std::function<qint64()> work) override
    {
        if (workOnThreads)
            co_return co_await WindowTimers::inOrder(std::move(work));
        co_return work();
    }
    bool workOnThreads = false;

private:
    struct Pending
    {
        Ticket ticket;
        qint64 due;
        QPointer<QObject> context;
        std::function<void()> action;
    };

    QDateTime m_now;
    qint64 m_elapsed = 0;
    Ticket m_next = 0;
    QList<Pending> m_pending;
};
