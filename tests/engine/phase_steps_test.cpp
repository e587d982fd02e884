// Tests of the closed-form position steps against the serial recurrence they replace, bit for
// bit, under every rounding mode, with and without flush-to-zero.
#include "engine/phase_steps.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <xmmintrin.h>

using namespace brumvex;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
// Written before and after every run: anything at or past n + 3 must keep it.
constexpr float kSentinel = -12345.0f;
constexpr int kRoom = 3;

uint32_t bits(float x) {
    uint32_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

float pow2(int e) {
    return std::ldexp(1.0f, e);
}

std::string hex(float x) {
    char text[48];
    std::snprintf(text, sizeof text, "%a", static_cast<double>(x));
    return text;
}

// The recurrence as the LFO and the oscillator step it one sample at a time.
float serialStep(float p, float s, float wrap) {
    p = p + s;
    if (p >= wrap)
        p -= wrap;
    return p;
}

struct Case {
    float p, s;
    int length; // the longest run checked
};

// A rounding mode with flush-to-zero and denormals-are-zero both off, both on (as the plug-in
// sets them around its processing) or flush-to-zero alone, for the duration of a scope.
struct FloatEnvironment {
    int mode;
    unsigned int flushBits;
    const char *name;
};

constexpr unsigned int kFlushToZero = 0x8000u;
constexpr unsigned int kDenormalsAreZero = 0x0040u;
constexpr unsigned int kBoth = kFlushToZero | kDenormalsAreZero;

const FloatEnvironment kEnvironments[] = {
    {FE_TONEAREST, 0, "to nearest"},
    {FE_UPWARD, 0, "upward"},
    {FE_DOWNWARD, 0, "downward"},
    {FE_TOWARDZERO, 0, "toward zero"},
    {FE_TONEAREST, kBoth, "to nearest, flush"},
    {FE_UPWARD, kBoth, "upward, flush"},
    {FE_DOWNWARD, kBoth, "downward, flush"},
    {FE_TOWARDZERO, kBoth, "toward zero, flush"},
    {FE_TONEAREST, kFlushToZero, "to nearest, flush-to-zero alone"},
    {FE_UPWARD, kFlushToZero, "upward, flush-to-zero alone"},
    {FE_DOWNWARD, kFlushToZero, "downward, flush-to-zero alone"},
    {FE_TOWARDZERO, kFlushToZero, "toward zero, flush-to-zero alone"},
};

class ScopedEnvironment {
public:
    explicit ScopedEnvironment(const FloatEnvironment &e)
        : savedMode(std::fegetround()), savedCsr(_mm_getcsr()) {
        std::fesetround(e.mode);
        _mm_setcsr((_mm_getcsr() & ~kBoth) | e.flushBits);
    }
    ~ScopedEnvironment() {
        _mm_setcsr(savedCsr);
        std::fesetround(savedMode);
    }
    ScopedEnvironment(const ScopedEnvironment &) = delete;
    ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;

private:
    int savedMode;
    unsigned int savedCsr;
};

// Chunk lengths for runs taken one after another, on and off multiples of 4.
const int kChunks[] = {1, 2, 3, 5, 128, 4, 64, 7, 127, 11, 1000};

// The first difference between the unit and the serial recurrence for case c, or "". Not
// inlined: every float operation of the check happens under the environment set by the caller.
[[gnu::noinline]] std::string firstDifference(const Case &c, float wrap) {
    const int length = c.length;
    // after[i]: the position after i serial steps.
    std::vector<float> after(length + 1);
    after[0] = c.p;
    for (int i = 0; i < length; ++i)
        after[i + 1] = serialStep(after[i], c.s, wrap);
    std::vector<float> before(length + kRoom + 4);

    const auto compare = [&](int from, int n, float returned, bool stored,
                             const char *what) -> std::string {
        if (stored) {
            for (int i = 0; i < n; ++i)
                if (bits(before[i]) != bits(after[from + i]))
                    return std::string(what) + ": position before step " +
                           std::to_string(from + i) + " is " + hex(before[i]) + ", not " +
                           hex(after[from + i]);
            for (int i = n + kRoom; i < n + kRoom + 4; ++i)
                if (bits(before[i]) != bits(kSentinel))
                    return std::string(what) + ": wrote past n + 3 at " + std::to_string(i);
        }
        if (bits(returned) != bits(after[from + n]))
            return std::string(what) + ": position after step " + std::to_string(from + n - 1) +
                   " is " + hex(returned) + ", not " + hex(after[from + n]);
        return "";
    };

    // One run of n from the start, for short runs of every length and a long one.
    std::vector<int> lengths;
    for (int n = 0; n <= 13 && n <= length; ++n)
        lengths.push_back(n);
    lengths.push_back(std::min(130, length));
    lengths.push_back(length);
    for (int n : lengths) {
        std::fill(before.begin(), before.end(), kSentinel);
        const float q = stepPositions(c.p, c.s, wrap, before.data(), n);
        std::string d = compare(0, n, q, true, ("stepPositions, n " + std::to_string(n)).c_str());
        if (d.empty())
            d = compare(0, n, advancePosition(c.p, c.s, wrap, n), false,
                        ("advancePosition, n " + std::to_string(n)).c_str());
        if (!d.empty())
            return d;
    }
    // Runs one after another, each starting where the last ended, as the LFO and the oscillator
    // take them.
    float p = c.p;
    float a = c.p;
    int chunk = 0;
    for (int from = 0; from < length;) {
        const int n = std::min(kChunks[chunk++ % std::size(kChunks)], length - from);
        std::fill(before.begin(), before.end(), kSentinel);
        p = stepPositions(p, c.s, wrap, before.data(), n);
        std::string d = compare(from, n, p, true, "stepPositions in runs");
        a = advancePosition(a, c.s, wrap, n);
        if (d.empty())
            d = compare(from, n, a, false, "advancePosition in runs");
        if (!d.empty())
            return d;
        from += n;
    }
    return "";
}

// Crafted cases for a wrap of 2^top. Made under the default environment.
std::vector<Case> craftedCases(int top) {
    const float wrap = pow2(top);
    std::vector<Case> cases;
    constexpr int kShort = 300;
    // Ties in every binade below the wrap: steps of (m + 1/2) grid points from even and odd
    // positions at the binade's foot and head, and a step just off the tie.
    for (int e = -125; e < top; ++e) {
        const float u = pow2(e - 23);
        const float foot = pow2(e);
        const float head = pow2(e + 1);
        for (float p : {foot, foot + u, head - u, head - 2.0f * u, foot + 1000.0f * u})
            for (float m : {0.0f, 1.0f, 2.0f, 3.0f, 1000.0f})
                cases.push_back({p, (2.0f * m + 1.0f) * pow2(e - 24), kShort});
        cases.push_back({foot + u, 1.25f * u, kShort});
        // Steps that cross many binades on the way up.
        cases.push_back({foot, std::ldexp(1.0f + 0x1p-22f, e - 3), 1100});
    }
    // Positions that land exactly on a binade's foot, and on the wrap.
    for (int e = top - 30; e < top; ++e) {
        const float s = pow2(e - 4);
        cases.push_back({pow2(e) - 3.0f * s, s, 1100});
        cases.push_back({pow2(e) - 3.0f * s, 3.0f * s, 1100});
    }
    for (float s : {wrap / 8.0f, wrap / 3.0f, wrap / 1024.0f, wrap * 0x1p-20f, wrap * 0.3f})
        for (float p : {0.0f, wrap - s, wrap - 2.0f * s, std::nextafter(wrap - s, 0.0f)})
            cases.push_back({p, s, 1100});
    // Tiny and huge steps, and zero, subnormal, negative, NaN, too large and infinite positions.
    const float positions[] = {0.0f,
                               -0.0f,
                               pow2(-149),
                               1e-40f,
                               std::nextafter(pow2(-100), 0.0f),
                               pow2(-100),
                               std::nextafter(pow2(-100), 1.0f),
                               pow2(-99),
                               1e-20f,
                               0.3f * wrap,
                               wrap / 2.0f,
                               std::nextafter(wrap, 0.0f),
                               wrap,
                               1.5f * wrap,
                               kInf,
                               -1.0f,
                               -kInf,
                               kNaN};
    const float steps[] = {0.0f,
                           -0.0f,
                           pow2(-149),
                           1e-40f,
                           std::numeric_limits<float>::min(),
                           1e-30f,
                           1e-10f,
                           1e-7f * wrap,
                           pow2(top - 24),
                           pow2(top - 25),
                           3.0f * pow2(top - 25),
                           wrap / 2.0f,
                           std::nextafter(wrap, 0.0f),
                           wrap,
                           2.0f * wrap,
                           1e30f,
                           std::numeric_limits<float>::max(),
                           kInf,
                           -1e-40f,
                           -1e-3f,
                           -wrap,
                           -kInf,
                           kNaN};
    for (float p : positions)
        for (float s : steps)
            cases.push_back({p, s, kShort});
    return cases;
}

// Random positions (mostly spread over the binades) and steps (spread over 26 binades below
// half the wrap), a third of them made ties for the binade of the position.
std::vector<Case> randomCases(int top, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<Case> cases;
    for (int i = 0; i < 300; ++i) {
        float p = i % 5 == 0 ? unit(rng) * pow2(top)
                             : std::ldexp(1.0f + unit(rng), top - 1 - static_cast<int>(rng() % 30));
        if (p >= pow2(top))
            p = 0.0f;
        float s = std::ldexp(1.0f + unit(rng), top - 2 - static_cast<int>(rng() % 26));
        if (i % 3 == 0 && p > 0.0f) {
            const int e = std::ilogb(p);
            const float m = static_cast<float>(rng() % 4096);
            s = (2.0f * m + 1.0f) * pow2(e - 24);
        }
        cases.push_back({p, s, 3000});
    }
    return cases;
}

void expectSerial(const std::vector<Case> &cases, int top) {
    const float wrap = pow2(top);
    for (const FloatEnvironment &env : kEnvironments) {
        int failures = 0;
        for (const Case &c : cases) {
            std::string d;
            {
                ScopedEnvironment scoped(env);
                d = firstDifference(c, wrap);
            }
            if (!d.empty() && ++failures <= 5)
                ADD_FAILURE() << env.name << ", wrap " << wrap << ", p " << hex(c.p) << ", s "
                              << hex(c.s) << ": " << d;
        }
        EXPECT_EQ(failures, 0) << env.name << ", wrap " << wrap << ", of " << cases.size();
    }
}

TEST(PhaseSteps, CraftedCasesMatchTheSerialRecurrence) {
    for (int top : {0, 11})
        expectSerial(craftedCases(top), top);
}

TEST(PhaseSteps, RandomCasesMatchTheSerialRecurrence) {
    for (int top : {0, 11})
        expectSerial(randomCases(top, 77 + top), top);
}

} // namespace
