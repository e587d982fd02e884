// Tests of the table LFO: table, first value, cycle length, hold, wrap and new sample rates.
#include "engine/lfo.h"

#include <cmath>
#include <limits>
#include <memory>
#include <random>

#include <gtest/gtest.h>

namespace {

// Ticks from one wrap of the position to the next: one full cycle. The position is a float
// sum, so the count is within a few hundredths of a percent of rate / hz.
int ticksPerCycle(Lfo &lfo) {
    int ticks = 0;
    bool started = false;
    for (int limit = 0; limit < 10000000; ++limit) {
        const float before = lfo.position;
        lfo.tick();
        if (started)
            ++ticks;
        if (lfo.position < before) {
            if (started)
                return ticks;
            started = true;
        }
    }
    return -1;
}

TEST(Lfo, TableHoldsOneSinePeriodAndItsClosingEntry) {
    auto lfo = std::make_unique<Lfo>();
    lfo->init(44100);
    EXPECT_EQ(lfo->sineTable[0], 0.0f);
    EXPECT_EQ(lfo->sineTable[512], 1.0f);
    EXPECT_EQ(lfo->sineTable[1536], -1.0f);
    EXPECT_NEAR(lfo->sineTable[2048], 0.0f, 1e-6f);
    EXPECT_EQ(lfo->sineTable[1], static_cast<float>(std::sin(static_cast<double>(0.0030679617f))));
    EXPECT_EQ(lfo->stepPerHz, 2048.0f / 44100.0f);
    EXPECT_EQ(lfo->position, 0.0f);
}

TEST(Lfo, FirstValueIsTheSineOfOneStep) {
    auto lfo = std::make_unique<Lfo>();
    lfo->init(44100);
    lfo->setRate(1.0f);
    const float first = lfo->tick();
    EXPECT_GT(first, 0.0f);
    EXPECT_NEAR(first, std::sin(2.0 * M_PI / 44100.0), 1e-6);
    EXPECT_GT(lfo->tick(), first);
}

TEST(Lfo, OneHertzCompletesOneCycleInOneSecondOfTicks) {
    struct Case {
        int rate;
        float hz;
        int ticks;
    };
    const Case cases[] = {
        {44100, 1.0f, 44100}, {44100, 0.5f, 88200}, {48000, 1.0f, 48000}, {96000, 2.0f, 48000}};
    for (const Case &c : cases) {
        auto lfo = std::make_unique<Lfo>();
        lfo->init(c.rate);
        lfo->setRate(c.hz);
        EXPECT_NEAR(ticksPerCycle(*lfo), c.ticks, c.ticks / 1000) << c.rate << " Hz, rate " << c.hz;
    }
}

TEST(Lfo, RateZeroHoldsTheOutput) {
    auto lfo = std::make_unique<Lfo>();
    lfo->init(44100);
    lfo->setRate(0.7f);
    for (int i = 0; i < 12345; ++i)
        lfo->tick();
    lfo->setRate(0.0f);
    const float held = lfo->tick();
    for (int i = 0; i < 1000; ++i)
        EXPECT_EQ(lfo->tick(), held);
}

TEST(Lfo, WrapIsContinuous) {
    auto lfo = std::make_unique<Lfo>();
    lfo->init(44100);
    lfo->setRate(1.0f);
    float previous = lfo->tick();
    float largestJump = 0.0f;
    bool wrapped = false;
    for (int i = 0; i < 3 * 44100; ++i) {
        const float before = lfo->position;
        const float out = lfo->tick();
        if (lfo->position < before)
            wrapped = true;
        largestJump = std::max(largestJump, std::fabs(out - previous));
        previous = out;
    }
    EXPECT_TRUE(wrapped);
    // The largest step of a 1 Hz sine at 44100 Hz is 2 pi / 44100.
    EXPECT_LT(largestJump, 2.0f * 3.1416f / 44100.0f * 1.01f);
}

TEST(Lfo, RateChangeIsPhaseContinuous) {
    auto lfo = std::make_unique<Lfo>();
    lfo->init(44100);
    lfo->setRate(0.3f);
    for (int i = 0; i < 5000; ++i)
        lfo->tick();
    const float position = lfo->position;
    lfo->setRate(0.9f);
    EXPECT_EQ(lfo->position, position);
}

TEST(Lfo, OutputStaysInRangeOverRandomRates) {
    std::mt19937 random(1234);
    std::uniform_real_distribution<float> rates(0.0f, 20.0f);
    auto lfo = std::make_unique<Lfo>();
    lfo->init(44100);
    for (int r = 0; r < 500; ++r) {
        lfo->setRate(rates(random));
        for (int i = 0; i < 400; ++i) {
            const float out = lfo->tick();
            ASSERT_GE(out, -1.0001f);
            ASSERT_LE(out, 1.0001f);
            ASSERT_GE(lfo->position, 0.0f);
            ASSERT_LT(lfo->position, 2048.0f);
        }
    }
}

TEST(Lfo, HostileRatesKeepTheReadInsideTheTable) {
    const float rates[] = {-1.0f, -1e9f, 1e9f, std::numeric_limits<float>::quiet_NaN(),
                           std::numeric_limits<float>::infinity()};
    for (float hz : rates) {
        auto lfo = std::make_unique<Lfo>();
        lfo->init(44100);
        lfo->setRate(hz);
        for (int i = 0; i < 1000; ++i) {
            const float out = lfo->tick();
            ASSERT_TRUE(std::isfinite(out)) << hz;
            ASSERT_GE(lfo->position, 0.0f) << hz;
            ASSERT_LT(lfo->position, 2048.0f) << hz;
        }
    }
}

TEST(Lfo, NewSampleRateKeepsRateAndPhase) {
    auto lfo = std::make_unique<Lfo>();
    lfo->init(44100);
    lfo->setRate(0.25f);
    for (int i = 0; i < 777; ++i)
        lfo->tick();
    const float position = lfo->position;
    const float step = lfo->step;
    lfo->setSampleRate(48000);
    EXPECT_EQ(lfo->position, position);
    EXPECT_EQ(lfo->rateHz, 0.25f);
    EXPECT_EQ(lfo->stepPerHz, 2048.0f / 48000.0f);
    EXPECT_EQ(lfo->step, 0.25f * (2048.0f / 48000.0f));
    lfo->setSampleRate(44100);
    EXPECT_EQ(lfo->step, step);

    lfo->setSampleRate(48000);
    lfo->setRate(1.0f);
    EXPECT_NEAR(ticksPerCycle(*lfo), 48000, 48);
}

} // namespace
