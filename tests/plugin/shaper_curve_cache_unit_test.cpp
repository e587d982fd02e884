// Tests of the instrument's prepared shaper curves: the very curves a build gives, kept by
// amount, their slots following the amounts wanted.
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "instrument/instrument.h"

using namespace brumvex;

namespace {

bool isCurveFor(const SharedCurve &curve, float k) {
    std::vector<float> built(WaveShaper::kCurveSize);
    WaveShaper::computeCurve(k, built.data());
    return curve != nullptr &&
           std::memcmp(curve.get(), built.data(), sizeof(float) * WaveShaper::kCurveSize) == 0;
}

// One curve per call, each the curve a build gives, found by its clamped amount.
TEST(ShaperCurveCache, PreparesOneCurvePerCallFoundByItsClampedAmount) {
    const float wanted[] = {0.5f, 6.0f, 25.0f, -3.0f};
    auto cache = std::make_unique<ShaperCurveCache>();
    for (int built = 1; built <= 4; ++built) {
        ASSERT_TRUE(cache->prepareOne(wanted, 4)) << built;
        EXPECT_EQ(cache->curvesComputed(), built);
    }
    EXPECT_FALSE(cache->prepareOne(wanted, 4)) << "all four are ready";
    EXPECT_EQ(cache->curvesComputed(), 4);
    EXPECT_TRUE(cache->isPrepared(0.0f)) << "-3 is prepared as 0";
    for (const float k : {0.5f, 6.0f, 25.0f, 0.0f})
        EXPECT_TRUE(isCurveFor(cache->find(k), k)) << k;
    EXPECT_EQ(cache->find(7.0f), nullptr);
}

// Slots go to the wanted amounts in order: only the first kSlots are kept, a new wanted amount
// takes the slot of one no longer wanted, and every kept curve stays right.
TEST(ShaperCurveCache, SlotsFollowTheWantedAmounts) {
    constexpr int kSlots = ShaperCurveCache::kSlots;
    std::vector<float> wanted;
    for (int i = 0; i < kSlots + 3; ++i)
        wanted.push_back(1.0f + static_cast<float>(i));
    auto cache = std::make_unique<ShaperCurveCache>();
    int builds = 0;
    while (cache->prepareOne(wanted.data(), static_cast<int>(wanted.size())))
        ++builds;
    EXPECT_EQ(builds, kSlots);
    for (size_t i = 0; i < wanted.size(); ++i)
        EXPECT_EQ(cache->isPrepared(wanted[i]), static_cast<int>(i) < kSlots) << wanted[i];

    // Amount 2 is no longer wanted and 30 is: 30 takes 2's slot, the others stay.
    wanted.erase(wanted.begin() + 1);
    wanted.insert(wanted.begin(), 30.0f);
    EXPECT_TRUE(cache->prepareOne(wanted.data(), kSlots));
    EXPECT_FALSE(cache->prepareOne(wanted.data(), kSlots));
    EXPECT_FALSE(cache->isPrepared(2.0f));
    for (int i = 0; i < kSlots; ++i)
        EXPECT_TRUE(isCurveFor(cache->find(wanted[i]), wanted[i])) << wanted[i];
    EXPECT_EQ(cache->curvesComputed(), kSlots + 1);
}

// Caches of two instances that want the same amounts hold the very same curves, computed once in
// the process; a curve lives while any cache (or shaper) holds it, and is computed again after.
TEST(ShaperCurveCache, InstancesShareTheirCurvesComputedOncePerProcess) {
    const float wanted[] = {3.25f, 17.5f};
    auto first = std::make_unique<ShaperCurveCache>();
    auto second = std::make_unique<ShaperCurveCache>();
    const int before = WaveShaper::curvesComputedInProcess();
    while (first->prepareOne(wanted, 2)) {
    }
    EXPECT_EQ(WaveShaper::curvesComputedInProcess() - before, 2);
    while (second->prepareOne(wanted, 2)) {
    }
    EXPECT_EQ(WaveShaper::curvesComputedInProcess() - before, 2) << "nothing computed again";
    for (const float k : wanted) {
        EXPECT_EQ(first->find(k).get(), second->find(k).get()) << k;
        EXPECT_TRUE(isCurveFor(second->find(k), k)) << k;
    }

    // A shaper that plays one of the amounts takes the same curve too.
    WaveShaper shaper;
    shaper.setAmount(17.5f);
    EXPECT_EQ(shaper.curve(), first->find(17.5f).get());
    EXPECT_EQ(WaveShaper::curvesComputedInProcess() - before, 2);

    // Once no holder is left, the curve is freed, and a new holder computes it afresh.
    first.reset();
    second.reset();
    auto third = std::make_unique<ShaperCurveCache>();
    while (third->prepareOne(wanted, 2)) {
    }
    EXPECT_EQ(WaveShaper::curvesComputedInProcess() - before, 3) << "17.5 is still held";
    EXPECT_TRUE(isCurveFor(third->find(3.25f), 3.25f));
}

} // namespace
