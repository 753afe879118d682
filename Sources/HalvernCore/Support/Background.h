#pragma once

// Moving work off the main thread and back. The pipelines run on the main (GUI) thread;
// hashing, reading and understanding go to the app's work pool and the awaiting
// coroutine resumes on its own thread when they are done.

#include <QCoreApplication>
#include <QMetaObject>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

// The app's own pool for its background work. Not Qt's global pool: Qt's painting splits large
// fills across that one and waits for them on the UI thread, so library reads queued there
// stalled the windows' frames.
QThreadPool *workPool();

// Runs work on a pool thread (the app's work pool unless one is given) and resumes the caller
// with its result. An exception thrown by the work is rethrown in the caller.
// g++ 12 destroys a lambda with captures twice when it is made inside the co_await
// expression itself: name it first (auto work = [path] {...}; co_await runInBackground(std::move(work));).
template <typename Work>
auto runInBackground(Work work, QThreadPool *pool = workPool())
    -> QCoro::Task<std::invoke_result_t<Work>>
{
    using Result = std::invoke_result_t<Work>;
    // QFuture would wrap a foreign exception in QUnhandledException; carry it across as is.
    std::exception_ptr failure;
    if constexpr (std::is_void_v<Result>) {
        co_await QtConcurrent::run(pool, [&] {
            try {
                work();
            } catch (...) {
                failure = std::current_exception();
            }
        });
        if (failure)
            std::rethrow_exception(failure);
    } else {
        std::optional<Result> result;
        co_await QtConcurrent::run(pool, [&] {
            try {
                result.emplace(work());
            } catch (...) {
                failure = std::current_exception();
            }
        });
        if (failure)
            std::rethrow_exception(failure);
        co_return std::move(*result);
    }
}

// Queues a call onto the main thread; returns at once.
template <typename Call>
void postToMainThread(Call call)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(call), Qt::QueuedConnection);
}

// A pool of one thread: what is started on it runs one piece after another, in order, away
// from the global pool.
class SerialPool : public QThreadPool
{
public:
    explicit SerialPool(const QString &name)
    {
        setMaxThreadCount(1);
        setObjectName(name);
    }
};

// One thread for letting go of large values (tens of thousands of rows take milliseconds to
// free, which a frame cannot spare). Not the global pool: behind a burst's reading there, what
// waits to be freed would stay held until the burst is done.
QThreadPool *releasePool();

// Frees the value on the release thread; returns at once.
template <typename Value>
void releaseInBackground(Value &&value)
{
    releasePool()->start([held = std::forward<Value>(value)]() mutable { [[maybe_unused]] auto gone = std::move(held); });
}

