#include "HalvernCore/Support/HeapRelease.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdlib>
#include <thread>

namespace {

// The compiler may drop a block that is allocated and freed unused; this one counts as used.
void keep(void *block)
{
    asm volatile("" : : "r"(block) : "memory");
}

// Whether a block of this size is mapped on its own (freed, it goes straight back to the
// system) rather than carved from the heap. Asked on a thread of its own, whose heap holds no
// free room left by the tests' set-up that could serve the block first.
bool mappedOnItsOwn(size_t size)
{
    bool mapped = false;
    std::thread([&] {
        const size_t before = mallinfo2().hblks;
        void *block = std::malloc(size);
        keep(block);
        mapped = mallinfo2().hblks > before;
        std::free(block);
    }).join();
    return mapped;
}

}

// Once settled, a large block freed does not raise the size from which blocks are mapped: the
// next picture-sized block is mapped and handed back again, a small one still comes from the heap.
TEST(HeapRelease, keepsLargeBlocksMappedAfterALargerOneIsFreed)
{
    HeapRelease::settleHeap();
    void *large = std::malloc(8 * 1024 * 1024);
    keep(large);
    std::free(large);

    const struct {
        size_t size;
        bool mapped;
    } cases[] = {
        {size_t(HeapRelease::separatelyMappedFrom) * 2, true},
        {1024 * 1024, true},
        {4 * 1024 * 1024, true},
        {size_t(HeapRelease::separatelyMappedFrom) / 4, false},
    };
    for (const auto &test : cases)
        EXPECT_EQ(mappedOnItsOwn(test.size), test.mapped) << test.size << " bytes";
}

TEST(HeapRelease, trimsWaitWhileABurstIsUnderWay)
{
    EXPECT_FALSE(HeapRelease::duringBurst());
    HeapRelease::burstBegan();
    HeapRelease::burstBegan();
    HeapRelease::burstEnded();
    EXPECT_TRUE(HeapRelease::duringBurst()) << "bursts overlap: one is still under way";
    HeapRelease::burstEnded();
    EXPECT_FALSE(HeapRelease::duringBurst());
}
