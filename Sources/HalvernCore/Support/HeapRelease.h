#pragma once

// Handing the heap's freed pages back to the system. A trim holds the heap's locks while it
// walks them, so every thread that allocates waits behind it: while a burst of files is under
// way it would stall the windows, and the burst's own trim, once it is over, does the work.

namespace HeapRelease {

// A burst of files begins or ends; bursts may overlap.
void burstBegan();
void burstEnded();
bool duringBurst();

// Trims on a pool thread, unless a burst is under way.
void trimUnlessBusy();

} // namespace HeapRelease
