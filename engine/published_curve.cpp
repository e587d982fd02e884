// The hand-over of a published curve between the writers and the reader.
#include "engine/published_curve.h"

namespace brumvex {

PublishedCurve::PublishedCurve(int size)
    : length(size),
      storage(3 * static_cast<std::size_t>(size)), buffers{storage.get(), storage.get() + size,
                                                           storage.get() +
                                                               2 * static_cast<std::size_t>(size)},
      frontCurve(buffers[0]) {}

void PublishedCurve::publish(float key) {
    keys[back] = key;
    // Publishes the buffer and takes back the one in the middle: either never taken up, or just
    // handed back by the reader, whose reads of it the exchange orders before our writes.
    back = middle.exchange(back | kFresh, std::memory_order_acq_rel) & kIndex;
    lastKey = key;
}

// Hands the reader's buffer back to the middle and takes the newest one.
void PublishedCurve::takeUpNewest() {
    front = middle.exchange(front, std::memory_order_acq_rel) & kIndex;
    frontCurve = buffers[front];
    frontKey = keys[front];
}

} // namespace brumvex
