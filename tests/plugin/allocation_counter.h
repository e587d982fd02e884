// Counts heap allocations and frees made by the calling thread while armed.
#ifndef BRUMVEX_TESTS_ALLOCATION_COUNTER_H
#define BRUMVEX_TESTS_ALLOCATION_COUNTER_H

void armAllocationCounter();
// Returns the number of allocations and frees since arming, and stops counting.
long disarmAllocationCounter();

#endif
