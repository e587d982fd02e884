// The hand-over of a published curve between the writers and the reader.
#include "engine/published_curve.h"

namespace brumvex {

namespace {

// What every reader reads before the first publish: never written, so its pages stay the
// system's shared zero page.
const float *zeros() {
    alignas(64) static const float table[PublishedCurve::kMaxSize] = {};
    return table;
}

} // namespace

PublishedCurve::PublishedCurve(int size) : length(size), frontCurve(zeros()) {}

void PublishedCurve::publish(SharedCurve curve, float key) {
    curves[back] = std::move(curve);
    keys[back] = key;
    // Publishes the slot and takes back the one in the middle: either never taken up, or just
    // handed back by the reader, whose reads of its curve the exchange orders before the release.
    back = middle.exchange(back | kFresh, std::memory_order_acq_rel) & kIndex;
    curves[back].reset();
    lastKey = key;
}

// Hands the reader's slot back to the middle and takes the newest one.
void PublishedCurve::takeUpNewest() {
    front = middle.exchange(front, std::memory_order_acq_rel) & kIndex;
    frontCurve = curves[front].get();
    frontKey = keys[front];
}

} // namespace brumvex
