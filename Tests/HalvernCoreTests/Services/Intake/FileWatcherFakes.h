#pragma once

// Scripted stand-ins for the folder watcher's stream, flush timer and clock: the test says
// which events arrive, moves the clock and fires the flush, so nothing sleeps.

#include "HalvernCore/Platform/FolderEventStream.h"
#include "HalvernCore/Services/Intake/FileWatcher.h"

#include <QDateTime>
#include <QTimeZone>

#include <memory>
#include <optional>

class FakeFolderEventStream : public FolderEventStream
{
public:
    struct State
    {
        bool canStart = true;
        bool running = false;
        int starts = 0;
        QList<Root> roots;
        Callback callback;
        QList<std::function<void()>> delayed; // posted with a delay, run by runDelayed()
    };

    explicit FakeFolderEventStream(std::shared_ptr<State> state)
        : m_state(std::move(state))
    {
    }

    bool start(const QList<Root> &roots, Callback callback) override
    {
        ++m_state->starts;
        if (!m_state->canStart)
            return false;
        m_state->running = true;
        m_state->roots = roots;
        m_state->callback = std::move(callback);
        return true;
    }

    void stop() override
    {
        m_state->running = false;
        m_state->callback = nullptr;
    }

    void post(int delayMilliseconds, std::function<void()> work) override
    {
        if (delayMilliseconds <= 0)
            work();
        else
            m_state->delayed.append(std::move(work));
    }

private:
    std::shared_ptr<State> m_state;
};

class FakeFlushTimer : public FileWatcher::FlushTimer
{
public:
    struct State
    {
        std::optional<qint64> delay; // of the waiting flush
        std::function<void()> flush;
    };

    explicit FakeFlushTimer(std::shared_ptr<State> state)
        : m_state(std::move(state))
    {
    }

    void schedule(qint64 delayMilliseconds, std::function<void()> flush) override
    {
        m_state->delay = delayMilliseconds;
        m_state->flush = std::move(flush);
    }

    void cancel() override { m_state->delay.reset(); }

private:
    std::shared_ptr<State> m_state;
};

// A watcher over the fakes, with a clock the test moves.
struct ScriptedWatcher
{
    std::shared_ptr<FakeFolderEventStream::State> stream = std::make_shared<FakeFolderEventStream::State>();
    std::shared_ptr<FakeFlushTimer::State> timer = std::make_shared<FakeFlushTimer::State>();
    std::shared_ptr<QDateTime> now =
        std::make_shared<QDateTime>(QDateTime(QDate(2024, 5, 1), QTime(9, 0), Qt::UTC));
    FileWatcher watcher{std::make_unique<FakeFolderEventStream>(stream), [clock = now] { return *clock; },
                        std::make_unique<FakeFlushTimer>(timer)};

    void advance(double seconds) { *now = now->addMSecs(qint64(seconds * 1000)); }

    void deliver(const QList<FolderEventStream::Event> &events) const { stream->callback(events); }

    // Fires the waiting flush once its delay has passed on the clock.
    void fireFlush()
    {
        if (!timer->delay)
            return;
        timer->delay.reset();
        timer->flush();
    }
};
