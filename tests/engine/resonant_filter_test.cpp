// Tests of the biquad low-pass: coefficients, clamps, DC gain, denormal flush and new rates.
#include "engine/resonant_filter.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/float_bits.h"

using namespace brumvex;
using test_support::bitsOf;

namespace brumvex {
// Sets coefficients that no cutoff gives, to isolate one step of the section.
class ResonantFilterProbe {
public:
    static void setCoefficients(ResonantFilter &f, const ResonantFilter::Coefficients &c) {
        f.c = c;
    }
};
} // namespace brumvex

namespace {

TEST(ResonantFilter, CoefficientsAt1000HzDamping05) {
    ResonantFilter filter;
    filter.setResonance(0.5f);
    filter.setCutoff(1000.0f);
    EXPECT_NEAR(filter.getCoefficients().b0, 0.004893f, 5e-7f);
    EXPECT_NEAR(filter.getCoefficients().b1, 0.009785f, 5e-7f);
    EXPECT_NEAR(filter.getCoefficients().b2, 0.004893f, 5e-7f);
    EXPECT_NEAR(filter.getCoefficients().a1, -1.911866f, 5e-7f);
    EXPECT_NEAR(filter.getCoefficients().a2, 0.931437f, 5e-7f);
    EXPECT_EQ(filter.getCoefficients().b0, filter.getCoefficients().b2);
}

TEST(ResonantFilter, ConstructionState) {
    ResonantFilter filter;
    EXPECT_EQ(filter.getResonance(), 0.0f);
    EXPECT_EQ(filter.getCutoff(), 22000.0f);
    EXPECT_EQ(filter.getInvSampleRate(), 1.0f / 44100.0f);
    EXPECT_EQ(filter.getNyquist(), 22050.0f);
    EXPECT_EQ(filter.getHistory().x1, 0.0f);
    EXPECT_EQ(filter.getHistory().y2, 0.0f);
    EXPECT_NE(filter.getCoefficients().b0, 0.0f);
}

TEST(ResonantFilter, CutoffIsClampedBetween350AndNyquist) {
    struct Case {
        float requested;
        float stored;
    };
    const Case cases[] = {
        {100.0f, 350.0f},     {350.0f, 350.0f},
        {350.5f, 350.5f},     {-5.0f, 350.0f},
        {30000.0f, 22050.0f}, {22050.0f, 22050.0f},
        {18000.0f, 18000.0f}, {std::numeric_limits<float>::quiet_NaN(), 350.0f},
    };
    for (const Case &c : cases) {
        ResonantFilter filter;
        filter.setCutoff(c.requested);
        EXPECT_EQ(filter.getCutoff(), c.stored) << "requested " << c.requested;
    }
}

TEST(ResonantFilter, ConstantInputSettlesToOne) {
    const float cutoffs[] = {350.0f, 1000.0f, 5000.0f, 15000.0f};
    const float dampings[] = {0.05f, 0.3f, 1.0f};
    for (float cutoff : cutoffs)
        for (float damping : dampings) {
            ResonantFilter filter;
            filter.setResonance(damping);
            filter.setCutoff(cutoff);
            float y = 0.0f;
            for (int i = 0; i < 200000; ++i)
                y = filter.process(1.0f);
            EXPECT_NEAR(y, 1.0f, 1e-4f) << cutoff << " Hz, damping " << damping;
        }
}

TEST(ResonantFilter, ProcessSumsInTheGivenOrder) {
    ResonantFilter filter;
    filter.setResonance(0.2f);
    filter.setCutoff(3000.0f);
    const float inputs[] = {0.3f, -0.7f, 0.11f, 0.9f, -0.25f};
    float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;
    for (float x : inputs) {
        const float expected =
            ((filter.getCoefficients().b0 * x + filter.getCoefficients().b2 * x2) +
             filter.getCoefficients().b1 * x1) -
            filter.getCoefficients().a1 * y1 - filter.getCoefficients().a2 * y2;
        EXPECT_EQ(filter.process(x), expected);
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = expected;
    }
}

TEST(ResonantFilter, DenormalOutputFlushesOnlyTheHistory) {
    ResonantFilter filter;
    filter.setResonance(1.0f);
    filter.setCutoff(1000.0f);
    // Passes the input straight through to expose the flush.
    ResonantFilterProbe::setCoefficients(filter, {1.0f, 0.0f, 0.0f, 0.0f, 0.0f});
    const float tiny = std::numeric_limits<float>::denorm_min() * 1000.0f;
    ASSERT_LT(tiny, std::numeric_limits<float>::min());
    EXPECT_EQ(filter.process(tiny), tiny);
    EXPECT_EQ(filter.getHistory().y1, 0.0f);
    EXPECT_EQ(filter.getHistory().x1, tiny);
    EXPECT_EQ(filter.process(std::numeric_limits<float>::min()), std::numeric_limits<float>::min());
    EXPECT_EQ(filter.getHistory().y1, std::numeric_limits<float>::min());
    EXPECT_EQ(filter.getHistory().y2, 0.0f);
}

TEST(ResonantFilter, DecayingRingingNeverFeedsBackDenormals) {
    ResonantFilter filter;
    filter.setResonance(0.05f);
    filter.setCutoff(5000.0f);
    filter.process(1.0f);
    for (int i = 0; i < 100000; ++i) {
        filter.process(0.0f);
        ASSERT_TRUE(filter.getHistory().y1 == 0.0f ||
                    std::fabs(filter.getHistory().y1) >= std::numeric_limits<float>::min());
    }
}

// Cookbook low-pass in double, for comparison with the float coefficients at other rates.
struct Cookbook {
    double b0, b1, a1, a2;
};
Cookbook cookbook(double cutoff, double damping, double rate) {
    const double w0 = 2.0 * M_PI * cutoff / rate;
    const double alpha = damping * std::sin(w0) / 2.0;
    const double a0 = 1.0 + alpha;
    return {(1.0 - std::cos(w0)) / 2.0 / a0, (1.0 - std::cos(w0)) / a0, -2.0 * std::cos(w0) / a0,
            (1.0 - alpha) / a0};
}

TEST(ResonantFilter, SampleRateChangeRecomputesCoefficients) {
    struct Case {
        int rate;
        float cutoff;
        float damping;
    };
    const Case cases[] = {{48000, 1000.0f, 0.5f},
                          {96000, 2500.0f, 0.1f},
                          {192000, 12000.0f, 1.0f},
                          {22050, 800.0f, 0.7f}};
    for (const Case &c : cases) {
        ResonantFilter filter;
        filter.setResonance(c.damping);
        filter.setCutoff(c.cutoff);
        filter.setSampleRate(c.rate);
        EXPECT_EQ(filter.getNyquist(), c.rate / 2.0f);
        EXPECT_EQ(filter.getInvSampleRate(), 1.0f / static_cast<float>(c.rate));
        EXPECT_EQ(filter.getCutoff(), c.cutoff);
        EXPECT_EQ(filter.getResonance(), c.damping);
        const Cookbook ref = cookbook(c.cutoff, c.damping, c.rate);
        EXPECT_NEAR(filter.getCoefficients().b0, ref.b0, std::fabs(ref.b0) * 1e-4 + 1e-7) << c.rate;
        EXPECT_NEAR(filter.getCoefficients().b1, ref.b1, std::fabs(ref.b1) * 1e-4 + 1e-7) << c.rate;
        EXPECT_NEAR(filter.getCoefficients().a1, ref.a1, 1e-6) << c.rate;
        EXPECT_NEAR(filter.getCoefficients().a2, ref.a2, 1e-6) << c.rate;
    }
}

TEST(ResonantFilter, SampleRateRoundTripIsExact) {
    ResonantFilter reference;
    reference.setResonance(0.3f);
    reference.setCutoff(4321.0f);

    ResonantFilter filter;
    filter.setResonance(0.3f);
    filter.setCutoff(4321.0f);
    filter.setSampleRate(48000);
    filter.setCutoff(30000.0f); // now clamped to 24000
    EXPECT_EQ(filter.getCutoff(), 24000.0f);
    filter.setCutoff(4321.0f);
    filter.setSampleRate(44100);
    EXPECT_EQ(filter.getCoefficients().b0, reference.getCoefficients().b0);
    EXPECT_EQ(filter.getCoefficients().b1, reference.getCoefficients().b1);
    EXPECT_EQ(filter.getCoefficients().b2, reference.getCoefficients().b2);
    EXPECT_EQ(filter.getCoefficients().a1, reference.getCoefficients().a1);
    EXPECT_EQ(filter.getCoefficients().a2, reference.getCoefficients().a2);
}

TEST(ResonantFilter, LowerRateLowersACutoffAboveTheNewNyquist) {
    ResonantFilter filter;
    filter.setResonance(0.5f);
    filter.setCutoff(20000.0f);
    filter.setSampleRate(22050);
    EXPECT_EQ(filter.getCutoff(), 11025.0f);
    EXPECT_TRUE(std::isfinite(filter.getCoefficients().b0));
}

} // namespace

