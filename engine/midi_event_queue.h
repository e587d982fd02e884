// Ring of timed MIDI events: the plug-in appends with a sample countdown, the render loop takes
// them off as they fall due. The storage is fixed: appending never allocates.
#ifndef BRUMVEX_ENGINE_MIDI_EVENT_QUEUE_H
#define BRUMVEX_ENGINE_MIDI_EVENT_QUEUE_H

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

// What a message does to the voice (SynthEngine::applyEvent), in rising order of what losing it
// costs.
enum class EventWeight : uint8_t {
    Ignored, // nothing: other controllers, aftertouch, system messages, stray data bytes
    Bend,    // pitch bend: the next bend replaces it
    Setting, // pedal down, registered parameter selection and data entry
    Note,    // note-on, program change
    // Note-off, pedal up, all sound off (120), reset all controllers (121), all notes off and the
    // mode messages (123-127): each ends a sound, and one lost leaves a note sounding for good.
    Release,
};

class MidiEventQueue {
public:
    static constexpr int kSize = 1024;

    int nextFree = 0;
    int nextDue = 0;
    // Sample offset (within the block it was queued for) at which the last event handed over
    // fires, whether it took a slot or not; 0 again once that block has ended or every waiting
    // event has fired.
    int lastOffset = 0;
    bool active = false;
    QueuedEvent entries[kSize];

    MidiEventQueue();

    static EventWeight weigh(unsigned char status, unsigned char data1, unsigned char data2);

    // Appends one event due deltaFrames samples into the next block rendered (counted from the
    // event queued before it while events wait). An offset before its predecessor's, or a
    // negative one, is queued to fire right after its predecessor (or at the block's first
    // sample). A message the voice ignores takes no slot, but still holds the events after it to
    // its sample.
    // When kSize - 1 events wait, room is made first: events that change nothing (a repeat of
    // the event before, a release after one that already did its work, a bend replaced by a
    // later one in the same sample) are dropped, which leaves every sample as it was; then
    // every other bend of each run of bends, the newest kept; then the oldest of the lightest
    // waiting events, if it weighs less than this one. The newest waiting event always stays,
    // and the events that stay keep their samples. Returns false when this event is dropped for
    // want of room, which never happens to a Release.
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

private:
    // What the Release events queued since the last event of any other weight have done: each
    // makes some later ones change nothing, as long as no other event comes between.
    struct ReleaseRun {
        uint32_t notesReleased[4] = {}; // a note-off for each note number set
        bool notesOff = false;          // all notes off, a mode message or all sound off
        bool soundOff = false;
        bool pedalUp = false; // pedal up or reset all controllers
        bool reset = false;   // reset all controllers

        bool changesNothing(const QueuedEvent &e) const;
        void add(const QueuedEvent &e);
    };

    int next(int i) const { return i + 1 == kSize ? 0 : i + 1; }
    // An event that takes no slot: the events after it still fire no earlier than it would.
    void pass(int offset);
    bool full() const { return active && next(nextFree) == nextDue; }
    // Room for one more in a full ring, for an event of this weight; false if none was made.
    bool makeRoom(EventWeight weight);
    // The passes of makeRoom. Each marks what it drops, then removeMarked closes the gaps, each
    // dropped event's countdown carried over to the event after it.
    int markUnchanging();
    int markEveryOtherBend();
    void removeMarked();

    // Samples from the newest waiting event to lastOffset, which events handed over after it
    // without taking a slot have moved on.
    int tailGap = 0;
    ReleaseRun tailRun; // the run the newest queued events belong to, if they are Releases
    // The ring is full and neither dropping unchanging events nor thinning bends can free a slot
    // before the next append; lightest is then the least weight among the waiting events but the
    // newest.
    bool settled = false;
    EventWeight lightest = EventWeight::Ignored;
};

inline const QueuedEvent *MidiEventQueue::takeDue() {
    if (!active)
        return nullptr;
    if (nextDue == nextFree) {
        active = false;
        // The next event counts from the start of the block it is queued for.
        lastOffset = 0;
        tailGap = 0;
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

#endif
