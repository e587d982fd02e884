// Tests of the wave shaper: curve values, clamping, hostile amounts and amount changes racing
// against processing.
#include "engine/wave_shaper.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/engine/shaper_probe.h"

using namespace brumvex;

namespace {

std::unique_ptr<WaveShaper> shaperAt(float amount) {
    auto shaper = std::make_unique<WaveShaper>();
    shaper->setAmount(amount);
    return shaper;
}

bool sameCurve(const float *a, const float *b) {
    return std::memcmp(a, b, sizeof(float) * WaveShaper::kCurveSize) == 0;
}

TEST(WaveShaper, CheckValues) {
    struct Case {
        float amount;
        float input;
        float expected;
        float tolerance;
    };
    const Case cases[] = {
        {0.0f, 0.5f, static_cast<float>(std::tanh(0.25) / std::tanh(0.5)), 1e-4f},
        {0.0f, 0.5f, 0.530f, 5e-4f},
        {6.0f, 0.5f, 0.9431f, 5e-5f},
        {6.0f, 0.1f, 0.3368f, 5e-5f},
        // Exact: only 1 / (e + 1) in double, stored as float, gives this last entry.
        {6.0f, 1.0f, 0.9999993f, 0.0f},
        {6.0f, -1.0f, -1.0f, 0.0f},
        {25.0f, -1.0f, -1.0f, 0.0f},
        {25.0f, 0.5f, 1.0f, 1e-5f},
    };
    for (const Case &c : cases) {
        auto shaper = shaperAt(c.amount);
        EXPECT_NEAR(shaper->process(c.input), c.expected, c.tolerance)
            << "amount " << c.amount << ", input " << c.input;
    }
}

TEST(WaveShaper, ZeroMapsWithinOneTableStep) {
    const float amounts[] = {0.0f, 6.0f, 25.0f};
    for (float amount : amounts) {
        auto shaper = shaperAt(amount);
        const float *curve = shaper->curve();
        // Entry 32785 sits exactly at input 0; input 0 reads the entry just below it.
        EXPECT_EQ(curve[32785], 0.0f) << amount;
        const float step = curve[32786] - curve[32785];
        EXPECT_LT(shaper->process(0.0f), 0.0f) << amount;
        EXPECT_LE(std::fabs(shaper->process(0.0f)), step * 1.001f) << amount;
    }
}

TEST(WaveShaper, InputsBeyondFullScaleAreClamped) {
    auto shaper = shaperAt(6.0f);
    const float top = shaper->curve()[65568];
    struct Case {
        float input;
        float expected;
    };
    const Case cases[] = {
        {1.0f, top},
        {3.0f, top},
        {std::numeric_limits<float>::infinity(), top},
        {-1.0f, -1.0f},
        {-7.5f, -1.0f},
        {-std::numeric_limits<float>::infinity(), -1.0f},
        {std::numeric_limits<float>::quiet_NaN(), -1.0f},
    };
    for (const Case &c : cases)
        EXPECT_EQ(shaper->process(c.input), c.expected) << "input " << c.input;
}

TEST(WaveShaper, CurveIsNormalisedAndOddSymmetric) {
    auto shaper = shaperAt(3.0f);
    const float *curve = shaper->curve();
    EXPECT_EQ(curve[0], -1.0f);
    for (int i = 1; i < WaveShaper::kCurveSize; ++i) {
        ASSERT_GE(curve[i], curve[i - 1]) << i;
        ASSERT_LE(std::fabs(curve[i]), 1.0f) << i;
    }
    // Entry i sits at input i / 65570 * 2 - 1; its mirror is entry 65570 - i.
    for (int i = 1; i < WaveShaper::kCurveSize; i += 997)
        EXPECT_NEAR(curve[i], -curve[WaveShaper::kCurveSize - i], 1e-6f) << i;
}

TEST(WaveShaper, HostileAmountsGiveAFiniteCurve) {
    const float amounts[] = {-1.0f,
                             -0.5f,
                             -30.0f,
                             std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::infinity(),
                             1e30f};
    for (float amount : amounts) {
        auto shaper = shaperAt(amount);
        for (float x = -1.0f; x <= 1.0f; x += 0.001f) {
            const float y = shaper->process(x);
            ASSERT_TRUE(std::isfinite(y)) << "amount " << amount << ", input " << x;
            ASSERT_LE(std::fabs(y), 1.0f) << "amount " << amount << ", input " << x;
        }
    }
}

TEST(WaveShaper, NewAmountReplacesTheWholeCurve) {
    auto shaper = shaperAt(6.0f);
    const float *first = shaper->curve();
    shaper->setAmount(0.0f);
    EXPECT_NE(shaper->curve(), first);
    EXPECT_NEAR(shaper->process(0.5f), 0.530f, 5e-4f);
    shaper->setAmount(6.0f);
    EXPECT_EQ(shaper->process(1.0f), 0.9999993f);
}

// Inputs that land on every entry of the curve: the middle of each entry's interval, and both
// ends of the range.
std::vector<float> inputsOnEveryEntry() {
    std::vector<float> inputs;
    for (int i = 0; i < WaveShaper::kCurveSize - 1; ++i)
        inputs.push_back((static_cast<float>(i) + 0.5f) / WaveShaper::kLastEntry * 2.0f - 1.0f);
    inputs.push_back(-1.0f);
    inputs.push_back(1.0f);
    while (inputs.size() % 4 != 0)
        inputs.push_back(0.0f);
    return inputs;
}

// What the shaper gives for inputs, through processRun and through process, which must agree.
std::vector<float> shape(WaveShaper &shaper, const std::vector<float> &inputs) {
    alignas(16) float run[64];
    std::vector<float> out;
    for (size_t start = 0; start < inputs.size(); start += 64) {
        const int n = static_cast<int>(std::min<size_t>(64, inputs.size() - start));
        std::copy(inputs.begin() + static_cast<long>(start),
                  inputs.begin() + static_cast<long>(start) + n, run);
        shaper.processRun(run, n);
        for (int k = 0; k < n; ++k) {
            EXPECT_EQ(run[k], shaper.process(inputs[start + static_cast<size_t>(k)]));
            out.push_back(run[k]);
        }
    }
    return out;
}

// Before its curve is built, an amount sounds through entries computed one at a time: bit for bit
// the entries the built curve holds, for every entry and a wide choice of amounts.
TEST(WaveShaper, ComputedEntriesAreTheBuiltCurveBitForBit) {
    std::vector<float> amounts = {0.0f,   1e-6f, 0.37f, 0.5f,   1.0f,    6.0f, 12.5f,
                                  24.99f, 25.0f, 60.0f, 400.0f, 1000.0f, -3.0f};
    std::mt19937 random(15);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int i = 0; i < 60; ++i)
        amounts.push_back(unit(random) * 25.0f);
    const std::vector<float> inputs = inputsOnEveryEntry();
    for (const float amount : amounts) {
        SCOPED_TRACE(amount);
        auto built = shaperAt(amount);
        auto computed = std::make_unique<WaveShaper>();
        computed->setAmountWithoutBuilding(amount);
        ASSERT_EQ(shape(*computed, inputs), shape(*built, inputs));
        EXPECT_EQ(computed->curvesComputed(), 0);
    }
}

