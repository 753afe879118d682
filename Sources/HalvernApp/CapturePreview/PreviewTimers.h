#pragma once

// The capture preview's clock: single-shot calls after a delay, and the time now. The app's
// runs on Qt timers and a monotonic clock; tests move a clock of their own, so the 7 s hide,
// the fades and the 2 s notes are tested without waiting. UI thread.

#include <QtGlobal>

#include <functional>
#include <memory>

class PreviewTimers
{
public:
    virtual ~PreviewTimers() = default;

    // Milliseconds on a clock that only moves forward.
    virtual qint64 now() const = 0;
    // Calls call once, delay milliseconds from now, unless stopped first; gives its id (never 0).
    virtual int start(qint64 delay, std::function<void()> call) = 0;
    // An id that already fired, was stopped, or is 0 is ignored.
    virtual void stop(int id) = 0;

    static std::shared_ptr<PreviewTimers> standard();
};
