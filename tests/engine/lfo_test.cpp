// Tests of the table LFO: table, first value, cycle length, hold, wrap and new sample rates.
#include "engine/lfo.h"

#include <cmath>
#include <limits>
#include <memory>
#include <random>

#include <gtest/gtest.h>

using namespace brumvex;

namespace {

// Ticks from one wrap of the position to the next: one full cycle. The position is a float
// sum, so the count is within a few hundredths of a percent of rate / hz.
int ticksPerCycle(Lfo &lfo) {
    // The first wrap only starts the count, so a partial first cycle is ignored. The tick that
    // causes the next wrap is counted. Returns -1 if no second wrap comes within ten million
    // ticks, as at rate zero.
    int ticks = 0;
    bool started = false;
    for (int limit = 0; limit < 10000000; ++limit) {
        const float before = lfo.getPosition();
        lfo.tick();
        if (started)
            ++ticks;
        if (lfo.getPosition() < before) {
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
    // The table spans 2048 steps of 2 pi / 2048, about 0.0030679617. The quarter points 512 and
    // 1536 are exactly 1 and -1, and the closing entry 2048 is only near zero.
    EXPECT_EQ(lfo->getSineTable()[0], 0.0f);
    EXPECT_EQ(lfo->getSineTable()[512], 1.0f);
    EXPECT_EQ(lfo->getSineTable()[1536], -1.0f);
    EXPECT_NEAR(lfo->getSineTable()[2048], 0.0f, 1e-6f);
    EXPECT_EQ(lfo->getSineTable()[1],
              static_cast<float>(std::sin(static_cast<double>(0.0030679617f))));
    // One hertz moves the position 2048 / rate entries per tick.
    EXPECT_EQ(lfo->getStepPerHz(), 2048.0f / 44100.0f);
    EXPECT_EQ(lfo->getPosition(), 0.0f);
}

TEST(Lfo, FirstValueIsTheSineOfOneStep) {
    auto lfo = std::make_unique<Lfo>();
    lfo->init(44100);
    lfo->setRate(1.0f);
    // The position starts at 0 and the first output is the sine one step on, 2 pi / 44100 at 1 Hz,
    // not sin 0.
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
    // After the phase has moved, rate zero must freeze the output at its present value.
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
    // Three seconds at 1 Hz wrap the position at least twice.
    for (int i = 0; i < 3 * 44100; ++i) {
        const float before = lfo->getPosition();
        const float out = lfo->tick();
        if (lfo->getPosition() < before)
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
    const float position = lfo->getPosition();
    // setRate must leave the position where it was.
    lfo->setRate(0.9f);
    EXPECT_EQ(lfo->getPosition(), position);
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
            // The position must stay in [0, 2048) and the output within a hair of 1 in magnitude.
            ASSERT_GE(lfo->getPosition(), 0.0f);
            ASSERT_LT(lfo->getPosition(), 2048.0f);
        }
    }
}

TEST(Lfo, HostileRatesKeepTheReadInsideTheTable) {
    // Negative, huge, NaN and infinite rates must still give finite outputs and a position in [0,
    // 2048).
    const float rates[] = {-1.0f, -1e9f, 1e9f, std::numeric_limits<float>::quiet_NaN(),
                           std::numeric_limits<float>::infinity()};
    for (float hz : rates) {
        auto lfo = std::make_unique<Lfo>();
        lfo->init(44100);
        lfo->setRate(hz);
        for (int i = 0; i < 1000; ++i) {
            const float out = lfo->tick();
            ASSERT_TRUE(std::isfinite(out)) << hz;
            ASSERT_GE(lfo->getPosition(), 0.0f) << hz;
            ASSERT_LT(lfo->getPosition(), 2048.0f) << hz;
        }
    }
}

TEST(Lfo, NewSampleRateKeepsRateAndPhase) {
    auto lfo = std::make_unique<Lfo>();
    lfo->init(44100);
    lfo->setRate(0.25f);
    for (int i = 0; i < 777; ++i)
        lfo->tick();
    const float position = lfo->getPosition();
    const float step = lfo->getStep();
    // The rate is kept in hertz, stepPerHz and the step are formed anew, and the position carries
    // over.
    lfo->setSampleRate(48000);
    EXPECT_EQ(lfo->getPosition(), position);
    EXPECT_EQ(lfo->getRateHz(), 0.25f);
    EXPECT_EQ(lfo->getStepPerHz(), 2048.0f / 48000.0f);
    EXPECT_EQ(lfo->getStep(), 0.25f * (2048.0f / 48000.0f));
    // Returning to 44100 must restore the step bit for bit.
    lfo->setSampleRate(44100);
    EXPECT_EQ(lfo->getStep(), step);

    lfo->setSampleRate(48000);
    lfo->setRate(1.0f);
    // After the change, 1 Hz must take 48000 ticks, within 48.
    EXPECT_NEAR(ticksPerCycle(*lfo), 48000, 48);
}

// Runs against tick, bit for bit: rates from held to the clamped maximum, scales of either sign,
// starting positions just short of the wrap, and chunk lengths on and off multiples of 4.
struct RunCase {
    int rate;
    // A and B each set the rate, output scale and starting position of one LFO of the pair.
    float hzA, hzB, scaleA, scaleB, startA, startB;
    int chunk;
};

// 1e6 Hz, and 2000 Hz at 8000, test the maximum rate. Starts such as 2047.99 wrap on the first
// tick. Chunks of 1, 3, 4, 5, 127 and 128 fall on and off multiples of 4.
const RunCase kRunCases[] = {
    {44100, 0.2f, 0.1f, 1.0f, 1.0f, 0.0f, 0.0f, 128},
    {44100, 7.3f, 0.05f, 0.37f, -2.5f, 2047.9f, 1023.5f, 1},
    {44100, 0.0f, 19.0f, 1.0f, 0.001f, 12.25f, 2047.0f, 5},
    {48000, 1e6f, 3.0f, -1.0f, 4.0f, 2047.99f, 0.5f, 127},
    {96000, 0.123f, 123.0f, 0.5f, 1.0f, 1.0f, 2046.0f, 4},
    {8000, 2000.0f, 0.7f, 1.0f, 0.25f, 2047.5f, 3.0f, 3},
};

std::unique_ptr<Lfo> runLfo(int rate, float hz, float start) {
    auto lfo = std::make_unique<Lfo>();
    lfo->init(rate);
    lfo->setRate(hz);
    // Set after setRate, so a start near 2048 puts the phase just short of the wrap.
    lfo->setPosition(start);
    return lfo;
}

TEST(Lfo, RunsMatchTickBitForBit) {
    constexpr int kTotal = 5000;
    for (const RunCase &c : kRunCases) {
        SCOPED_TRACE(testing::Message()
                     << "rate " << c.rate << ", " << c.hzA << " Hz, chunk " << c.chunk);
        // The run methods under test and the tick references, one LFO each.
        auto runA = runLfo(c.rate, c.hzA, c.startA);
        auto refA = runLfo(c.rate, c.hzA, c.startA);
        auto pairA = runLfo(c.rate, c.hzA, c.startA);
        auto pairB = runLfo(c.rate, c.hzB, c.startB);
        auto refB = runLfo(c.rate, c.hzB, c.startB);
        auto skipA = runLfo(c.rate, c.hzA, c.startA);
        auto skipPairA = runLfo(c.rate, c.hzA, c.startA);
        auto skipPairB = runLfo(c.rate, c.hzB, c.startB);
        // 132 entries hold the largest chunk, 128.
        alignas(16) float out[132];
        alignas(16) float outA[132];
        alignas(16) float outB[132];
        // Every method advances the same n per chunk, so all of them stay in step even when 5000
        // is not a multiple of the chunk.
        for (int done = 0; done < kTotal; done += c.chunk) {
            const int n = c.chunk;
            runA->tickRun(out, c.scaleA, n);
            Lfo::tickRunBoth(*pairA, c.scaleA, outA, *pairB, c.scaleB, outB, n);
            skipA->advance(n);
            Lfo::advanceBoth(*skipPairA, *skipPairB, n);
            for (int k = 0; k < n; ++k) {
                // The reference scales tick's output after the call, so the run outputs must equal
                // tick() x scale exactly.
                const float a = refA->tick() * c.scaleA;
                const float b = refB->tick() * c.scaleB;
                ASSERT_EQ(out[k], a) << "at " << done + k;
                ASSERT_EQ(outA[k], a) << "at " << done + k;
                ASSERT_EQ(outB[k], b) << "at " << done + k;
            }
            // After each chunk, the positions of the run, pair and skip LFOs must equal their
            // reference's.
            ASSERT_EQ(runA->getPosition(), refA->getPosition()) << "at " << done;
            ASSERT_EQ(pairA->getPosition(), refA->getPosition()) << "at " << done;
            ASSERT_EQ(pairB->getPosition(), refB->getPosition()) << "at " << done;
            ASSERT_EQ(skipA->getPosition(), refA->getPosition()) << "at " << done;
            ASSERT_EQ(skipPairA->getPosition(), refA->getPosition()) << "at " << done;
            ASSERT_EQ(skipPairB->getPosition(), refB->getPosition()) << "at " << done;
        }
    }
}

} // namespace
