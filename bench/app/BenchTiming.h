#pragma once

// Timing for the interface's benchmarks: the median of several rounds, in milliseconds.

#include <QElapsedTimer>
#include <QList>

#include <algorithm>
#include <functional>

inline double medianMilliseconds(int rounds, const std::function<void()> &work)
{
    QList<double> times;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.append(timer.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times.at(times.size() / 2);
}
