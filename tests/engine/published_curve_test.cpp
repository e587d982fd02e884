// Tests of the published curve: what the reader sees before and after a publish, that the
// buffer it holds is never written while it holds it, and writers and the reader on their own
// threads (also built with ThreadSanitizer, with the plug-in's thread tests).
#include "engine/published_curve.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

using namespace brumvex;

namespace {

constexpr int kSize = 4099;

// Fills the writer's buffer with key at every entry and publishes it under that key.
void publishFilled(PublishedCurve &curve, float key) {
    PublishedCurve::Writer writer(curve);
    std::fill(writer.buffer(), writer.buffer() + kSize, key);
    writer.publish(key);
}

// Whether every entry of a curve of kSize entries holds key.
bool holdsOnly(const float *c, float key) {
    return std::all_of(c, c + kSize, [key](float v) { return v == key; });
}

TEST(PublishedCurve, TheReaderSeesZerosUntilAPublishThenTheNewestCurve) {
    auto curve = std::make_unique<PublishedCurve>(kSize);
    EXPECT_EQ(curve->size(), kSize);
    const float *first = curve->read();
    EXPECT_EQ(curve->readKey(), PublishedCurve::kNoKey);
    EXPECT_TRUE(holdsOnly(first, 0.0f));
    {
        PublishedCurve::Writer writer(*curve);
        EXPECT_EQ(writer.lastKey(), PublishedCurve::kNoKey);
        EXPECT_NE(writer.buffer(), first) << "never the reader's buffer";
    }

    // Of several publishes between two reads, the reader gets the last; until the next publish
    // every read gives it again, unchanged.
    for (const float key : {3.0f, 5.0f, 7.0f})
        publishFilled(*curve, key);
    const float *newest = curve->read();
    EXPECT_EQ(curve->readKey(), 7.0f);
    EXPECT_TRUE(holdsOnly(newest, 7.0f));
    EXPECT_EQ(curve->read(), newest);
    EXPECT_EQ(curve->readKey(), 7.0f);
    PublishedCurve::Writer writer(*curve);
    EXPECT_EQ(writer.lastKey(), 7.0f);
}

// The buffer the reader holds is never the one a writer fills, however many curves are published
// meanwhile, and the buffers are the same three for the object's life: none is freed or replaced.
TEST(PublishedCurve, TheReadersBufferIsNeverWrittenWhileItHoldsIt) {
    auto curve = std::make_unique<PublishedCurve>(kSize);
    std::set<const float *> buffers;
    for (int round = 1; round <= 200; ++round) {
        const float held = static_cast<float>(round);
        publishFilled(*curve, held);
        const float *c = curve->read();
        ASSERT_EQ(curve->readKey(), held);
        buffers.insert(c);
        // From one to five curves published before the next read.
        for (int n = 0; n <= round % 5; ++n) {
            PublishedCurve::Writer writer(*curve);
            ASSERT_NE(writer.buffer(), c) << "round " << round;
            buffers.insert(writer.buffer());
            std::fill(writer.buffer(), writer.buffer() + kSize, -held);
            writer.publish(-held);
        }
        ASSERT_TRUE(holdsOnly(c, held)) << "round " << round;
    }
    EXPECT_EQ(buffers.size(), 3u);
}

// Writers on two threads and the reader on a third: every curve the reader takes up is whole
// (each entry is its key), stays whole for as long as the reader holds it, and is never older
// than the one before; the writers never fill the same buffer at once.
TEST(PublishedCurve, WritersAndTheReaderOnTheirOwnThreadsNeverSeeATornCurve) {
    auto curve = std::make_unique<PublishedCurve>(kSize);
    constexpr int kPublishes = 400;
    std::atomic<int> writersDone{0};
    std::atomic<bool> overlapped{false};
    auto writer = [&](float sign) {
        for (int n = 1; n <= kPublishes; ++n) {
            PublishedCurve::Writer w(*curve);
            const float key = sign * static_cast<float>(n);
            std::fill(w.buffer(), w.buffer() + kSize, key);
            std::this_thread::yield();
            if (!holdsOnly(w.buffer(), key))
                overlapped.store(true);
            w.publish(key);
        }
        writersDone.fetch_add(1);
    };
    std::thread a(writer, 1.0f);
    std::thread b(writer, -1.0f);
    long reads = 0;
    bool whole = true;
    float lastA = 0.0f, lastB = 0.0f;
    bool ordered = true;
    while (whole && writersDone.load() < 2) {
        const float *c = curve->read();
        const float key = curve->readKey();
        if (key == PublishedCurve::kNoKey)
            continue;
        whole = holdsOnly(c, key);
        std::this_thread::yield();
        whole = whole && holdsOnly(c, key);
        // Each writer's keys grow: the reader never goes back to an older curve of one.
        float &last = key > 0.0f ? lastA : lastB;
        ordered = ordered && std::abs(key) >= std::abs(last);
        last = key;
        ++reads;
    }
    a.join();
    b.join();
    EXPECT_TRUE(whole) << "a curve was torn after " << reads << " reads";
    EXPECT_TRUE(ordered);
    EXPECT_FALSE(overlapped.load()) << "two writers filled one buffer at once";
    const float *c = curve->read();
    EXPECT_TRUE(holdsOnly(c, curve->readKey()));
    EXPECT_EQ(std::abs(curve->readKey()), static_cast<float>(kPublishes));
}

} // namespace
