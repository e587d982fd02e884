// The engine's own exp2, exp, sin and cos against glibc's double functions rounded to float, on a
// large sample of each domain and on the inputs the engine actually forms. tools/float_check
// proves the same over every float of the domains; this keeps the proof honest in CI. Built only
// where the C library is glibc: its results are the reference.
#include <cmath>
#include <cstdint>
#include <random>

#include <gtest/gtest.h>

#include "engine/float_math.h"
#include "tests/support/float_bits.h"
#include "tools/float_check/float_domains.h"

using namespace brumvex;
using test_support::bitsOf;
using test_support::floatOfBits;

namespace {

// Half the sample evenly spread over the values, half over the floats themselves (which crowd
// near zero).
TEST(FloatMathLibc, LargeSampleOfEachDomainMatchesGlibc) {
    constexpr int kEach = 500000;
    for (const FloatDomain &d : kFloatDomains) {
        std::mt19937 random(20240611);
        std::uniform_real_distribution<float> value(d.lo, d.hi);
        std::uniform_int_distribution<uint32_t> bits(0, bitsOf(d.hi));
        int mismatches = 0;
        for (int i = 0; i < 2 * kEach; ++i) {
            float x = i < kEach ? value(random) : floatOfBits(bits(random));
            if (d.lo < 0.0f && (i & 1))
                x = -x;
            const float expected = static_cast<float>(d.reference(static_cast<double>(x)));
            if (bitsOf(d.ours(x)) != bitsOf(expected) && ++mismatches <= 5)
                ADD_FAILURE() << d.name << "(" << x << ")";
        }
        EXPECT_EQ(mismatches, 0) << d.name;
    }
}

// What the engine forms: LFO table angles, filter angles for cutoffs every eighth of a hertz,
// note exponents for every note, range and a fine grid.
TEST(FloatMathLibc, EngineInputsMatchGlibc) {
    for (int i = 0; i <= 2048; ++i) {
        const float angle = static_cast<float>(i) * 0.0030679617f;
        ASSERT_EQ(bitsOf(floatSin(angle)),
                  bitsOf(static_cast<float>(std::sin(static_cast<double>(angle)))))
            << i;
    }
    for (float hz = 350.0f; hz <= 22050.0f; hz += 0.125f) {
        const float w0 =
            static_cast<float>(static_cast<double>(hz * (1.0f / 44100.0f)) * 6.283185307179586);
        ASSERT_EQ(bitsOf(floatSin(w0)), bitsOf(static_cast<float>(std::sin(double(w0))))) << hz;
        ASSERT_EQ(bitsOf(floatCos(w0)), bitsOf(static_cast<float>(std::cos(double(w0))))) << hz;
    }
    for (int note = 0; note < 128; ++note)
        for (int range = -12; range <= 12; ++range)
            for (int cents = -50; cents <= 50; cents += 5) {
                const float x = (static_cast<float>(cents) / 100.0f + static_cast<float>(range)) +
                                static_cast<float>(note);
                const float exponent = (x + 3.0f) / 12.0f;
                ASSERT_EQ(bitsOf(floatExp2(exponent)),
                          bitsOf(static_cast<float>(std::pow(2.0, double(exponent)))))
                    << note << " " << range << " " << cents;
            }
}

} // namespace
