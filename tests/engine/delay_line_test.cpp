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

namespace brumvex {

// A line's storage and positions set by hand, as a line that has run would hold them.
class DelayLineProbe {
public:
    static float *contents(DelayLine &line) { return line.buffer; }
    static void setWriteIndex(DelayLine &line, int w) { line.writeIndex = w; }
    static void setOrigin(DelayLine &line, int origin) { line.origin = origin; }
};

} // namespace brumvex

namespace {

// Samples between the write position and the interpolated read position.
float readDistance(const DelayLine &line) {
    const int whole =
        (line.getWriteIndex() - line.getReadIndex() + line.getLength()) % line.getLength();
    return static_cast<float>(whole) - line.getWeightNext();
}

TEST(DelayLine, InitState) {
    auto line = std::make_unique<DelayLine>();
    DelayLineProbe::contents(*line)[17] = 5.0f;
    line->init(44100);
    EXPECT_EQ(line->getWriteIndex(), 0);
    EXPECT_EQ(line->getReadIndex(), 0);
    EXPECT_EQ(line->getWeightCurrent(), 0.0f);
    EXPECT_EQ(line->getWeightNext(), 1.0f);
    EXPECT_EQ(line->getSamplesPerMs(), 44.1f);
    EXPECT_EQ(line->getContents()[17], 0.0f);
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
    EXPECT_FLOAT_EQ(line->getWeightCurrent() + line->getWeightNext(), 1.0f);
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
        ASSERT_GE(line->getReadIndex(), 0);
        ASSERT_LT(line->getReadIndex(), DelayLine::kMaxSize);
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
            ASSERT_GE(line->getReadIndex(), 0) << ms;
            ASSERT_LT(line->getReadIndex(), DelayLine::kMaxSize) << ms;
            line->process(1.0f);
            ASSERT_LT(line->getReadIndex(), DelayLine::kMaxSize) << ms;
        }
    }
}

TEST(DelayLine, NewSampleRateScalesTheNextDelay) {
    auto line = std::make_unique<DelayLine>();
    line->init(44100);
    DelayLineProbe::contents(*line)[5] = 0.5f;
    line->setSampleRate(96000);
    EXPECT_EQ(line->getSamplesPerMs(), 96.0f);
    EXPECT_EQ(line->getContents()[5], 0.5f);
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
            DelayLineProbe::contents(*run)[i] = DelayLineProbe::contents(*ref)[i] = noise(random);
        DelayLineProbe::setWriteIndex(*run, DelayLine::kMaxSize - 500);
        DelayLineProbe::setWriteIndex(*ref, DelayLine::kMaxSize - 500);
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
            ASSERT_EQ(run->getWriteIndex(), ref->getWriteIndex()) << "at " << done;
            ASSERT_EQ(run->getReadIndex(), ref->getReadIndex()) << "at " << done;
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

// processRun against setTap and process sample by sample, bit for bit, one piece of 128 samples
// with taps every 20 from every write position that puts the wrap of the write position at each
// sample of the piece (and none), and taps whose lags put each read's wrap anywhere in its
// stretch, a tap right on the last sample or on buffer[0], the longest lag that can be read
// after the piece is stored and the one past it (which goes sample by sample), the line's whole
// length and 0. Lines of the chorus's lengths at 22.05, 44.1, 48, 96 and 192 kHz, and shorter.
TEST(DelayLine, RunSplitsAtEveryWrapInsideAPiece) {
    constexpr int kPiece = 128;
    constexpr int kInterval = 20;
    constexpr int kMaxTaps = kPiece / kInterval + 1;
    const int lengths[] = {2318, 4597, 5000, 9960, 19881, 300, kPiece + 4};
    std::mt19937 random(23);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    for (int length : lengths) {
        SCOPED_TRACE(testing::Message() << "length " << length);
        auto run = std::make_unique<DelayLine>(length);
        auto ref = std::make_unique<DelayLine>(length);
        const int room = length - kPiece;
        // Lags for the taps: small ones (reads that wrap soon after the write position), the
        // edges of what fits, and the line's whole length.
        const int lags[] = {1,    2,        3,         4,         5,         6,          7,   17,
                            19,   20,       21,        23,        64,        127,        128, 129,
                            room, room + 1, room + 19, room + 20, room + 21, length - 1, 0};
        std::vector<float> x(kPiece);
        alignas(16) float y[kPiece + 4];
        // Old contents, so that every read matters; both lines store the same inputs from here on.
        for (int i = 0; i < length; ++i)
            DelayLineProbe::contents(*run)[i] = DelayLineProbe::contents(*ref)[i] = noise(random);
        // Taps set right on the last sample and on buffer[0], counted to show the table meets them.
        int onLast = 0, onFirst = 0;
        for (int before = 0; before <= kPiece + 3; ++before) {
            for (int first : {0, 3, 19}) {
                for (size_t shift = 0; shift < sizeof lags / sizeof lags[0]; ++shift) {
                    SCOPED_TRACE(testing::Message() << "write wraps at " << before << ", first "
                                                    << first << ", lags from " << shift);
                    const int w = (length - before % length) % length;
                    DelayLineProbe::setWriteIndex(*run, w);
                    DelayLineProbe::setWriteIndex(*ref, w);
                    DelayLineProbe::setOrigin(*run, 777);
                    DelayLineProbe::setOrigin(*ref, 777);
                    // The read position before the first tap, lagging by a lag of the table too.
                    const int lag0 = lags[(shift + 5) % (sizeof lags / sizeof lags[0])];
                    const int r0 = ((w - lag0) % length + length) % length;
                    run->setTap({r0, 0.375f, 0.625f, lag0});
                    ref->setTap({r0, 0.375f, 0.625f, lag0});
                    const int count = 1 + (kPiece - 1 - first) / kInterval;
                    DelayLine::Tap taps[kMaxTaps];
                    for (int u = 0; u < count; ++u) {
                        const int at = first + u * kInterval;
                        const int lag =
                            lags[(shift + static_cast<size_t>(u)) % (sizeof lags / sizeof lags[0])];
                        const int read = ((w + at - lag) % length + length) % length;
                        const float fraction = static_cast<float>(u + 1) / 8.0f;
                        taps[u] = {read, 1.0f - fraction, fraction, lag};
                        onLast += read == length - 1;
                        onFirst += read == 0;
                    }
                    for (float &v : x)
                        v = noise(random);
                    run->processRun(x.data(), y, kPiece, taps, first, kInterval, count);
                    for (int k = 0, u = 0; k < kPiece; ++k) {
                        if (u < count && k == first + u * kInterval)
                            ref->setTap(taps[u++]);
                        const float want = ref->process(x[static_cast<size_t>(k)]);
                        ASSERT_EQ(std::memcmp(&y[k], &want, sizeof want), 0)
                            << "at " << k << ": " << y[k] << " against " << want;
                    }
                    ASSERT_EQ(run->getWriteIndex(), ref->getWriteIndex());
                    ASSERT_EQ(run->writeCount(), ref->writeCount());
                    ASSERT_EQ(run->getReadIndex(), ref->getReadIndex());
                    ASSERT_EQ(run->getWeightCurrent(), ref->getWeightCurrent());
                    ASSERT_EQ(run->getWeightNext(), ref->getWeightNext());
                    ASSERT_EQ(
                        std::memcmp(run->getContents(), ref->getContents(), sizeof(float) * length),
                        0);
                }
            }
        }
        EXPECT_GT(onLast, 0);
        EXPECT_GT(onFirst, 0);
    }
}

} // namespace
