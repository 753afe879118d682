#pragma once

// What the interface's benchmarks watch while the app runs: how late a 10 ms timer on the UI
// thread fires (its stalls), the process's resident memory, and a wait that keeps the event
// loop turning.

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QTimer>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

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

// Bytes the heap has taken from the system (in use or kept free), over all its arenas.
inline qint64 heapHeldKilobytes()
{
    const struct mallinfo2 info = mallinfo2();
    return qint64((info.arena + info.hblkhd) / 1024);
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

// The process's resident memory sampled every few milliseconds on a thread of its own, so a
// busy UI thread cannot hide a peak: the largest sample, when it came, and the kernel's own
// high-water mark over the same span (reset at the start, where the kernel allows it).
class ResidentSampler
{
public:
    static constexpr int intervalMilliseconds = 5;

    ~ResidentSampler() { stop(); }
    void start()
    {
        stop();
        m_peakKilobytes = 0;
        m_peakSeconds = 0;
        m_samples = 0;
        // "5" resets VmHWM to the current resident size (Linux 4.0 on).
        if (const int clear = ::open("/proc/self/clear_refs", O_WRONLY | O_CLOEXEC); clear >= 0) {
            m_highWaterReset = ::write(clear, "5", 1) == 1;
            ::close(clear);
        }
        m_running = true;
        m_thread = std::thread([this] { sample(); });
    }
    void stop()
    {
        m_running = false;
        if (m_thread.joinable())
            m_thread.join();
    }
    qint64 peakKilobytes() const { return m_peakKilobytes; }
    double peakSeconds() const { return m_peakSeconds; }
    qint64 samples() const { return m_samples; }
    // The kernel's high-water mark since start(); -1 when it could not be reset.
    qint64 highWaterKilobytes() const;

private:
    void sample()
    {
        const int statm = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
        if (statm < 0)
            return;
        const long pageKilobytes = ::sysconf(_SC_PAGESIZE) / 1024;
        const auto began = std::chrono::steady_clock::now();
        char text[128];
        while (m_running) {
            const ssize_t length = ::pread(statm, text, sizeof text - 1, 0);
            if (length > 0) {
                text[length] = 0;
                long size = 0, resident = 0;
                if (std::sscanf(text, "%ld %ld", &size, &resident) == 2) {
                    ++m_samples;
                    if (resident * pageKilobytes > m_peakKilobytes) {
                        m_peakKilobytes = resident * pageKilobytes;
                        m_peakSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
                    }
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(intervalMilliseconds));
        }
        ::close(statm);
    }

    std::thread m_thread;
    std::atomic<bool> m_running = false;
    bool m_highWaterReset = false;
    // Written by the sampling thread only while it runs; read once it is stopped.
    qint64 m_peakKilobytes = 0;
    double m_peakSeconds = 0;
    qint64 m_samples = 0;
};

inline qint64 ResidentSampler::highWaterKilobytes() const
{
    return m_highWaterReset ? statusKilobytes("VmHWM") : -1;
}
