// Tests of the published curve: what the reader sees before and after a publish, that the curve
// it holds is never freed while it holds it and the others are, and writers and the reader on
// their own threads (also built with ThreadSanitizer, with the plug-in's thread tests).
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

// Curves of kSize entries that count themselves while alive, and are overwritten with NaN as
// they are freed, so that a read after the free shows.
std::atomic<int> gLiveCurves{0};

SharedCurve filledCurve(float key) {
    float *entries = new float[kSize];
    std::fill(entries, entries + kSize, key);
    gLiveCurves.fetch_add(1);
    return SharedCurve(entries, [](const float *c) {
        std::fill(const_cast<float *>(c), const_cast<float *>(c) + kSize, std::nanf(""));
        gLiveCurves.fetch_sub(1);
        delete[] c;
    });
}

// Publishes a curve with key at every entry under that key.
void publishFilled(PublishedCurve &curve, float key) {
    PublishedCurve::Writer writer(curve);
    writer.publish(filledCurve(key), key);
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

// The curve the reader holds stays alive and unchanged however many curves are published
// meanwhile; of the others, only the newest one waiting for the reader is kept, so that no more
// than two are ever alive, and none once the object is gone.
TEST(PublishedCurve, TheReadersCurveIsNeverFreedWhileItHoldsIt) {
    ASSERT_EQ(gLiveCurves.load(), 0);
    auto curve = std::make_unique<PublishedCurve>(kSize);
    for (int round = 1; round <= 200; ++round) {
        const float held = static_cast<float>(round);
        publishFilled(*curve, held);
        const float *c = curve->read();
        ASSERT_EQ(curve->readKey(), held);
        // From one to five curves published before the next read.
        for (int n = 0; n <= round % 5; ++n) {
            publishFilled(*curve, -held);
            ASSERT_LE(gLiveCurves.load(), 2) << "round " << round;
        }
        ASSERT_TRUE(holdsOnly(c, held)) << "round " << round;
    }
    curve.reset();
    EXPECT_EQ(gLiveCurves.load(), 0);
}

// One curve published to many readers: each reads the very same entries, never a copy.
TEST(PublishedCurve, ReadersShareOnePublishedCurve) {
    std::vector<std::unique_ptr<PublishedCurve>> readers;
    const SharedCurve shared = filledCurve(4.0f);
    for (int i = 0; i < 3; ++i) {
        readers.push_back(std::make_unique<PublishedCurve>(kSize));
        PublishedCurve::Writer(*readers.back()).publish(shared, 4.0f);
    }
    for (const auto &reader : readers)
        EXPECT_EQ(reader->read(), shared.get());
    EXPECT_EQ(gLiveCurves.load(), 1);
}

// Writers on two threads and the reader on a third: every curve the reader takes up is whole
// (each entry is its key), stays whole (never freed) for as long as the reader holds it, and is
// never older than the one before.
TEST(PublishedCurve, WritersAndTheReaderOnTheirOwnThreadsNeverSeeATornCurve) {
    auto curve = std::make_unique<PublishedCurve>(kSize);
    constexpr int kPublishes = 400;
    std::atomic<int> writersDone{0};
    auto writer = [&](float sign) {
        for (int n = 1; n <= kPublishes; ++n) {
            const float key = sign * static_cast<float>(n);
            SharedCurve filled = filledCurve(key);
            std::this_thread::yield();
            PublishedCurve::Writer(*curve).publish(std::move(filled), key);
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
    const float *c = curve->read();
    EXPECT_TRUE(holdsOnly(c, curve->readKey()));
    EXPECT_EQ(std::abs(curve->readKey()), static_cast<float>(kPublishes));
}

} // namespace
