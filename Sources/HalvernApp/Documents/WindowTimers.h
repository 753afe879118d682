#pragma once

// The clock and the delayed calls of the documents window: the folded reload, the search's
// pause after a keystroke and the toast's wait, and the worker File All files on. Tests
// give their own and move the time on by hand instead of sleeping. Main thread only.

#include <QCoro/QCoroTask>

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>

#include <functional>

class QTimer;

class WindowTimers
{
public:
    using Ticket = quint64;

    virtual ~WindowTimers() = default;

    // The real clock and Qt's timers.
    static WindowTimers &system();

    virtual QDateTime now() const = 0;
    // Calls action once, milliseconds from now, unless context is gone by then or the
    // ticket was cancelled first.
    virtual Ticket after(int milliseconds, QObject *context, std::function<void()> action) = 0;
    // A ticket that has fired or was cancelled already is no error.
    virtual void cancel(Ticket ticket) = 0;

    // Resumes the awaiting coroutine milliseconds from now through after(). When context
    // goes first, the coroutine is never resumed.
    QCoro::Task<> pause(int milliseconds, QObject *context);

    // Runs work on a pool thread and resumes the awaiting coroutine on the main thread with
    // its result. The work must not throw.
    virtual QCoro::Task<qint64> offMainThread(std::function<qint64()> work);
    // The same on the window's one thread for a person's actions, each after those asked
    // before it, so a trash and the file that follows it reach the library in that order.
    virtual QCoro::Task<qint64> inOrder(std::function<qint64()> work);
};

// Tells a pausing coroutine its time has come.
class PauseBeacon : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

signals:
    void due();
};

class SystemWindowTimers : public WindowTimers
{
public:
    QDateTime now() const override;
    Ticket after(int milliseconds, QObject *context, std::function<void()> action) override;
    void cancel(Ticket ticket) override;

private:
    Ticket m_next = 0;
    QHash<Ticket, QPointer<QTimer>> m_timers;
};
