// Tests of the event queue: the appending side (countdowns, overflow, out-of-order offsets, the
// end of a block, clearing) and the render loop's side that takes events off as they fall due.
#include "engine/midi_event_queue.h"

#include <cstdint>
#include <iterator>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

using namespace brumvex;

namespace {

TEST(MidiEventQueue, StartsIdleWithUnsetEntries) {
    MidiEventQueue q;
    EXPECT_EQ(q.nextFree, 0);
    EXPECT_EQ(q.nextDue, 0);
    EXPECT_FALSE(q.active);
    for (const QueuedEvent &e : q.entries) {
        ASSERT_EQ(e.countdown, -1);
        ASSERT_EQ(e.status, 0xFF);
        ASSERT_EQ(e.data1, 0xFF);
        ASSERT_EQ(e.data2, 0xFF);
    }
}

// Each event counts from the one queued before it; the first from the block's start.
TEST(MidiEventQueue, CountdownsAreDistancesToThePredecessor) {
    struct Case {
        int deltaFrames;
        int countdown;
    };
    const Case cases[] = {
        {10, 10},  {10, 0}, {25, 15},
        {100, 75}, {40, 0}, // before its predecessor: fires right after it
        {-3, 0},            // negative: the same
        {120, 20},          // still counted from the predecessor's sample, 100
    };
    MidiEventQueue q;
    int index = 0;
    for (const Case &c : cases) {
        ASSERT_TRUE(q.queueEvent(c.deltaFrames, 0x90, 60, 100));
        EXPECT_EQ(q.entries[index].countdown, c.countdown) << "event " << index;
        ++index;
    }
    EXPECT_EQ(q.nextFree, index);
    EXPECT_TRUE(q.active);
}

TEST(MidiEventQueue, BytesAreStoredUnmasked) {
    MidiEventQueue q;
    q.queueEvent(0, 0x9F, 0xC8, 0xFF);
    EXPECT_EQ(q.entries[0].status, 0x9F);
    EXPECT_EQ(q.entries[0].data1, 0xC8);
    EXPECT_EQ(q.entries[0].data2, 0xFF);
}

TEST(MidiEventQueue, NegativeOffsetOnAnIdleQueueFiresAtTheFirstSample) {
    MidiEventQueue q;
    q.queueEvent(-50, 0x90, 60, 100);
    EXPECT_EQ(q.entries[0].countdown, 0);
    q.queueEvent(5, 0x80, 60, 0);
    EXPECT_EQ(q.entries[1].countdown, 5);
}

// A full queue of events that weigh as much as the newcomer, none of which can go without
// changing the sound, drops the newcomer alone; everything that waits stays.
TEST(MidiEventQueue, FullQueueDropsOnlyTheNewestEvent) {
    MidiEventQueue q;
    q.nextFree = q.nextDue = 700; // the ring wraps while filling
    for (int k = 0; k < MidiEventQueue::kSize - 1; ++k)
        ASSERT_TRUE(q.queueEvent(k, 0x90, k % 128, 1)) << k;
    EXPECT_EQ(q.waiting(), MidiEventQueue::kSize - 1);
    EXPECT_FALSE(q.queueEvent(5000, 0x90, 1, 1));
    EXPECT_FALSE(q.queueEvent(5000, 0xC0, 1, 1));
    EXPECT_FALSE(q.queueEvent(5000, 0xB0, 101, 0)) << "a lighter one";
    EXPECT_FALSE(q.queueEvent(5000, 0xE0, 1, 1)) << "a lighter one";
    EXPECT_EQ(q.waiting(), MidiEventQueue::kSize - 1);
    EXPECT_EQ(q.nextFree, 699);
    EXPECT_EQ(q.nextDue, 700);
    EXPECT_EQ(q.lastOffset, MidiEventQueue::kSize - 2);
    EXPECT_EQ(q.entries[698].data1, (MidiEventQueue::kSize - 2) % 128);
}

// What still waits when its block has ended is due at once, in queue order, and the next
// block's events count from that block's start, however far beyond the block they were set.
TEST(MidiEventQueue, EndOfBlockMakesWaitingEventsDueAtOnce) {
    for (int late : {600, 441000, std::numeric_limits<int32_t>::max()}) {
        MidiEventQueue q;
        q.nextFree = q.nextDue = 1022; // the ring wraps over the waiting events
        q.queueEvent(100, 0x90, 60, 100);
        q.queueEvent(late, 0x80, 60, 0);
        q.queueEvent(7, 0x90, 62, 100); // before its predecessor
        q.endBlock();
        EXPECT_TRUE(q.active);
        EXPECT_EQ(q.waiting(), 3);
        for (int i : {1022, 1023, 0})
            EXPECT_EQ(q.entries[i].countdown, 0) << late << " entry " << i;
        q.queueEvent(40, 0x90, 64, 100);
        EXPECT_EQ(q.entries[1].countdown, 40) << late;
    }
    MidiEventQueue idle;
    idle.endBlock();
    EXPECT_FALSE(idle.active);
    idle.queueEvent(25, 0x90, 60, 100);
    EXPECT_EQ(idle.entries[0].countdown, 25);
}

TEST(MidiEventQueue, ClearDropsEveryWaitingEvent) {
    MidiEventQueue q;
    q.nextFree = q.nextDue = 1020;
    for (int k = 0; k < 6; ++k)
        q.queueEvent(100 * k, 0x90, 60, 100);
    EXPECT_EQ(q.clear(), 6);
    EXPECT_FALSE(q.active);
    EXPECT_EQ(q.waiting(), 0);
    EXPECT_EQ(q.entries[1023].countdown, -1);
    EXPECT_EQ(q.clear(), 0);
    // The next event counts from the block's start again.
    q.queueEvent(30, 0x90, 60, 100);
    EXPECT_EQ(q.entries[q.nextDue].countdown, 30);
}

// The render loop's side: at each sample every due event comes off in queue order, then the
// samples up to the next one pass in pieces of at most the limit asked for.
TEST(MidiEventQueue, TakesEventsOffAsTheyFallDue) {
    MidiEventQueue q;
    q.nextFree = q.nextDue = 1022; // the ring wraps while events come off
    for (int delta : {0, 0, 3, 10, 10})
        q.queueEvent(delta, 0x90, static_cast<unsigned char>(delta), 100);
    struct Step {
        int fired; // events that come off at this sample
        int limit;
        int passed; // samples wait lets pass afterwards
    };
    const Step steps[] = {{2, 64, 3}, {1, 4, 4}, {0, 64, 3}, {2, 64, 64}, {0, 5, 5}};
    int sample = 0;
    for (const Step &s : steps) {
        int fired = 0;
        while (const QueuedEvent *e = q.takeDue()) {
            EXPECT_EQ(e->data1, sample) << "an event came off at another sample";
            EXPECT_EQ(e->countdown, -1);
            ++fired;
        }
        EXPECT_EQ(fired, s.fired) << "at sample " << sample;
        const int passed = q.wait(s.limit);
        EXPECT_EQ(passed, s.passed) << "at sample " << sample;
        sample += passed;
    }
    EXPECT_FALSE(q.active) << "idle once everything has fired";
    EXPECT_EQ(q.nextDue, q.nextFree);
    EXPECT_EQ(q.takeDue(), nullptr);
}

// --- A full ring ------------------------------------------------------------------------------

struct Msg {
    int sample;
    unsigned char status, data1, data2;
    bool operator==(const Msg &o) const {
        return sample == o.sample && status == o.status && data1 == o.data1 && data2 == o.data2;
    }
};

std::ostream &operator<<(std::ostream &out, const Msg &m) {
    return out << "{" << m.sample << ", " << std::hex << int(m.status) << " " << std::dec
               << int(m.data1) << " " << int(m.data2) << "}";
}

Msg bendAt(int sample, int value) {
    return {sample, 0xE0, static_cast<unsigned char>(value & 0x7F),
            static_cast<unsigned char>(value >> 7)};
}

// The ring filled from position 700 on, so that it wraps, with events at their offsets.
void fill(MidiEventQueue &q, const std::vector<Msg> &events) {
    q.nextFree = q.nextDue = 700;
    for (const Msg &m : events)
        ASSERT_TRUE(q.queueEvent(m.sample, m.status, m.data1, m.data2)) << m;
    ASSERT_EQ(q.waiting(), MidiEventQueue::kSize - 1) << "the ring is not full";
}

// Every event taken off, with the sample it fires at, counted from `from`.
std::vector<Msg> drain(MidiEventQueue &q, int from = 0) {
    std::vector<Msg> fired;
    for (int sample = from; q.active;) {
        while (const QueuedEvent *e = q.takeDue())
            fired.push_back({sample, e->status, e->data1, e->data2});
        if (q.active)
            sample += q.wait(1 << 30);
    }
    return fired;
}

// `kept` is `sent` with some events left out: the others in their order, each at its sample.
testing::AssertionResult leavesOutOnly(const std::vector<Msg> &kept, const std::vector<Msg> &sent) {
    size_t k = 0;
    for (size_t s = 0; s < sent.size() && k < kept.size(); ++s) {
        if (sent[s] == kept[k])
            ++k;
    }
    if (k == kept.size())
        return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "event " << k << " " << kept[k] << " was not sent there, or not in that order";
}

std::vector<Msg> join(std::vector<Msg> a, const std::vector<Msg> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Messages the voice passes over take no slot, every other takes one; either way an event sent
// after one with an earlier offset still fires at that one's sample.
TEST(MidiEventQueue, MessagesTheVoiceIgnoresTakeNoSlot) {
    struct Case {
        unsigned char status, data1, data2;
        bool takesSlot;
    };
    const Case cases[] = {
        {0x90, 60, 100, true}, {0x9F, 60, 0, true},   {0x80, 60, 0, true},    {0xC0, 5, 0, true},
        {0xE0, 0, 64, true},   {0xB0, 6, 2, true},    {0xB0, 38, 0, true},    {0xB0, 64, 0, true},
        {0xB0, 64, 127, true}, {0xB0, 98, 0, true},   {0xB0, 99, 0, true},    {0xB0, 100, 0, true},
        {0xB0, 101, 0, true},  {0xB0, 120, 0, true},  {0xB0, 121, 0, true},   {0xB0, 123, 0, true},
        {0xB0, 124, 0, true},  {0xB0, 125, 0, true},  {0xB0, 126, 1, true},   {0xB0, 127, 0, true},
        {0xB0, 0, 1, false},   {0xB0, 1, 64, false},  {0xB3, 7, 100, false},  {0xB0, 11, 9, false},
        {0xB0, 74, 9, false},  {0xB0, 122, 0, false}, {0xA0, 60, 9, false},   {0xD0, 9, 0, false},
        {0xF8, 0, 0, false},   {0xF0, 1, 2, false},   {0x45, 60, 100, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.status) << " " << std::dec
                                        << int(c.data1) << " " << int(c.data2));
        MidiEventQueue q;
        EXPECT_TRUE(q.queueEvent(500, c.status, c.data1, c.data2));
        EXPECT_EQ(q.waiting(), c.takesSlot ? 1 : 0);
        q.queueEvent(100, 0x90, 60, 100);
        const std::vector<Msg> fired = drain(q);
        ASSERT_FALSE(fired.empty());
        EXPECT_EQ(fired.back(), (Msg{500, 0x90, 60, 100}));
    }
}

// Ways to fill the ring (kSize - 1 events at offsets 0, 1, 2, ...) and how many events a newcomer
// of more weight than the lightest makes go.
struct Filling {
    const char *name;
    Msg (*event)(int k);
    int dropped;
};

const Filling kFillings[] = {
    {"note-ons",
     [](int k) -> Msg {
         return {k, 0x90, static_cast<unsigned char>(k % 128),
                 static_cast<unsigned char>(1 + k / 128)};
     },
     1},
    {"pitch bends", [](int k) { return bendAt(k, k); }, 511},
    {"pitch bends and parameter selections in turn",
     [](int k) -> Msg {
         return k % 2 == 0 ? bendAt(k, k) : Msg{k, 0xB0, 100, static_cast<unsigned char>(k / 2)};
     },
     1},
    {"note-ons and note-offs in turn",
     [](int k) -> Msg {
         return {k, static_cast<unsigned char>(k % 2 == 0 ? 0x90 : 0x80),
                 static_cast<unsigned char>(k / 2 % 128), 100};
     },
     1},
    {"pedal down and up in turn",
     [](int k) -> Msg {
         return {k, 0xB0, 64, static_cast<unsigned char>(k % 2 == 0 ? 127 : 0)};
     },
     1},
};

std::vector<Msg> filling(const Filling &f) {
    std::vector<Msg> events;
    for (int k = 0; k < MidiEventQueue::kSize - 1; ++k)
        events.push_back(f.event(k));
    return events;
}

// Whatever waits, a note-off, pedal up, all sound off, reset all controllers, all notes off or a
// mode message gets in and fires at its sample: the lightest waiting events make room (bends
// in every other step of a run, else the oldest of the lightest), and all that stays keeps its
// sample.
TEST(MidiEventQueue, AReleaseAlwaysFindsRoom) {
    const Msg releases[] = {
        {5000, 0x80, 60, 0},  {5000, 0x95, 60, 0},  {5000, 0xB0, 64, 0},  {5000, 0xB0, 120, 0},
        {5000, 0xB0, 121, 0}, {5000, 0xB3, 123, 0}, {5000, 0xB0, 124, 0}, {5000, 0xB0, 125, 0},
        {5000, 0xB0, 126, 1}, {5000, 0xB0, 127, 0},
    };
    for (const Filling &f : kFillings) {
        for (const Msg &release : releases) {
            SCOPED_TRACE(testing::Message() << f.name << ", then " << release);
            MidiEventQueue q;
            const std::vector<Msg> sent = filling(f);
            fill(q, sent);
            EXPECT_TRUE(q.queueEvent(release.sample, release.status, release.data1, release.data2));
            const std::vector<Msg> fired = drain(q);
            ASSERT_FALSE(fired.empty());
            EXPECT_EQ(fired.back(), release);
            EXPECT_EQ(static_cast<int>(fired.size()), MidiEventQueue::kSize - f.dropped);
            EXPECT_TRUE(leavesOutOnly(fired, join(sent, {release})));
            if (f.dropped == 1) {
                EXPECT_EQ(fired.front(), sent[1]) << "the oldest event went";
            }
        }
    }
}

// Random floods of every kind of message, tens of times what the ring holds, in one block: no
// Release is ever refused, and what fires is what was sent, each event at its sample.
TEST(MidiEventQueue, RandomFloodsNeverLoseARelease) {
    const Msg kinds[] = {
        {0, 0x90, 60, 100}, {0, 0x80, 60, 0},  {0, 0x90, 61, 0},  {0, 0xE0, 0, 64},
        {0, 0xB0, 64, 127}, {0, 0xB0, 64, 0},  {0, 0xB0, 100, 0}, {0, 0xB0, 101, 0},
        {0, 0xB0, 6, 2},    {0, 0xB0, 38, 0},  {0, 0xB0, 98, 0},  {0, 0xB0, 120, 0},
        {0, 0xB0, 121, 0},  {0, 0xB0, 123, 0}, {0, 0xB0, 126, 1}, {0, 0xC0, 3, 0},
        {0, 0xB0, 1, 64},   {0, 0xD0, 9, 0},   {0, 0xA0, 60, 30},
    };
    for (unsigned seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        // Each flood leans on a few kinds, so that every way of making room is needed.
        std::vector<Msg> mix;
        for (int k = 0; k < 4; ++k)
            mix.push_back(kinds[rng() % std::size(kinds)]);
        mix.push_back(kinds[1]);
        std::vector<Msg> sent;
        MidiEventQueue q;
        q.nextFree = q.nextDue = static_cast<int>(rng() % MidiEventQueue::kSize);
        for (int k = 0, sample = 0; k < 30000; ++k) {
            sample += static_cast<int>(rng() % 3 == 0);
            Msg m = mix[rng() % mix.size()];
            m.sample = sample;
            m.status |= static_cast<unsigned char>(rng() % 16);
            if (rng() % 2 == 0)
                m.data1 = static_cast<unsigned char>(m.data1 + (m.status < 0xB0) * (rng() % 5));
            if ((m.status & 0xF0) == 0xE0)
                m.data1 = static_cast<unsigned char>(rng() % 128);
            const bool release =
                MidiEventQueue::weigh(m.status, m.data1, m.data2) == EventWeight::Release;
            const bool taken = q.queueEvent(m.sample, m.status, m.data1, m.data2);
            ASSERT_TRUE(taken || !release) << "refused " << m;
            sent.push_back(m);
        }
        const std::vector<Msg> fired = drain(q);
        EXPECT_TRUE(leavesOutOnly(fired, sent));
    }
}

// A run of pitch bends keeps every other step and its last, and so takes in a newer bend.
TEST(MidiEventQueue, BendsMakeRoomForNewerBends) {
    MidiEventQueue q;
    const std::vector<Msg> sent = filling(kFillings[1]);
    fill(q, sent);
    EXPECT_TRUE(q.queueEvent(2000, 0xE0, 1, 1));
    std::vector<Msg> expected;
    for (int k = 1; k < MidiEventQueue::kSize - 1; k += 2)
        expected.push_back(sent[static_cast<size_t>(k)]);
    expected.push_back(sent.back());
    expected.push_back({2000, 0xE0, 1, 1});
    EXPECT_EQ(drain(q), expected);
}

// A newcomer that changes nothing after the newest waiting event, or replaces it in its own
// sample, needs no room in a full ring: nothing else goes. As any event handed over, it still
// holds the events after it to its sample: all sound off sent with an earlier offset fires there
// (after the oldest note-on has made room for it).
TEST(MidiEventQueue, ANewcomerThatChangesNothingNeedsNoRoom) {
    struct Case {
        const char *name;
        Msg newest, newcomer;
        bool replaces;
    };
    const Case cases[] = {
        {"a bend in the newest bend's sample", bendAt(1500, 1), bendAt(1500, 2), true},
        {"the same bend later", bendAt(1500, 1), bendAt(1600, 1), false},
        {"the pedal down again", {1500, 0xB0, 64, 127}, {1600, 0xB2, 64, 70}, false},
        {"the same note-off again", {1500, 0x80, 60, 0}, {1600, 0x90, 60, 0}, false},
        {"all notes off again", {1500, 0xB0, 123, 0}, {1600, 0xB0, 127, 0}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Msg> sent;
        for (int k = 0; k < MidiEventQueue::kSize - 2; ++k)
            sent.push_back({k, 0x90, static_cast<unsigned char>(k % 128),
                            static_cast<unsigned char>(1 + k / 128)});
        sent.push_back(c.newest);
        MidiEventQueue q;
        fill(q, sent);
        EXPECT_TRUE(
            q.queueEvent(c.newcomer.sample, c.newcomer.status, c.newcomer.data1, c.newcomer.data2));
        EXPECT_TRUE(q.queueEvent(1000, 0xB0, 120, 0));
        if (c.replaces)
            sent.back() = c.newcomer;
        sent.erase(sent.begin());
        sent.push_back({c.newcomer.sample, 0xB0, 120, 0});
        EXPECT_EQ(drain(q), sent);
    }
}

// Before anything that changes the sound goes, what changes nothing goes: a repeat of the event
// before, a bend that a later one replaces in the same sample, a release after one that already
// did its work. The ring holds a pattern, note-ons to fill it (which can only go by changing the
// sound), and a pitch bend, the lightest of events, then asks for room; four samples of the wait
// for the pattern's first event have passed already.
TEST(MidiEventQueue, EventsThatChangeNothingMakeRoomFirst) {
    struct Case {
        const char *name;
        std::vector<Msg> pattern, kept;
    };
    const Case cases[] = {
        {"bends in one sample, a note-on between",
         {bendAt(10, 100), {10, 0x90, 60, 100}, bendAt(10, 200), bendAt(10, 300)},
         {{10, 0x90, 60, 100}, bendAt(10, 300)}},
        {"the same bend again, later",
         {bendAt(10, 100), bendAt(20, 100), bendAt(20, 5)},
         {bendAt(10, 100), bendAt(20, 5)}},
        {"pedal values while it is down",
         {{10, 0xB0, 64, 100}, {11, 0xB0, 64, 127}, {12, 0xB1, 64, 64}},
         {{10, 0xB0, 64, 100}}},
        {"the same parameter selected and entered again",
         {{10, 0xB0, 101, 0},
          {11, 0xB0, 101, 0},
          {12, 0xB0, 100, 0},
          {12, 0xB0, 100, 0},
          {13, 0xB0, 6, 12},
          {13, 0xB0, 6, 12},
          {14, 0xB0, 98, 5},
          {15, 0xB0, 99, 7}},
         {{10, 0xB0, 101, 0}, {12, 0xB0, 100, 0}, {13, 0xB0, 6, 12}, {14, 0xB0, 98, 5}}},
        {"releases after releases that did their work",
         {{10, 0x80, 60, 0},
          {11, 0x90, 60, 0},
          {12, 0x81, 61, 9},
          {13, 0xB0, 123, 0},
          {14, 0x80, 62, 0},
          {15, 0xB0, 124, 0},
          {16, 0xB0, 64, 0},
          {17, 0xB0, 64, 10},
          {18, 0xB0, 120, 0},
          {19, 0xB0, 120, 0},
          {19, 0xB0, 123, 0},
          {20, 0xB0, 121, 0},
          {21, 0xB0, 121, 0},
          {22, 0xB0, 64, 0}},
         {{10, 0x80, 60, 0},
          {12, 0x81, 61, 9},
          {13, 0xB0, 123, 0},
          {16, 0xB0, 64, 0},
          {18, 0xB0, 120, 0},
          {20, 0xB0, 121, 0}}},
        {"releases with other events between change the sound",
         {{10, 0x80, 60, 0},
          {11, 0x90, 60, 100},
          {12, 0x80, 60, 0},
          {13, 0xB0, 64, 0},
          {14, 0xB0, 64, 127},
          {15, 0xB0, 64, 0},
          {16, 0xB0, 120, 0},
          {17, 0x90, 60, 100},
          {18, 0xB0, 120, 0}},
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Msg> sent = c.pattern;
        for (int k = 0; sent.size() < MidiEventQueue::kSize - 1; ++k)
            sent.push_back({100 + k, 0x90, static_cast<unsigned char>(k % 128),
                            static_cast<unsigned char>(1 + k / 128)});
        MidiEventQueue q;
        fill(q, sent);
        ASSERT_EQ(q.takeDue(), nullptr);
        ASSERT_EQ(q.wait(4), 4);
        const bool room = !c.kept.empty();
        EXPECT_EQ(q.queueEvent(3000, 0xE0, 0, 64), room);
        std::vector<Msg> expected = room ? c.kept : c.pattern;
        expected.insert(expected.end(), sent.begin() + static_cast<long>(c.pattern.size()),
                        sent.end());
        if (room)
            expected.push_back(bendAt(3000, 8192));
        EXPECT_EQ(drain(q, 4), expected);
    }
}

} // namespace
