#include "HalvernCore/Support/HeapRelease.h"

#include "HalvernCore/Support/Background.h"

#include <QThreadPool>

#include <malloc.h>

#include <atomic>

namespace HeapRelease {

namespace {

std::atomic<int> bursts = 0;

}

void burstBegan()
{
    bursts.fetch_add(1, std::memory_order_relaxed);
}

void burstEnded()
{
    bursts.fetch_sub(1, std::memory_order_relaxed);
}

bool duringBurst()
{
    return bursts.load(std::memory_order_relaxed) > 0;
}

void trim()
{
    // Not on the global pool: Qt's painting splits its fills across that pool's threads and
    // the UI thread waits for them, so none of them may be the one stuck in a trim. One trim
    // at a time: asked again before it starts, the one waiting does.
    static SerialPool *const trimming = new SerialPool(QStringLiteral("com.halvern.heap-trim"));
    static std::atomic<bool> pending = false;
    if (pending.exchange(true))
        return;
    trimming->start([] {
        pending = false;
        malloc_trim(0);
    });
}

void trimUnlessBusy()
{
    if (!duringBurst())
        trim();
}

void settleHeap()
{
    mallopt(M_MMAP_THRESHOLD, separatelyMappedFrom);
    // The top of the heap goes back once this much of it is free.
    mallopt(M_TRIM_THRESHOLD, 2 * separatelyMappedFrom);
}

} // namespace HeapRelease