namespace {

// A cutoff clamped to the Nyquist frequency must not make the section unstable: an impulse and
// then white noise through the sharpest resonance stay bounded at every rate.
TEST(ResonantFilter, StaysStableWithTheCutoffAtNyquist) {
    const int rates[] = {22050, 44100, 48000, 96000};
    for (int rate : rates) {
        ResonantFilter filter;
        filter.setSampleRate(rate);
        filter.setResonance(0.05f);
        filter.setCutoff(1.0e6f);
        ASSERT_EQ(filter.getCutoff(), rate / 2.0f);
        EXPECT_LT(filter.getCoefficients().a2, 1.0f)
            << "poles on or outside the unit circle at " << rate;
        uint32_t noise = 12345;
        float peak = 0.0f;
        for (int i = 0; i < rate * 10; ++i) {
            noise = noise * 1664525u + 1013904223u;
            const float x = i == 0 ? 1.0f : static_cast<float>(noise >> 8) / 8388608.0f - 1.0f;
            const float y = filter.process(x);
            ASSERT_TRUE(std::isfinite(y)) << "rate " << rate << " sample " << i;
            peak = std::fmax(peak, std::fabs(y));
        }
        EXPECT_LT(peak, 64.0f) << "rate " << rate;
    }
}

// Below the guard band near Nyquist the coefficients are the cookbook's, untouched.
TEST(ResonantFilter, HighCutoffsBelowTheGuardKeepTheirAngle) {
    ResonantFilter filter;
    filter.setResonance(0.5f);
    filter.setCutoff(22000.0f);
    const float w0 =
        static_cast<float>(static_cast<double>(22000.0f * (1.0f / 44100.0f)) * 6.283185307179586);
    const float cosw = static_cast<float>(std::cos(static_cast<double>(w0)));
    EXPECT_EQ(filter.getCoefficients().a1,
              -2.0f * cosw *
                  (1.0f /
                   (1.0f + 0.5f * (static_cast<float>(std::sin(static_cast<double>(w0))) / 2.0f))));
}

// Below 44100 Hz the cutoff range reaches past Nyquist. An envelope that sweeps the cutoff up
// into that region and back, moving it every 25 samples, must not pump the sharpest resonance
// beyond what a fixed section gives a full-scale square (4 / pi * Q = 25.5), let alone to the
// level bound.
TEST(ResonantFilter, CutoffSweptTowardsNyquistStaysWithinTheResonanceGain) {
    for (int rate : {8000, 11025, 16000, 22050, 32000, 44100, 48000}) {
        for (float freq : {55.0f, 220.0f, 880.0f}) {
            ResonantFilter filter;
            filter.setSampleRate(rate);
            filter.setResonance(0.05f);
            float phase = 0.0f;
            float peak = 0.0f;
            const int attack = rate / 5;
            const int cycle = rate / 2;
            for (int n = 0; n < 2 * rate; ++n) {
                if (n % 25 == 0) {
                    // Up over 200 ms, down over 300 ms, from 1400 Hz to well past Nyquist.
                    const int t = n % cycle;
                    const float e = t < attack ? static_cast<float>(t) / attack
                                               : 1.0f - static_cast<float>(t - attack) /
                                                            static_cast<float>(cycle - attack);
                    filter.setCutoff(1400.0f + 20000.0f * e);
                }
                phase += freq / static_cast<float>(rate);
                if (phase >= 1.0f)
                    phase -= 1.0f;
                const float y = filter.process(phase < 0.5f ? 1.0f : -1.0f);
                ASSERT_TRUE(std::isfinite(y)) << rate << " Hz, " << freq << " Hz square";
                peak = std::fmax(peak, std::fabs(y));
            }
            EXPECT_LE(peak, 25.5f) << rate << " Hz, " << freq << " Hz square";
        }
    }
}

// A section that runs away, whatever the cause (here poles outside the unit circle, or a NaN
// input), emits and keeps nothing beyond +30 dBFS and recovers once fed sound input again.
TEST(ResonantFilter, RunawayIsHeldAtThirtyDecibels) {
    struct Case {
        const char *what;
        float damping;
        float poison;
    };
    const Case kCases[] = {
        {"unstable poles", -0.05f, 0.5f},
        {"NaN input", 0.05f, std::numeric_limits<float>::quiet_NaN()},
        {"infinite input", 0.05f, std::numeric_limits<float>::infinity()},
    };
    EXPECT_EQ(ResonantFilter::kMaxLevel, static_cast<float>(std::pow(10.0, 30.0 / 20.0)));
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.what);
        ResonantFilter filter;
        filter.setResonance(c.damping);
        filter.setCutoff(3000.0f);
        float peak = 0.0f;
        for (int i = 0; i < 20000; ++i) {
            const float y = filter.process(i == 10 ? c.poison : (i % 40 < 20 ? 0.5f : -0.5f));
            ASSERT_FALSE(std::isnan(y)) << "sample " << i;
            peak = std::fmax(peak, std::fabs(y));
            ASSERT_LE(std::fabs(filter.getHistory().y1), ResonantFilter::kMaxLevel)
                << "sample " << i;
        }
        EXPECT_LE(peak, ResonantFilter::kMaxLevel);
        if (c.damping > 0.0f) {
            // Once the poison has left the history, the section settles as before.
            filter.setResonance(1.0f);
            float y = 0.0f;
            for (int i = 0; i < 20000; ++i)
                y = filter.process(1.0f);
            EXPECT_NEAR(y, 1.0f, 1e-4f);
        }
    }
}

