// The count of heap calls made by an armed thread; each platform's replacements of the heap
// functions report every call here.
#include "tests/plugin/allocation_counter.h"

#include <atomic>

namespace {
thread_local bool armed = false;
std::atomic<long> counted{0};
} // namespace

void noteAllocation() {
    if (armed)
        counted.fetch_add(1, std::memory_order_relaxed);
}

void armAllocationCounter() {
    counted = 0;
    armed = true;
}

long disarmAllocationCounter() {
    armed = false;
    return counted.load();
}
