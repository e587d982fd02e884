// Counts heap allocations and frees made by the calling thread while armed. A test program links
// allocation_counter.cpp and its platform's replacements of the heap functions.
#ifndef BRUMVEX_TESTS_PLUGIN_ALLOCATION_COUNTER_H
#define BRUMVEX_TESTS_PLUGIN_ALLOCATION_COUNTER_H

void armAllocationCounter();
// Returns the number of allocations and frees since arming, and stops counting.
long disarmAllocationCounter();

// Called by the replacements on every allocation and every free of a non-null pointer.
void noteAllocation();

#endif