// processRun against process, bit for bit (bitsOf: the sign of a zero too), with the history
// carried from run to run: cutoffs from the lowest to Nyquist, resonances either side of 1, inputs
// from loud noise to a ringing tail that reaches the denormal range (within one run, as silence
// after a sound does), and run lengths odd and even.
TEST(ResonantFilter, RunMatchesProcessBitForBit) {
    struct Case {
        float cutoff, resonance, amplitude;
        int chunk;
    };
    const Case kCases[] = {
        {1000.0f, 0.5f, 1.0f, 128},  {350.0f, 0.05f, 1.0f, 1},   {22050.0f, 2.0f, 3.0f, 7},
        {5000.0f, 1.0f, 1e-36f, 25}, {12000.0f, 0.2f, 0.0f, 24}, {440.0f, 1.4f, 1e-3f, 127},
        {2500.0f, 0.1f, 1.0f, 301},  {3000.0f, 0.3f, 0.0f, 128}, {900.0f, 1.9f, 0.0f, 61},
    };
    std::mt19937 random(3);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    for (const Case &c : kCases) {
        SCOPED_TRACE(testing::Message()
                     << c.cutoff << " Hz, resonance " << c.resonance << ", chunk " << c.chunk);
        ResonantFilter run;
        run.setResonance(c.resonance);
        run.setCutoff(c.cutoff);
        // A loud start so that the quiet cases ring down through the denormal range.
        run.setHistory({0.7f, 0.7f, 0.9f, -0.4f});
        ResonantFilter ref = run;
        std::vector<float> x(static_cast<size_t>(c.chunk));
        std::vector<float> y(x.size());
        for (int done = 0; done < 20000; done += c.chunk) {
            for (float &v : x)
                v = noise(random) * c.amplitude;
            run.processRun(x.data(), y.data(), c.chunk);
            for (int k = 0; k < c.chunk; ++k)
                ASSERT_EQ(bitsOf(y[static_cast<size_t>(k)]),
                          bitsOf(ref.process(x[static_cast<size_t>(k)])))
                    << "at " << done + k;
            ASSERT_EQ(bitsOf(run.getHistory().y1), bitsOf(ref.getHistory().y1)) << "at " << done;
            ASSERT_EQ(bitsOf(run.getHistory().y2), bitsOf(ref.getHistory().y2)) << "at " << done;
            ASSERT_EQ(bitsOf(run.getHistory().x1), bitsOf(ref.getHistory().x1)) << "at " << done;
            ASSERT_EQ(bitsOf(run.getHistory().x2), bitsOf(ref.getHistory().x2)) << "at " << done;
        }
    }
}

} // namespace