// The audio thread's setter never builds a curve and never waits, and still sounds the new amount
// at once; catchUp builds that curve off the audio thread, once, and the sound stays the same.
TEST(WaveShaper, SetAmountWithoutBuildingSoundsAtOnceAndCatchUpBuildsOnce) {
    std::vector<float> inputs;
    for (float x = -1.1f; x <= 1.1f; x += 0.0173f)
        inputs.push_back(x);
    while (inputs.size() % 4 != 0)
        inputs.push_back(0.25f);
    auto shaper = std::make_unique<WaveShaper>();
    int builds = 0;
    for (float amount : {6.0f, 6.0f, 0.0f, 12.5f, -3.0f}) {
        SCOPED_TRACE(amount);
        const std::vector<float> expected = shape(*shaperAt(amount), inputs);
        shaper->setAmountWithoutBuilding(amount);
        EXPECT_EQ(shaper->curvesComputed(), builds);
        EXPECT_EQ(shape(*shaper, inputs), expected);
        const bool needed = shaper->catchUp();
        EXPECT_EQ(needed, amount != 6.0f || builds == 0) << "a curve built for the amount is kept";
        builds += needed ? 1 : 0;
        EXPECT_FALSE(shaper->catchUp());
        EXPECT_EQ(shaper->curvesComputed(), builds);
        EXPECT_TRUE(sameCurve(shaper->curve(), shaperAt(amount)->curve()));
        EXPECT_EQ(shape(*shaper, inputs), expected);
    }

    // While another thread holds the shaper, as a writer building a curve does, the audio
    // thread's setter returns at once, builds nothing and sounds the new amount.
    const int computed = shaper->curvesComputed();
    {
        shaper_test::HeldShaper held(*shaper);
        shaper->setAmountWithoutBuilding(5.0f);
        EXPECT_EQ(shape(*shaper, inputs), shape(*shaperAt(5.0f), inputs));
    }
    EXPECT_EQ(shaper->curvesComputed(), computed);
    EXPECT_TRUE(shaper->catchUp());
    EXPECT_TRUE(sameCurve(shaper->curve(), shaperAt(5.0f)->curve()));
}

