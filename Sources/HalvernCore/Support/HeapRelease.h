#pragma once

// Handing the heap's freed pages back to the system. A trim holds each arena's lock while it
// walks it, so the threads that allocate there wait behind it: while a burst of files is under
// way the engine trims at its own pace, and the windows' trims after their loads wait.

namespace HeapRelease {

// A burst of files begins or ends; bursts may overlap.
void burstBegan();
void burstEnded();
bool duringBurst();

// Trims on a thread of its own; a trim asked while one waits to start is that one.
void trim();
// The same, unless a burst is under way.
void trimUnlessBusy();

// The heap's settings for the whole process, set once at start-up before other threads run:
// a block from this size on (a decoded picture, a page's text, a list of rows) is mapped on its
// own and handed back as soon as it is freed, instead of leaving a hole in the heap that only
// a trim gives back. Left alone, glibc raises this size to that of the largest block freed so
// far (up to 32 MiB), after which a burst's pictures stay resident.
inline constexpr int separatelyMappedFrom = 128 * 1024;
void settleHeap();

} // namespace HeapRelease
