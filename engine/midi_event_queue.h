// Ring of timed MIDI events: the plug-in appends with a sample countdown, the render loop takes
// them off as they fall due.
#pragma once

#include <cstdint>

namespace brumvex {

struct QueuedEvent {
    // For the entry at nextDue: samples still to wait. For the entries behind it: the distance
    // in samples to the event before. -1 once fired.
    int32_t countdown;
    unsigned char status;
    unsigned char data1;
    unsigned char data2;
};

class MidiEventQueue {
public:
    static constexpr int kSize = 1024;

    int nextFree = 0;
    int nextDue = 0;
    // Sample offset (within the block it was queued for) at which the last queued event fires;
    // 0 again once that block has ended.
    int lastOffset = 0;
    bool active = false;
    QueuedEvent entries[kSize];

    MidiEventQueue();

    // Appends one event due deltaFrames samples into the next block rendered (counted from the
    // event queued before it while events wait). Returns false, and drops this event alone, when
    // kSize - 1 events already wait. An offset before its predecessor's, or a negative one, is
    // queued to fire right after its predecessor (or at the block's first sample).
    bool queueEvent(int deltaFrames, unsigned char status, unsigned char data1,
                    unsigned char data2);

    // Called once the block the waiting events were queued for has been rendered: whatever still
    // waits was set beyond that block's end and becomes due at the next block's first sample, in
    // queue order; the next block's offsets count from that block's start.
    void endBlock();

    // Drops every waiting event and returns how many there were.
    int clear();

    // Events queued and not yet fired.
    int waiting() const { return (nextFree - nextDue + kSize) % kSize; }

    // The render loop's side, at the start of a sample: the event due now, marked fired and
    // taken off the ring, or null once none is due at this sample. The queue falls idle when it
    // has fired everything it holds.
    const QueuedEvent *takeDue();
    // After takeDue has returned null: lets samples pass, at most limit (>= 1), up to the one at
    // which the next event is due, and returns how many passed.
    int wait(int limit);
};

inline const QueuedEvent *MidiEventQueue::takeDue() {
    if (!active)
        return nullptr;
    if (nextDue == nextFree) {
        active = false;
        return nullptr;
    }
    QueuedEvent &e = entries[nextDue];
    // A negative countdown can only come from a direct write; it fires like 0.
    if (e.countdown > 0)
        return nullptr;
    e.countdown = -1;
    nextDue = (nextDue + 1) % kSize;
    return &e;
}

inline int MidiEventQueue::wait(int limit) {
    if (!active)
        return limit;
    QueuedEvent &e = entries[nextDue];
    const int run = e.countdown < limit ? e.countdown : limit;
    e.countdown -= run;
    return run;
}

} // namespace brumvex