// Curves prepared ahead, by amount, as the instrument keeps them for its programs.
class PreparedSet final : public PreparedShaperCurves {
public:
    explicit PreparedSet(std::vector<float> amounts) {
        for (const float k : amounts) {
            keys.push_back(WaveShaper::clampAmount(k));
            std::shared_ptr<float> curve(new float[WaveShaper::kCurveSize],
                                         std::default_delete<float[]>());
            WaveShaper::computeCurve(k, curve.get());
            curves.push_back(std::move(curve));
        }
    }
    SharedCurve find(float k) const override {
        for (size_t i = 0; i < keys.size(); ++i)
            if (keys[i] == k)
                return curves[i];
        return nullptr;
    }

private:
    std::vector<float> keys;
    std::vector<SharedCurve> curves;
};

// A prepared curve is the very curve a build gives, and catching up on its amount takes it, the
// same memory: nothing is computed then. An amount not prepared is computed.
TEST(WaveShaper, PreparedCurvesAreCopiedNotComputed) {
    const PreparedSet prepared({0.5f, 6.0f, 25.0f, -3.0f});
    EXPECT_NE(prepared.find(0.0f), nullptr) << "-3 is prepared as 0";
    auto shaper = std::make_unique<WaveShaper>();
    for (float amount : {6.0f, 25.0f, 0.5f, -3.0f, 6.0f}) {
        SCOPED_TRACE(amount);
        shaper->setAmountWithoutBuilding(amount);
        ASSERT_TRUE(shaper->catchUp(&prepared));
        EXPECT_FALSE(shaper->catchUp(&prepared));
        EXPECT_EQ(shaper->curve(), prepared.find(WaveShaper::clampAmount(amount)).get());
        EXPECT_TRUE(sameCurve(shaper->curve(), shaperAt(amount)->curve()));
    }
    EXPECT_EQ(shaper->curvesComputed(), 0);

    shaper->setAmountWithoutBuilding(7.0f);
    ASSERT_TRUE(shaper->catchUp(&prepared));
    EXPECT_EQ(shaper->curvesComputed(), 1) << "an amount not prepared is computed";
    EXPECT_TRUE(sameCurve(shaper->curve(), shaperAt(7.0f)->curve()));
}

// Curves caught up on one thread, copied from prepared ones or computed, while the audio thread
// sets amounts and reads: every run sounds wholly the amount set for it, from a curve or
// computed.
TEST(WaveShaper, CatchingUpRacingTheAudioThreadKeepsCurvesWhole) {
    const float inputs[] = {0.5f, 0.1f, -0.3f};
    const float amounts[] = {1.0f, 4.0f, 9.0f, 20.0f};
    float expected[4][3];
    for (int a = 0; a < 4; ++a) {
        auto reference = shaperAt(amounts[a]);
        for (int i = 0; i < 3; ++i)
            expected[a][i] = reference->process(inputs[i]);
    }
    const PreparedSet prepared({4.0f, 20.0f});
    auto shaper = shaperAt(1.0f);
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int n = 0; n < 200 && !stop.load(); ++n) {
            shaper->catchUp(&prepared);
            std::this_thread::yield();
        }
        stop.store(true);
    });
    constexpr int kRun = 4096;
    alignas(16) static float run[kRun];
    bool whole = true;
    for (long turn = 0; !stop.load() && whole; ++turn) {
        shaper->setAmountWithoutBuilding(amounts[turn % 4]);
        for (int k = 0; k < kRun; ++k)
            run[k] = inputs[k % 3];
        shaper->processRun(run, kRun);
        int match = -1;
        for (int a = 0; a < 4; ++a)
            if (run[0] == expected[a][0] && run[1] == expected[a][1] && run[2] == expected[a][2])
                match = a;
        ASSERT_EQ(match, static_cast<int>(turn % 4)) << "turn " << turn;
        for (int k = 0; k < kRun && whole; ++k) {
            EXPECT_EQ(run[k], expected[match][k % 3]) << "run entry " << k;
            whole = run[k] == expected[match][k % 3];
        }
    }
    stop.store(true);
    writer.join();
}

