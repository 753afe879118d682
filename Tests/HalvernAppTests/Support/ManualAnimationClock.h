#pragma once

// The animation clock under a test's hand: while one lives, Qt's animations move only when
// the test advances it.

#include <QAnimationDriver>
#include <QCoreApplication>

class ManualAnimationClock : public QAnimationDriver
{
public:
    ManualAnimationClock() { install(); }
    ~ManualAnimationClock() override { uninstall(); }

    void advance(int milliseconds)
    {
        // In frames, as a screen would, so every step of a curve is taken. Animations just
        // started join the clock from the event loop.
        for (int step = 0; step < milliseconds; step += 16) {
            QCoreApplication::processEvents();
            m_elapsed += qMin(16, milliseconds - step);
            advanceAnimation();
        }
        QCoreApplication::processEvents();
    }
    // Time since the clock last started: the animation timer adds it to its own start.
    qint64 elapsed() const override { return m_elapsed; }

protected:
    void start() override
    {
        m_elapsed = 0;
        QAnimationDriver::start();
    }

private:
    qint64 m_elapsed = 0;
};
