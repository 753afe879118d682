#pragma once

// The capture preview's clock, moved by the test: advance() fires what falls due, in
// order, each at its own moment.

#include "HalvernApp/CapturePreview/PreviewTimers.h"

#include <functional>
#include <map>
#include <utility>

class FakePreviewTimers : public PreviewTimers
{
public:
    qint64 now() const override { return m_now; }

    int start(qint64 delay, std::function<void()> call) override
    {
        const int id = ++m_lastId;
        m_pending.emplace(id, Pending{m_now + std::max<qint64>(0, delay), std::move(call)});
        return id;
    }

    void stop(int id) override { m_pending.erase(id); }

    void advance(qint64 milliseconds)
    {
        const qint64 until = m_now + milliseconds;
        for (;;) {
            auto next = m_pending.end();
            for (auto entry = m_pending.begin(); entry != m_pending.end(); ++entry) {
                if (entry->second.due <= until && (next == m_pending.end() || entry->second.due < next->second.due))
                    next = entry;
            }
            if (next == m_pending.end())
                break;
            m_now = next->second.due;
            std::function<void()> call = std::move(next->second.call);
            m_pending.erase(next);
            call();
        }
        m_now = until;
    }
    // Moves to an absolute moment.
    void advanceTo(qint64 moment) { advance(moment - m_now); }

    size_t pending() const { return m_pending.size(); }

private:
    struct Pending
    {
        qint64 due;
        std::function<void()> call;
    };
    std::map<int, Pending> m_pending; // by id: equal due times fire in the order started
    qint64 m_now = 0;
    int m_lastId = 0;
};
