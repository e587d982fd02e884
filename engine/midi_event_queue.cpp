// Appending to the event queue: the plug-in's side of the ring.
#include "engine/midi_event_queue.h"

namespace brumvex {

MidiEventQueue::MidiEventQueue() {
    for (QueuedEvent &e : entries) {
        e.countdown = -1;
        e.status = 0xFF;
        e.data1 = 0xFF;
        e.data2 = 0xFF;
    }
}

bool MidiEventQueue::queueEvent(int deltaFrames, unsigned char status, unsigned char data1,
                                unsigned char data2) {
    const int next = (nextFree + 1) % kSize;
    // Bringing nextFree onto nextDue would make every waiting event look fired.
    if (active && next == nextDue)
        return false;
    int offset = deltaFrames < 0 ? 0 : deltaFrames;
    QueuedEvent &e = entries[nextFree];
    if (!active) {
        e.countdown = offset;
    } else {
        if (offset < lastOffset)
            offset = lastOffset;
        e.countdown = offset - lastOffset;
    }
    e.status = status;
    e.data1 = data1;
    e.data2 = data2;
    lastOffset = offset;
    nextFree = next;
    // Published last: the entry is complete before the queue counts as active.
    active = true;
    return true;
}

// A host may set deltaFrames far beyond its block (seconds, or INT32_MAX): held back that long,
// the event would make every later one wait behind it. It fires at the next block's first
// sample instead of the block's last: that is the earliest sample not before the one asked for,
// an offset of exactly the block length (a common host slip) lands on its very sample, and the
// block size, unknown when events arrive, need not be known at all.
void MidiEventQueue::endBlock() {
    if (!active)
        return;
    for (int i = nextDue; i != nextFree; i = (i + 1) % kSize)
        entries[i].countdown = 0;
    lastOffset = 0;
    active = nextDue != nextFree;
}

int MidiEventQueue::clear() {
    const int dropped = active ? waiting() : 0;
    for (; nextDue != nextFree; nextDue = (nextDue + 1) % kSize)
        entries[nextDue].countdown = -1;
    lastOffset = 0;
    active = false;
    return dropped;
}

} // namespace brumvex