// Amount changes on one thread while another reads, sample by sample and in runs: every value
// comes from one complete curve, and a run reads the same curve throughout, however many new
// curves are published meanwhile.
TEST(WaveShaper, AmountChangesRacingProcessAlwaysReadACompleteCurve) {
    const float inputs[] = {0.5f, 0.1f, -0.3f};
    float soft[3], hard[3];
    {
        auto a = shaperAt(1.0f);
        auto b = shaperAt(20.0f);
        for (int i = 0; i < 3; ++i) {
            soft[i] = a->process(inputs[i]);
            hard[i] = b->process(inputs[i]);
        }
    }
    auto shaper = shaperAt(1.0f);
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int n = 0; n < 100 && !stop.load(); ++n)
            shaper->setAmount(n % 2 == 0 ? 20.0f : 1.0f);
        stop.store(true);
    });
    constexpr int kRun = 32768;
    alignas(16) static float run[kRun];
    long reads = 0;
    bool whole = true;
    while (!stop.load() && whole) {
        for (int i = 0; i < 3; ++i) {
            const float y = shaper->process(inputs[i]);
            EXPECT_TRUE(y == soft[i] || y == hard[i]) << "input " << inputs[i] << " gave " << y;
            whole = whole && (y == soft[i] || y == hard[i]);
        }
        for (int k = 0; k < kRun; ++k)
            run[k] = inputs[k % 3];
        shaper->processRun(run, kRun);
        const float *expected = run[0] == soft[0] ? soft : hard;
        for (int k = 0; k < kRun && whole; ++k) {
            EXPECT_EQ(run[k], expected[k % 3]) << "run entry " << k;
            whole = run[k] == expected[k % 3];
        }
        ++reads;
    }
    stop.store(true);
    writer.join();
    EXPECT_GT(reads, 0);
}

// processRun against process, bit for bit, for several amounts and run lengths, over inputs that
// include the clamps, NaN, infinities, zero and values on both sides of curve-entry boundaries.
TEST(WaveShaper, RunMatchesProcessBitForBit) {
    const float kAmounts[] = {0.0f, 6.0f, 0.37f, 1000.0f};
    const int kLengths[] = {4, 8, 60, 128};
    std::vector<float> inputs = {-1.0f,
                                 1.0f,
                                 0.0f,
                                 -0.0f,
                                 1e-30f,
                                 -1.0000001f,
                                 1.0000001f,
                                 std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity(),
                                 std::numeric_limits<float>::quiet_NaN(),
                                 -std::numeric_limits<float>::quiet_NaN()};
    for (int i = 1; i < WaveShaper::kCurveSize - 1; i += 997) {
        const float edge = static_cast<float>(i) / WaveShaper::kLastEntry * 2.0f - 1.0f;
        inputs.push_back(edge);
        inputs.push_back(std::nextafter(edge, -2.0f));
        inputs.push_back(std::nextafter(edge, 2.0f));
    }
    std::mt19937 random(77);
    std::uniform_real_distribution<float> wide(-1.5f, 1.5f);
    while (inputs.size() < 1024)
        inputs.push_back(wide(random));

    for (const float amount : kAmounts) {
        const auto shaper = shaperAt(amount);
        for (const int n : kLengths) {
            SCOPED_TRACE(testing::Message() << "amount " << amount << ", length " << n);
            alignas(16) float x[128];
            for (size_t start = 0; start + static_cast<size_t>(n) <= inputs.size();
                 start += static_cast<size_t>(n)) {
                for (int k = 0; k < n; ++k)
                    x[k] = inputs[start + static_cast<size_t>(k)];
                shaper->processRun(x, n);
                for (int k = 0; k < n; ++k) {
                    const float in = inputs[start + static_cast<size_t>(k)];
                    ASSERT_EQ(x[k], shaper->process(in)) << "input " << in;
                }
            }
        }
    }
}

} // namespace
