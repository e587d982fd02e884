// Tests of the fractional delay line: read position, interpolation and out-of-range delays.
#include "engine/delay_line.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

using namespace brumvex;

namespace {

// Samples between the write position and the interpolated read position.
float readDistance(const DelayLine &line) {
    const int whole = (line.writeIndex - line.readIndex + line.size) % line.size;
    return static_cast<float>(whole) - line.weightNext;
}

TEST(DelayLine, InitState) {
    auto line = std::make_unique<DelayLine>();
    line->buffer[17] = 5.0f;
    line->init(44100);
    EXPECT_EQ(line->writeIndex, 0);
    EXPECT_EQ(line->readIndex, 0);
    EXPECT_EQ(line->weightCurrent, 0.0f);
    EXPECT_EQ(line->weightNext, 1.0f);
    EXPECT_EQ(line->samplesPerMs, 44.1f);
    EXPECT_EQ(line->buffer[17], 0.0f);
}

TEST(DelayLine, DelayInMsBecomesAReadPosition) {
    struct Case {
        int rate;
        float ms;
        float samples;
    };
    const Case cases[] = {{44100, 23.45f, 1034.145f},
                          {44100, 0.0f, 0.0f},
                          {44100, 103.34f, 4557.3f},
                          {48000, 23.45f, 1125.6f},
                          {192000, 103.34f, 19841.3f}};
    for (const Case &c : cases) {
        auto line = std::make_unique<DelayLine>();
        line->init(c.rate);
        for (int i = 0; i < 777; ++i)
            line->process(0.0f);
        line->setDelay(c.ms);
        EXPECT_NEAR(readDistance(*line), c.samples, 0.02f) << c.ms << " ms at " << c.rate;
        line->process(0.0f);
        EXPECT_NEAR(readDistance(*line), c.samples, 0.02f) << "after one sample";
    }
}

TEST(DelayLine, ImpulseComesOutAfterTheDelay) {
    auto line = std::make_unique<DelayLine>();
    line->init(44100);
    line->setDelay(10.0f); // 441 samples
    float out[445];
    for (int i = 0; i < 445; ++i)
        out[i] = line->process(i == 0 ? 1.0f : 0.0f);
    for (int i = 0; i < 445; ++i)
        EXPECT_NEAR(out[i], i == 441 ? 1.0f : 0.0f, 0.01f) << "sample " << i;
}

TEST(DelayLine, FractionalDelayInterpolatesLinearly) {
    auto line = std::make_unique<DelayLine>();
    line->init(44100);
    line->process(0.0f);
    line->setDelay(0.3f / 44.1f); // 0.3 samples
    line->process(2.0f);
    // The read position is a float near 100000, so the fraction is exact only to 1/128.
    const float y = line->process(1.0f);
    EXPECT_NEAR(y, 0.7f * 1.0f + 0.3f * 2.0f, 1.0f / 128.0f);
    EXPECT_FLOAT_EQ(line->weightCurrent + line->weightNext, 1.0f);
}

TEST(DelayLine, ZeroDelayReturnsTheCurrentInput) {
    auto line = std::make_unique<DelayLine>();
    line->init(44100);
    line->setDelay(0.0f);
    const float inputs[] = {0.25f, -1.0f, 0.125f};
    for (float x : inputs)
        EXPECT_EQ(line->process(x), x);
}

TEST(DelayLine, WrapsAroundTheBufferEnd) {
    auto line = std::make_unique<DelayLine>();
    line->init(44100);
    line->setDelay(1.0f); // 44.1 samples
    float last = 0.0f;
    for (int i = 0; i < DelayLine::kMaxSize + 500; ++i) {
        last = line->process(1.0f);
        ASSERT_GE(line->readIndex, 0);
        ASSERT_LT(line->readIndex, DelayLine::kMaxSize);
    }
    EXPECT_FLOAT_EQ(last, 1.0f);
}

TEST(DelayLine, OutOfRangeDelaysStayInsideTheBuffer) {
    const float delays[] = {-5.0f,   -1e9f,  1e9f, 2267.5f, std::numeric_limits<float>::quiet_NaN(),
                            -1e-30f, 2300.0f};
    for (float ms : delays) {
        auto line = std::make_unique<DelayLine>();
        line->init(44100);
        for (int i = 0; i < 3; ++i) {
            line->setDelay(ms);
            ASSERT_GE(line->readIndex, 0) << ms;
            ASSERT_LT(line->readIndex, DelayLine::kMaxSize) << ms;
            line->process(1.0f);
            ASSERT_LT(line->readIndex, DelayLine::kMaxSize) << ms;
        }
    }
}

TEST(DelayLine, NewSampleRateScalesTheNextDelay) {
    auto line = std::make_unique<DelayLine>();
    line->init(44100);
    line->buffer[5] = 0.5f;
    line->setSampleRate(96000);
    EXPECT_EQ(line->samplesPerMs, 96.0f);
    EXPECT_EQ(line->buffer[5], 0.5f);
    line->setDelay(10.0f);
    EXPECT_NEAR(readDistance(*line), 960.0f, 0.02f);
}

// processRun against process, bit for bit, over delays that take the four-at-a-time path and
// delays that cannot (under one sample, near the whole buffer), starting just before the write
// index wraps so that runs meet the wrap, with the delay reset between runs as the chorus does.
struct RunCase {
    int rate;
    float delayMs;
    int chunk;
};

const RunCase kRunCases[] = {
    {44100, 23.45f, 19},      {44100, 12.34f, 128},  {44100, 0.0f, 7},    {44100, 0.5f / 44.1f, 4},
    {44100, 1.0f / 44.1f, 5}, {48000, 1.7f, 1},      {96000, 1000.0f, 3}, {44100, 2267.0f, 64},
    {44100, 1e9f, 13},        {192000, 23.45f, 128}, {192000, 0.3f, 9},
};

TEST(DelayLine, RunMatchesProcessBitForBit) {
    std::mt19937 random(5);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    std::uniform_real_distribution<float> wobble(0.9f, 1.1f);
    auto run = std::make_unique<DelayLine>();
    auto ref = std::make_unique<DelayLine>();
    for (const RunCase &c : kRunCases) {
        SCOPED_TRACE(testing::Message()
                     << "rate " << c.rate << ", " << c.delayMs << " ms, chunk " << c.chunk);
        run->init(c.rate);
        ref->init(c.rate);
        // Old contents, so that every read of the buffer matters.
        for (int i = 0; i < DelayLine::kMaxSize; ++i)
            run->buffer[i] = ref->buffer[i] = noise(random);
        run->writeIndex = ref->writeIndex = DelayLine::kMaxSize - 500;
        std::vector<float> x(static_cast<size_t>(c.chunk));
        alignas(16) float y[132];
        for (int done = 0; done < 3000; done += c.chunk) {
            const float ms = c.delayMs * wobble(random);
            run->setDelay(ms);
            ref->setDelay(ms);
            for (float &v : x)
                v = noise(random);
            run->processRun(x.data(), y, c.chunk);
            for (int k = 0; k < c.chunk; ++k)
                ASSERT_EQ(y[k], ref->process(x[static_cast<size_t>(k)])) << "at " << done + k;
            ASSERT_EQ(run->writeIndex, ref->writeIndex) << "at " << done;
            ASSERT_EQ(run->readIndex, ref->readIndex) << "at " << done;
        }
    }
}

// processRun with taps against setDelay and process sample by sample, bit for bit, on lines of
// the lengths the chorus gives them and shorter ones (down to less than a run), over many wraps
// of the write position and past the period of the count of samples written: a tap set ahead
// of a wrap must land where setDelay lands after it. The delay sweeps from 0 past the line's
// length, so runs take the four-at-a-time path and the sample-by-sample one.
TEST(DelayLine, RunWithTapsMatchesSetDelayAndProcessAcrossWraps) {
    struct Case {
        int rate, length;
    };
    const Case cases[] = {{44100, 4597}, {48000, 5000}, {96000, 9960}, {192000, 19881},
                          {44100, 1000}, {44100, 100},  {44100, 37}};
    constexpr int kInterval = 20;
    constexpr int kMaxTaps = 128 / kInterval + 1;
    std::mt19937 random(17);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "rate " << c.rate << ", length " << c.length);
        auto run = std::make_unique<DelayLine>(c.length);
        auto ref = std::make_unique<DelayLine>(c.length);
        run->init(c.rate);
        ref->init(c.rate);
        const float sweepMs =
            static_cast<float>(c.length + 10) / (static_cast<float>(c.rate) / 1000.0f);
        float phase = 0.0f;
        std::vector<float> x(128);
        alignas(16) float y[132];
        for (int done = 0; done < DelayLine::kMaxSize + 30000;) {
            const int n = 1 + static_cast<int>(random() % 128);
            const int first = static_cast<int>(random() % kInterval);
            const int count = first < n ? 1 + (n - 1 - first) / kInterval : 0;
            float delays[kMaxTaps];
            DelayLine::Tap taps[kMaxTaps];
            for (int u = 0; u < count; ++u) {
                phase += 0.013f;
                delays[u] = sweepMs * (0.5f + 0.5f * std::sin(phase));
                taps[u] = run->tapAhead(delays[u], first + u * kInterval);
            }
            for (int k = 0; k < n; ++k)
                x[static_cast<size_t>(k)] = noise(random);
            run->processRun(x.data(), y, n, taps, first, kInterval, count);
            for (int k = 0, u = 0; k < n; ++k) {
                if (u < count && k == first + u * kInterval)
                    ref->setDelay(delays[u++]);
                const float want = ref->process(x[static_cast<size_t>(k)]);
                ASSERT_EQ(std::memcmp(&y[k], &want, sizeof want), 0)
                    << "at " << done + k << ": " << y[k] << " against " << want;
            }
            done += n;
            ASSERT_EQ(run->getWriteIndex(), ref->getWriteIndex()) << "at " << done;
            ASSERT_EQ(run->writeCount(), ref->writeCount()) << "at " << done;
            ASSERT_EQ(run->getReadIndex(), ref->getReadIndex()) << "at " << done;
            ASSERT_EQ(run->getWeightCurrent(), ref->getWeightCurrent()) << "at " << done;
            ASSERT_EQ(run->getWeightNext(), ref->getWeightNext()) << "at " << done;
        }
    }
}

} // namespace