namespace {

// The coefficients are computed only when something they depend on changes: a cutoff set again
// to the value it has (once clamped) computes nothing and leaves them exactly as a fresh section
// with the same settings has them.
TEST(ResonantFilter, SettingTheSameCutoffAgainComputesNothing) {
    struct Case {
        const char *what;
        float first, second;
        int rate;        // set between the two cutoffs when not 0
        float resonance; // set between the two cutoffs when not 0
        int computed;    // computations from the second setter on
    };
    const Case kCases[] = {
        {"same cutoff", 1000.0f, 1000.0f, 0, 0.0f, 0},
        {"both below the lowest", 100.0f, 200.0f, 0, 0.0f, 0},
        {"both above Nyquist", 30000.0f, 25000.0f, 0, 0.0f, 0},
        {"another cutoff", 1000.0f, 1000.5f, 0, 0.0f, 1},
        {"a step below the cutoff's precision", 2000.0f, 2000.0f + 1e-5f, 0, 0.0f, 0},
        {"new resonance, same cutoff", 1000.0f, 1000.0f, 0, 0.7f, 1},
        {"new rate, same cutoff", 1000.0f, 1000.0f, 48000, 0.0f, 1},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.what);
        ResonantFilter filter;
        filter.setResonance(0.3f);
        filter.setCutoff(c.first);
        const int before = filter.coefficientUpdates();
        if (c.rate != 0)
            filter.setSampleRate(c.rate);
        if (c.resonance != 0.0f)
            filter.setResonance(c.resonance);
        filter.setCutoff(c.second);
        EXPECT_EQ(filter.coefficientUpdates() - before, c.computed);

        ResonantFilter fresh;
        fresh.setSampleRate(c.rate != 0 ? c.rate : 44100);
        fresh.setResonance(c.resonance != 0.0f ? c.resonance : 0.3f);
        fresh.setCutoff(c.second);
        EXPECT_EQ(filter.getCutoff(), fresh.getCutoff());
        const ResonantFilter::Coefficients &a = filter.getCoefficients();
        const ResonantFilter::Coefficients &b = fresh.getCoefficients();
        EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
    }
}

} // namespace
