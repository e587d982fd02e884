// Appending to the event queue: the plug-in's side of the ring, and the room a full ring makes.
#include "engine/midi_event_queue.h"

namespace brumvex {

namespace {

// Marks an entry that makeRoom drops until removeMarked closes the gap. A status byte below 0x80
// is a stray data byte, which the voice ignores and the ring therefore never holds.
constexpr unsigned char kDropped = 0x00;

// A message as SynthEngine::applyEvent reads it: any channel, data bytes modulo 128.
struct Message {
    int kind;
    int data1;
    int data2;
};

Message read(unsigned char status, unsigned char data1, unsigned char data2) {
    return {status & 0xF0, data1 & 0x7F, data2 & 0x7F};
}

Message read(const QueuedEvent &e) {
    return read(e.status, e.data1, e.data2);
}

EventWeight weightOf(const QueuedEvent &e) {
    return MidiEventQueue::weigh(e.status, e.data1, e.data2);
}

bool isNoteOff(const Message &m) {
    return m.kind == 0x80 || (m.kind == 0x90 && m.data2 == 0);
}

// Bends and settings with the same key do the same: the second of two in a row changes nothing
// (the voice's state is what the first left). -1 for every other event.
int sameEffectKey(const QueuedEvent &e) {
    const Message m = read(e);
    if (m.kind == 0xE0)
        return 0x10000 | m.data2 << 7 | m.data1;
    if (m.kind != 0xB0)
        return -1;
    switch (m.data1) {
    case 64:
        return m.data2 >= 64 ? 0x20000 : -1; // down; up is a Release
    case 98:
    case 99:
        return 0x30000; // either deselects registered parameters
    case 6:
    case 38:
    case 100:
    case 101:
        return 0x40000 | m.data1 << 7 | m.data2;
    default:
        return -1;
    }
}

} // namespace

MidiEventQueue::MidiEventQueue() {
    for (QueuedEvent &e : entries) {
        e.countdown = -1;
        e.status = 0xFF;
        e.data1 = 0xFF;
        e.data2 = 0xFF;
    }
}

// The voice's answers to MIDI are SynthEngine::applyEvent and controlChange: what they pass over
// is Ignored here.
EventWeight MidiEventQueue::weigh(unsigned char status, unsigned char data1, unsigned char data2) {
    const Message m = read(status, data1, data2);
    switch (m.kind) {
    case 0x80:
        return EventWeight::Release;
    case 0x90:
        return m.data2 == 0 ? EventWeight::Release : EventWeight::Note;
    case 0xC0:
        return EventWeight::Note;
    case 0xE0:
        return EventWeight::Bend;
    case 0xB0:
        switch (m.data1) {
        case 6:
        case 38:
        case 98:
        case 99:
        case 100:
        case 101:
            return EventWeight::Setting;
        case 64:
            return m.data2 >= 64 ? EventWeight::Setting : EventWeight::Release;
        case 120:
        case 121:
        case 123:
        case 124:
        case 125:
        case 126:
        case 127:
            return EventWeight::Release;
        default:
            return EventWeight::Ignored;
        }
    default:
        return EventWeight::Ignored;
    }
}

// After a note-off, the note is released or held by the pedal, and a second one for it changes
// nothing; nor does any note-off after all notes off, whose note is gone. Pedal up, and reset
// all controllers (which lets the pedal up), leave the pedal up: no Release puts it down again.
// All sound off also leaves the filter and chorus lines empty and the envelopes idle, and nothing
// but a note-on fills them again. Only a Release may follow for any of this to hold.
bool MidiEventQueue::ReleaseRun::changesNothing(const QueuedEvent &e) const {
    const Message m = read(e);
    if (isNoteOff(m))
        return notesOff || (notesReleased[m.data1 >> 5] >> (m.data1 & 31) & 1) != 0;
    switch (m.data1) {
    case 64:
        return pedalUp;
    case 120:
        return soundOff;
    case 121:
        return reset;
    default: // 123..127
        return notesOff;
    }
}

void MidiEventQueue::ReleaseRun::add(const QueuedEvent &e) {
    const Message m = read(e);
    if (isNoteOff(m)) {
        notesReleased[m.data1 >> 5] |= uint32_t{1} << (m.data1 & 31);
        return;
    }
    switch (m.data1) {
    case 64:
        pedalUp = true;
        break;
    case 120:
        soundOff = true;
        notesOff = true;
        break;
    case 121:
        reset = true;
        pedalUp = true;
        break;
    default:
        notesOff = true;
        break;
    }
}

bool MidiEventQueue::queueEvent(int deltaFrames, unsigned char status, unsigned char data1,
                                unsigned char data2) {
    int offset = deltaFrames < 0 ? 0 : deltaFrames;
    if (offset < lastOffset)
        offset = lastOffset;
    const int countdown = active ? offset - lastOffset + tailGap : offset;
    const EventWeight weight = weigh(status, data1, data2);
    if (weight == EventWeight::Ignored) {
        pass(offset);
        return true;
    }
    const QueuedEvent e = {countdown, status, data1, data2};
    // Bringing nextFree onto nextDue would make every waiting event look fired.
    if (full()) {
        // First what costs nothing: this event changes nothing after the newest waiting one, or
        // replaces it in its own sample.
        QueuedEvent &newest = entries[(nextFree + kSize - 1) % kSize];
        if (weight == EventWeight::Bend && countdown == 0 && weightOf(newest) == weight) {
            newest.status = status;
            newest.data1 = data1;
            newest.data2 = data2;
            return true;
        }
        const int key = sameEffectKey(e);
        if ((weight == EventWeight::Release && tailRun.changesNothing(e)) ||
            (key >= 0 && key == sameEffectKey(newest))) {
            pass(offset);
            return true;
        }
        if (!makeRoom(weight))
            return false;
    }
    entries[nextFree] = e;
    lastOffset = offset;
    tailGap = 0;
    nextFree = next(nextFree);
    // Published last: the entry is complete before the queue counts as active.
    active = true;
    settled = false;
    if (weight == EventWeight::Release)
        tailRun.add(e);
    else
        tailRun = ReleaseRun();
    return true;
}

void MidiEventQueue::pass(int offset) {
    if (active)
        tailGap += offset - lastOffset;
    lastOffset = offset;
}

bool MidiEventQueue::makeRoom(EventWeight weight) {
    if (!settled) {
        if (markUnchanging() > 0) {
            removeMarked();
            return true;
        }
        if (markEveryOtherBend() > 0) {
            removeMarked();
            return true;
        }
        settled = true;
        const int newest = (nextFree + kSize - 1) % kSize;
        lightest = EventWeight::Release;
        for (int i = nextDue; i != newest; i = next(i)) {
            const EventWeight w = weightOf(entries[i]);
            lightest = w < lightest ? w : lightest;
        }
    }
    if (!(lightest < weight))
        return false;
    for (int i = nextDue;; i = next(i)) {
        if (weightOf(entries[i]) == lightest) {
            entries[i].status = kDropped;
            break;
        }
    }
    removeMarked();
    return true;
}

// Marks the waiting events that change nothing (see queueEvent) and returns how many. A bend
// replaced later in its sample may be marked behind the pass, once a later one shows up; what
// lies between changes nothing that bend set, which the later one sets again (data entry and
// reset all controllers re-derive the bend from the value it left, which the later one
// replaces). The newest event always stays.
int MidiEventQueue::markUnchanging() {
    const int newest = (nextFree + kSize - 1) % kSize;
    ReleaseRun run;
    int kept = -1;       // the last event kept so far
    int sampleBend = -1; // the last bend kept in the current sample
    int marked = 0;
    for (int i = nextDue; i != nextFree; i = next(i)) {
        QueuedEvent &e = entries[i];
        if (e.countdown > 0)
            sampleBend = -1;
        const EventWeight w = weightOf(e);
        bool drop = false;
        if (w == EventWeight::Release) {
            drop = run.changesNothing(e);
            if (!drop)
                run.add(e);
        } else {
            run = ReleaseRun();
            if (w == EventWeight::Bend && sampleBend >= 0) {
                entries[sampleBend].status = kDropped;
                ++marked;
                if (kept == sampleBend)
                    kept = -1;
            }
            const int key = sameEffectKey(e);
            drop = key >= 0 && kept >= 0 && key == sameEffectKey(entries[kept]);
        }
        if (drop && i != newest) {
            e.status = kDropped;
            ++marked;
            continue;
        }
        kept = i;
        if (w == EventWeight::Bend)
            sampleBend = i;
    }
    return marked;
}

// Marks every other bend of each run of bends in a row, from its first, and returns how many:
// the run keeps half its steps and its last value. Unlike markUnchanging, this changes the
// sound between a dropped bend and the next.
int MidiEventQueue::markEveryOtherBend() {
    int marked = 0;
    int inRun = 0;
    for (int i = nextDue; i != nextFree; i = next(i)) {
        if (weightOf(entries[i]) != EventWeight::Bend) {
            inRun = 0;
            continue;
        }
        const int after = next(i);
        if (inRun % 2 == 0 && after != nextFree && weightOf(entries[after]) == EventWeight::Bend) {
            entries[i].status = kDropped;
            ++marked;
        }
        ++inRun;
    }
    return marked;
}

// The events that stay move up behind nextDue in their order. The newest is never marked, so
// every dropped countdown has an event after it to carry it.
void MidiEventQueue::removeMarked() {
    int to = nextDue;
    int32_t carry = 0;
    for (int from = nextDue; from != nextFree; from = next(from)) {
        const QueuedEvent e = entries[from];
        if (e.status == kDropped) {
            carry += e.countdown;
            continue;
        }
        entries[to] = e;
        entries[to].countdown += carry;
        carry = 0;
        to = next(to);
    }
    for (int i = to; i != nextFree; i = next(i))
        entries[i] = {-1, 0xFF, 0xFF, 0xFF};
    nextFree = to;
}

// A host may set deltaFrames far beyond its block (seconds, or INT32_MAX): held back that long,
// the event would make every later one wait behind it. It fires at the next block's first
// sample instead of the block's last: that is the earliest sample not before the one asked for,
// an offset of exactly the block length (a common host slip) lands on its very sample, and the
// block size, unknown when events arrive, need not be known at all.
void MidiEventQueue::endBlock() {
    lastOffset = 0;
    tailGap = 0;
    if (!active)
        return;
    for (int i = nextDue; i != nextFree; i = (i + 1) % kSize)
        entries[i].countdown = 0;
    active = nextDue != nextFree;
    // Bends that now share a sample may replace one another.
    settled = false;
}

int MidiEventQueue::clear() {
    const int dropped = active ? waiting() : 0;
    for (; nextDue != nextFree; nextDue = (nextDue + 1) % kSize)
        entries[nextDue].countdown = -1;
    lastOffset = 0;
    tailGap = 0;
    active = false;
    tailRun = ReleaseRun();
    settled = false;
    return dropped;
}

} // namespace brumvex
