#pragma once

// Handing the heap's freed pages back to the system. A trim holds the heap's locks while it
// walks them, so every thread that allocates waits behind it: while a burst of files is under
// way it would stall the windows, and the burst's own trim, once it is over, does the work.

namespace HeapRelease {

// A burst of files begins or ends; bursts may overlap.
void burstBegan();
void burstEnded();
bool duringBurst();

// Trims on a thread of its own, unless a burst is under way.
void trimUnlessBusy();

// The heap's settings for the whole process, set once at start-up before other threads run:
// a block from this size on (a decoded picture, a page's text, a list of rows) is mapped on its
// own and handed back as soon as it is freed, instead of leaving a hole in the heap that only
// a trim gives back. Left alone, glibc raises this size to that of the largest block freed so
// far (up to 32 MiB), after which a burst's pictures stay resident.
inline constexpr int separatelyMappedFrom = 128 * 1024;
void settleHeap();

} // namespace HeapRelease
