// Tests of the stereo chorus: start-up silence, wet level, base delays, new sample rates, and its
// runs over sound and over silence against the sample-by-sample process.
#include "engine/chorus.h"

#include "engine/resonant_filter.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

using namespace brumvex;

namespace brumvex {

// Starts a chorus mid-sweep, or with its update counter anywhere, as no setter does.
class ChorusProbe {
public:
    static void setSweepPositions(Chorus &c, float position) {
        c.lfoA.setPosition(position);
        c.lfoB.setPosition(position);
    }
    static void setUpdateCounter(Chorus &c, int counter) { c.updateCounter = counter; }
};

} // namespace brumvex

namespace {

float readDistance(const DelayLine &line) {
    const int whole =
        (line.getWriteIndex() - line.getReadIndex() + line.getLength()) % line.getLength();
    return static_cast<float>(whole) - line.getWeightNext();
}

std::unique_ptr<Chorus> makeChorus(int rate) {
    auto chorus = std::make_unique<Chorus>();
    chorus->init(rate);
    return chorus;
}

TEST(Chorus, InitState) {
    auto chorus = makeChorus(44100);
    EXPECT_EQ(chorus->getDepth(), 0.4f);
    EXPECT_EQ(chorus->getDelayA(), 23.45f);
    EXPECT_EQ(chorus->getDelayB(), 12.34f);
    EXPECT_EQ(chorus->getUpdateCounter(), 0);
    EXPECT_EQ(chorus->getLfoA().getRateHz(), 0.12f);
    EXPECT_EQ(chorus->getLfoB().getRateHz(), 0.322f);
    EXPECT_EQ(chorus->getLfoA().getStep(), 0.12f * (2048.0f / 44100.0f));
}

// init after sound, after sound and then silence, or on a new chorus: each starts as a new one,
// its lines cleared only when they may hold sound.
TEST(Chorus, InitStartsAsANewChorus) {
    auto fresh = makeChorus(44100);
    std::vector<float> expectedLeft(3000), expectedRight(3000);
    std::vector<float> input(3000);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    for (float &x : input)
        x = noise(random);
    for (size_t k = 0; k < input.size(); ++k) {
        const float *out = fresh->process(input[k]);
        expectedLeft[k] = out[0];
        expectedRight[k] = out[1];
    }
    for (int silence : {0, 50, DelayLine::kMaxSize + 100}) {
        SCOPED_TRACE(silence);
        auto chorus = makeChorus(48000);
        chorus->setDepth(0.9f);
        chorus->setRange(0.3f);
        chorus->setRate(2.0f);
        for (int k = 0; k < 20000; ++k)
            chorus->process(noise(random));
        std::vector<float> left(silence + 4), right(silence + 4);
        chorus->processSilence(left.data(), right.data(), silence);
        chorus->init(44100);
        for (size_t k = 0; k < input.size(); ++k) {
            const float *out = chorus->process(input[k]);
            ASSERT_EQ(out[0], expectedLeft[k]) << k;
            ASSERT_EQ(out[1], expectedRight[k]) << k;
        }
    }
}

TEST(Chorus, LinesAreSilentUntilTheFirstUpdate) {
    auto chorus = makeChorus(44100);
    for (int i = 1; i < Chorus::kUpdateInterval; ++i) {
        const float *out = chorus->process(0.5f);
        EXPECT_EQ(out[0], 0.5f) << i;
        EXPECT_EQ(out[1], 0.5f) << i;
    }
    EXPECT_EQ(chorus->getUpdateCounter(), Chorus::kUpdateInterval - 1);
    chorus->process(0.5f);
    EXPECT_EQ(chorus->getUpdateCounter(), 0);
}

TEST(Chorus, ProcessReturnsItsOutputPair) {
    auto chorus = makeChorus(44100);
    const float *out = chorus->process(0.25f);
    EXPECT_EQ(out, chorus->process(0.25f)) << "the same pair every time";
}

TEST(Chorus, BaseDelaysWithTheSweepAtZero) {
    struct Case {
        int rate;
        float samplesA;
        float samplesB;
    };
    const Case cases[] = {{44100, 1034.145f, 544.194f}, {48000, 1125.6f, 592.32f}};
    for (const Case &c : cases) {
        auto chorus = makeChorus(c.rate);
        chorus->setRate(0.0f); // both LFOs stay at position 0, output 0
        for (int i = 0; i < Chorus::kUpdateInterval; ++i)
            chorus->process(0.0f);
        EXPECT_NEAR(readDistance(chorus->getLineA()), c.samplesA, 0.02f) << c.rate;
        EXPECT_NEAR(readDistance(chorus->getLineB()), c.samplesB, 0.02f) << c.rate;
    }
}

TEST(Chorus, SweepsRunInOppositeDirections) {
    auto chorus = makeChorus(44100);
    chorus->setDepth(1.0f);
    ChorusProbe::setSweepPositions(*chorus, 512.0f); // LFO output near +1 on the next tick
    for (int i = 0; i < Chorus::kUpdateInterval; ++i)
        chorus->process(0.0f);
    EXPECT_NEAR(readDistance(chorus->getLineA()), 2.0f * 1034.145f, 0.05f);
    EXPECT_NEAR(readDistance(chorus->getLineB()), 0.0f, 0.05f);
}

TEST(Chorus, FullDepthOnConstantInputGivesTwo) {
    auto chorus = makeChorus(44100);
    chorus->setDepth(1.0f);
    chorus->setRange(1.0f);
    for (int i = 0; i < 10000; ++i)
        chorus->process(1.0f);
    for (int i = 0; i < 20000; ++i) {
        const float *out = chorus->process(1.0f);
        ASSERT_FLOAT_EQ(out[0], 2.0f);
        ASSERT_FLOAT_EQ(out[1], 2.0f);
    }
}

TEST(Chorus, ZeroBaseDelayGivesTheInputTimesOnePlusDepth) {
    auto chorus = makeChorus(44100);
    chorus->setDelays(0.0f, Chorus::kDefaultDelayBMs);
    chorus->setDepth(0.6f);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> samples(-1.0f, 1.0f);
    for (int i = 0; i < 20; ++i)
        chorus->process(samples(random));
    for (int i = 0; i < 1000; ++i) {
        const float x = samples(random);
        EXPECT_FLOAT_EQ(chorus->process(x)[0], x * 1.6f);
    }
}

TEST(Chorus, StaysBoundedOverRandomSettingsAndRates) {
    std::mt19937 random(99);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const int rates[] = {22050, 44100, 48000, 96000, 192000};
    auto chorus = makeChorus(44100);
    for (int round = 0; round < 50; ++round) {
        chorus->setSampleRate(rates[round % 5]);
        chorus->setDepth(unit(random));
        const float delayA = unit(random) * 51.67f;
        chorus->setDelays(delayA, unit(random) * 46.23f);
        const float rateA = unit(random);
        chorus->setRates(rateA, unit(random) * 0.87f);
        for (int i = 0; i < 2000; ++i) {
            const float x = unit(random) * 2.0f - 1.0f;
            const float *out = chorus->process(x);
            ASSERT_LE(std::fabs(out[0]), 2.0f);
            ASSERT_LE(std::fabs(out[1]), 2.0f);
        }
    }
}

TEST(Chorus, NewSampleRateKeepsSettingsAndContents) {
    auto chorus = makeChorus(44100);
    chorus->setDepth(0.7f);
    chorus->setDelays(30.0f, Chorus::kDefaultDelayBMs);
    chorus->setRates(0.5f, Chorus::kDefaultRateBHz);
    for (int i = 0; i < 1234; ++i)
        chorus->process(0.1f);
    const float positionA = chorus->getLfoA().getPosition();
    const int written = chorus->getLineA().writeCount();
    chorus->setSampleRate(96000);
    EXPECT_EQ(chorus->getDepth(), 0.7f);
    EXPECT_EQ(chorus->getDelayA(), 30.0f);
    EXPECT_EQ(chorus->getLfoA().getRateHz(), 0.5f);
    EXPECT_EQ(chorus->getLfoA().getPosition(), positionA);
    EXPECT_EQ(chorus->getLineA().writeCount(), written);
    // Lines long enough for the new rate, holding the samples written before it.
    EXPECT_EQ(chorus->getLineLength(), Chorus::lineLength(96000));
    for (const DelayLine *line : {&chorus->getLineA(), &chorus->getLineB()}) {
        for (int back = 1; back <= 1234; ++back)
            ASSERT_EQ(line->getContents()[(line->getWriteIndex() - back + line->getLength()) %
                                          line->getLength()],
                      0.1f);
        EXPECT_EQ(line->getContents()[(line->getWriteIndex() - 1235 + line->getLength()) %
                                      line->getLength()],
                  0.0f);
    }
    EXPECT_EQ(chorus->getLineA().getSamplesPerMs(), 96.0f);
    EXPECT_EQ(chorus->getLineB().getSamplesPerMs(), 96.0f);
    EXPECT_EQ(chorus->getLfoB().getStepPerHz(), 2048.0f / 96000.0f);
}

// processRun against process, bit for bit: runs that start anywhere between updates (including a
// counter written out of range), end on or off an update sample, and delays that keep the lines
// on their four-at-a-time path or push them off it (zero, the whole buffer), at every rate over
// several lengths of the lines, so that updates land on both sides of their wraps.
struct RunCase {
    int rate;
    float depth, delayA, delayB;
    int counter, chunk;
};

const RunCase kRunCases[] = {
    {44100, 0.4f, 23.45f, 12.34f, 0, 128},   {44100, 0.4f, 23.45f, 12.34f, 19, 20},
    {44100, 1.0f, 0.0f, 5.0f, 7, 1},         {48000, 0.25f, 2267.0f, 1e9f, -5, 61},
    {96000, 0.0f, 3.0f, 30.0f, 25, 19},      {22050, 0.8f, 1.0f / 22.05f, 50.0f, 3, 21},
    {192000, 0.9f, 51.67f, 46.23f, 11, 128}, {192000, 0.5f, 0.01f, 20.0f, 0, 37},
    {48000, 1.0f, 51.67f, 0.0f, 19, 128},    {96000, 0.7f, 40.0f, 0.02f, 4, 300},
};

testing::Message describe(const RunCase &c) {
    return testing::Message() << "rate " << c.rate << ", depth " << c.depth << ", counter "
                              << c.counter << ", chunk " << c.chunk;
}

std::unique_ptr<Chorus> makeChorus(const RunCase &c) {
    auto chorus = makeChorus(c.rate);
    chorus->setDepth(c.depth);
    chorus->setDelays(c.delayA, c.delayB);
    ChorusProbe::setUpdateCounter(*chorus, c.counter);
    return chorus;
}

// Counter, lines and sweeps of the run against those of the reference, field for field.
testing::AssertionResult sameState(const Chorus &run, const Chorus &ref) {
    if (run.getUpdateCounter() != ref.getUpdateCounter())
        return testing::AssertionFailure() << "update counter " << run.getUpdateCounter()
                                           << " against " << ref.getUpdateCounter();
    for (int line = 0; line < 2; ++line) {
        const DelayLine &a = line == 0 ? run.getLineA() : run.getLineB();
        const DelayLine &b = line == 0 ? ref.getLineA() : ref.getLineB();
        if (a.getWriteIndex() != b.getWriteIndex() || a.getReadIndex() != b.getReadIndex() ||
            a.writeCount() != b.writeCount() || a.getWeightCurrent() != b.getWeightCurrent() ||
            a.getWeightNext() != b.getWeightNext())
            return testing::AssertionFailure()
                   << "line " << line << ": write " << a.getWriteIndex() << "/" << b.getWriteIndex()
                   << ", count " << a.writeCount() << "/" << b.writeCount() << ", read "
                   << a.getReadIndex() << "/" << b.getReadIndex() << ", weights "
                   << a.getWeightCurrent() << "/" << b.getWeightCurrent() << " "
                   << a.getWeightNext() << "/" << b.getWeightNext();
    }
    const Lfo &runA = run.getLfoA(), &runB = run.getLfoB();
    const Lfo &refA = ref.getLfoA(), &refB = ref.getLfoB();
    if (runA.getPosition() != refA.getPosition() || runB.getPosition() != refB.getPosition())
        return testing::AssertionFailure()
               << "sweeps at " << runA.getPosition() << ", " << runB.getPosition() << " against "
               << refA.getPosition() << ", " << refB.getPosition();
    return testing::AssertionSuccess();
}

TEST(Chorus, RunMatchesProcessBitForBit) {
    std::mt19937 random(11);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    for (const RunCase &c : kRunCases) {
        SCOPED_TRACE(describe(c));
        auto run = makeChorus(c);
        auto ref = makeChorus(c);
        std::vector<float> x(static_cast<size_t>(c.chunk));
        std::vector<float> left(x.size());
        std::vector<float> right(x.size());
        const int total = 3 * run->getLineLength() + 4000;
        for (int done = 0; done < total; done += c.chunk) {
            for (float &v : x)
                v = noise(random);
            run->processRun(x.data(), left.data(), right.data(), c.chunk);
            for (int k = 0; k < c.chunk; ++k) {
                const float *pair = ref->process(x[static_cast<size_t>(k)]);
                ASSERT_EQ(left[static_cast<size_t>(k)], pair[0]) << "at " << done + k;
                ASSERT_EQ(right[static_cast<size_t>(k)], pair[1]) << "at " << done + k;
            }
            ASSERT_TRUE(sameState(*run, *ref)) << "at " << done;
        }
    }
}

// processRun in pieces of every length from 1 to 130 samples against process, bit for bit, at
// every rate, with the sweep reaching from the shortest delays to the longest the lines hold, so
// that the wraps of the write and read positions land at every sample of a piece over the laps;
// nothing is written past a piece's outputs (the host's buffers end there).
TEST(Chorus, RunPiecesOfEveryLengthMatchProcessAndStayInTheirOutputs) {
    constexpr float kGuard = 12345.0f;
    std::mt19937 random(31);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    for (int rate : {22050, 44100, 48000, 96000, 192000}) {
        SCOPED_TRACE(testing::Message() << "rate " << rate);
        auto run = makeChorus(rate);
        auto ref = makeChorus(rate);
        for (Chorus *c : {run.get(), ref.get()}) {
            c->setDepth(1.0f);
            c->setRange(1.0f);
            c->setRate(9.0f);
        }
        std::vector<float> x(130), left(x.size() + 8), right(x.size() + 8);
        const int total = 2 * run->getLineLength() + 9000;
        for (int done = 0, n = 1; done < total; done += n, n = n % 130 + 1) {
            for (int k = 0; k < n; ++k)
                x[static_cast<size_t>(k)] = noise(random);
            std::fill(left.begin(), left.end(), kGuard);
            std::fill(right.begin(), right.end(), kGuard);
            run->processRun(x.data(), left.data(), right.data(), n);
            for (int k = 0; k < n; ++k) {
                const float *pair = ref->process(x[static_cast<size_t>(k)]);
                ASSERT_EQ(std::memcmp(&left[static_cast<size_t>(k)], &pair[0], 4), 0)
                    << "at " << done + k << ", piece of " << n;
                ASSERT_EQ(std::memcmp(&right[static_cast<size_t>(k)], &pair[1], 4), 0)
                    << "at " << done + k << ", piece of " << n;
            }
            for (size_t k = static_cast<size_t>(n); k < left.size(); ++k) {
                ASSERT_EQ(left[k], kGuard) << "written past a piece of " << n;
                ASSERT_EQ(right[k], kGuard) << "written past a piece of " << n;
            }
            ASSERT_TRUE(sameState(*run, *ref)) << "at " << done;
        }
    }
}

// Silence after sound, long enough for the lines to empty, then sound again: processSilence in
// pieces gives every output, position, sweep and stored sample of process(0) sample by sample,
// both while the lines still hold the sound and once they hold only +0.
TEST(Chorus, SilenceMatchesProcessOfZerosBitForBit) {
    std::mt19937 random(12);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    for (const RunCase &c : kRunCases) {
        SCOPED_TRACE(describe(c));
        auto run = makeChorus(c);
        auto ref = makeChorus(c);
        // Sound, silence past the lines' length, sound, and silence again; pieces of every size
        // from 1 to a few thousand samples.
        const int spans[] = {3000, DelayLine::kMaxSize + 7000, 500, 30000};
        std::vector<float> x, left, right;
        int done = 0;
        for (int span = 0; span < 4; ++span) {
            const bool silent = span % 2 == 1;
            for (int k = 0; k < spans[span];) {
                int piece = 1 + static_cast<int>(random() % (k % 3 == 0 ? 4000 : c.chunk));
                if (piece > spans[span] - k)
                    piece = spans[span] - k;
                x.assign(static_cast<size_t>(piece), 0.0f);
                left.assign(x.size(), 7.0f);
                right.assign(x.size(), 7.0f);
                if (silent) {
                    run->processSilence(left.data(), right.data(), piece);
                } else {
                    for (float &v : x)
                        v = noise(random);
                    run->processRun(x.data(), left.data(), right.data(), piece);
                }
                for (int j = 0; j < piece; ++j) {
                    const float *pair = ref->process(x[static_cast<size_t>(j)]);
                    uint32_t got[2], want[2];
                    std::memcpy(&got[0], &left[static_cast<size_t>(j)], 4);
                    std::memcpy(&got[1], &right[static_cast<size_t>(j)], 4);
                    std::memcpy(want, pair, 8);
                    ASSERT_EQ(got[0], want[0]) << "at " << done + j;
                    ASSERT_EQ(got[1], want[1]) << "at " << done + j;
                }
                k += piece;
                done += piece;
                ASSERT_TRUE(sameState(*run, *ref)) << "at " << done;
            }
            if (silent) {
                EXPECT_EQ(run->getSilentInputs(),
                          spans[span] < DelayLine::kMaxSize ? spans[span] : DelayLine::kMaxSize);
            }
        }
        const size_t kLineBytes = static_cast<size_t>(run->getLineA().getLength()) * sizeof(float);
        EXPECT_EQ(
            std::memcmp(run->getLineA().getContents(), ref->getLineA().getContents(), kLineBytes),
            0);
        EXPECT_EQ(
            std::memcmp(run->getLineB().getContents(), ref->getLineB().getContents(), kLineBytes),
            0);
    }
}

// Silence after sound, a new sample rate (lines of another length, the latest samples kept, or the
// same lines) part way through it, more silence, then sound: processSilence in pieces against
// process(0) sample by sample, bit for bit, every output, position and stored sample, with the
// silence around each line length. The lines hold only +0 from the sample the latest inputs, as
// many as a line holds, were all +0 (or from a rate change made once they did), not before: one
// sample short, the oldest stored sample is still sound, and a read looks at it.
TEST(Chorus, SilenceTakesTheCheapPathOnceTheLinesHoldOnlyZerosAcrossRateChanges) {
    struct Case {
        int from, to;
    };
    // The same rate again keeps the lines as they are.
    const Case cases[] = {{44100, 96000},  {96000, 44100},  {48000, 22050},
                          {22050, 192000}, {192000, 48000}, {44100, 44100}};
    std::mt19937 random(41);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    for (const Case &c : cases) {
        const int before = Chorus::lineLength(c.from);
        const int after = Chorus::lineLength(c.to);
        // Silence before the change: short of the old length, right at it and one short, or
        // past it; after the change, up to one short of the new length, right at it, or past.
        for (int first : {before / 3, before - 1, before, before + 50}) {
            for (int extra : {0, 1, 2}) {
                const int second = after - first - 1 + extra > 0 ? after - first - 1 + extra : 7;
                SCOPED_TRACE(testing::Message() << c.from << " to " << c.to << " Hz, silence "
                                                << first << " then " << second);
                auto run = makeChorus(c.from);
                auto ref = makeChorus(c.from);
                for (Chorus *ch : {run.get(), ref.get()}) {
                    ch->setDepth(1.0f);
                    // The longest delays: reads one sample past the oldest stored sample.
                    ch->setDelays(1e9f, 1e9f);
                }
                std::vector<float> x(200), left(x.size()), right(x.size());
                int done = 0;
                const auto compare = [&](int n) {
                    for (int k = 0; k < n; ++k) {
                        const float *pair = ref->process(x[static_cast<size_t>(k)]);
                        ASSERT_EQ(std::memcmp(&left[static_cast<size_t>(k)], &pair[0], 4), 0)
                            << "at " << done + k;
                        ASSERT_EQ(std::memcmp(&right[static_cast<size_t>(k)], &pair[1], 4), 0)
                            << "at " << done + k;
                    }
                    done += n;
                    ASSERT_TRUE(sameState(*run, *ref)) << "at " << done;
                };
                const auto sound = [&](int total) {
                    for (int k = 0; k < total; k += 200) {
                        const int n = total - k < 200 ? total - k : 200;
                        for (int j = 0; j < n; ++j)
                            x[static_cast<size_t>(j)] = noise(random);
                        run->processRun(x.data(), left.data(), right.data(), n);
                        compare(n);
                    }
                };
                const auto silence = [&](int total) {
                    std::fill(x.begin(), x.end(), 0.0f);
                    for (int k = 0; k < total;) {
                        const int n = std::min(total - k, 1 + static_cast<int>(random() % 200));
                        run->processSilence(left.data(), right.data(), n);
                        compare(n);
                        k += n;
                    }
                };
                sound(3000);
                silence(first);
                EXPECT_EQ(run->holdsOnlySilence(), first >= before);
                run->setSampleRate(c.to);
                ref->setSampleRate(c.to);
                silence(second);
                EXPECT_EQ(run->holdsOnlySilence(), first >= before || first + second >= after);
                const size_t bytes = static_cast<size_t>(after) * sizeof(float);
                EXPECT_EQ(std::memcmp(run->getLineA().getContents(), ref->getLineA().getContents(),
                                      bytes),
                          0);
                EXPECT_EQ(std::memcmp(run->getLineB().getContents(), ref->getLineB().getContents(),
                                      bytes),
                          0);
                sound(after + 100);
                if (HasFatalFailure())
                    return;
            }
        }
    }
}

// The voice reaches the chorus within the filter's bound, and the lines add up to depth times as
// much again: every output, from process, processRun and processSilence alike, is held within
// that bound (NaN from a depth that is not finite too), bit for bit the same on every path.
TEST(Chorus, EveryOutputStaysWithinThirtyDecibels) {
    constexpr float kMax = ResonantFilter::kMaxLevel;
    const float depths[] = {1.0f, 4.0f, -3.0f, INFINITY, NAN};
    for (float depth : depths) {
        SCOPED_TRACE(testing::Message() << "depth " << depth);
        auto run = makeChorus(44100);
        auto ref = makeChorus(44100);
        for (Chorus *c : {run.get(), ref.get()}) {
            c->setDepth(depth);
            c->setDelays(2.0f, 3.0f);
        }
        // Stretches at either end of the voice's range, then silence while the lines still hold
        // them.
        std::vector<float> x(61), left(x.size()), right(x.size());
        for (int piece = 0; piece < 300; ++piece) {
            const bool silent = piece >= 250;
            for (size_t k = 0; k < x.size(); ++k)
                x[k] = silent ? 0.0f : (piece / 20) % 2 == 0 ? kMax : -kMax;
            if (silent)
                run->processSilence(left.data(), right.data(), static_cast<int>(x.size()));
            else
                run->processRun(x.data(), left.data(), right.data(), static_cast<int>(x.size()));
            for (size_t k = 0; k < x.size(); ++k) {
                const float *pair = ref->process(x[k]);
                for (int side = 0; side < 2; ++side) {
                    const float out = side == 0 ? left[k] : right[k];
                    ASSERT_LE(std::fabs(out), kMax) << "piece " << piece << ", sample " << k;
                    ASSERT_LE(std::fabs(pair[side]), kMax) << "piece " << piece << ", sample " << k;
                    ASSERT_EQ(std::memcmp(&out, &pair[side], sizeof out), 0)
                        << "piece " << piece << ", sample " << k;
                }
            }
        }
    }
}

} // namespace
