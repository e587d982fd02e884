// Tests of the event queue: the appending side (countdowns, overflow, out-of-order offsets, the
// end of a block, clearing) and the render loop's side that takes events off as they fall due.
#include "engine/midi_event_queue.h"

#include <cstdint>
#include <limits>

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

// A full queue drops the newest event alone; everything that waits stays.
TEST(MidiEventQueue, FullQueueDropsOnlyTheNewestEvent) {
    MidiEventQueue q;
    q.nextFree = q.nextDue = 700; // the ring wraps while filling
    for (int k = 0; k < MidiEventQueue::kSize - 1; ++k)
        ASSERT_TRUE(q.queueEvent(k, 0x90, k % 128, 1)) << k;
    EXPECT_EQ(q.waiting(), MidiEventQueue::kSize - 1);
    EXPECT_FALSE(q.queueEvent(5000, 0x80, 1, 1));
    EXPECT_FALSE(q.queueEvent(5000, 0x80, 1, 1));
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

} // namespace
