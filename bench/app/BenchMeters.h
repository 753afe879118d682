#pragma once

// What the interface's benchmarks watch while the app runs: how late a 10 ms timer on the UI
// thread fires (its stalls), the process's resident memory, and a wait that keeps the event
// loop turning.

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QTimer>

#include <malloc.h>

#include <algorithm>
#include <functional>

// How late each tick of a 10 ms timer comes, while it runs.
class StallMeter
{
public:
    static constexpr int tickMilliseconds = 10;

    StallMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_lateness.append(std::max<double>(0, (now - m_last) / 1e6 - tickMilliseconds));
            m_last = now;
        });
    }
    void start()
    {
        m_lateness.clear();
        m_clock.start();
        m_last = 0;
        m_timer.start(tickMilliseconds);
    }
    void stop() { m_timer.stop(); }
    double longest() const { return m_lateness.isEmpty() ? 0 : *std::max_element(m_lateness.cbegin(), m_lateness.cend()); }
    double percentile99() const
    {
        if (m_lateness.isEmpty())
            return 0;
        QList<double> sorted = m_lateness;
        std::sort(sorted.begin(), sorted.end());
        return sorted.at(qsizetype((sorted.size() - 1) * 0.99));
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    QList<double> m_lateness;
};

inline void waitUntil(const std::function<bool()> &condition, int milliseconds)
{
    QElapsedTimer waited;
    waited.start();
    while (!condition() && waited.elapsed() < milliseconds)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Bytes the heap holds for live allocations (not what it keeps free).
inline qint64 heapInUseKilobytes()
{
    return qint64(mallinfo2().uordblks / 1024);
}

// A figure of /proc/self/status in kilobytes: "VmRSS" (all resident pages), "RssAnon"
// (the heap and other private memory) or "RssFile" (mapped files: the library's pages).
inline qint64 statusKilobytes(const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = field + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

inline qint64 residentKilobytes()
{
    return statusKilobytes("VmRSS");
}
