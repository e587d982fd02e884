// Tests of the shared numeric helpers: exact rounding of fastFloor and noteToFrequency.
#include "engine/math.h"

#include <cmath>
#include <cstdint>

#include <gtest/gtest.h>

#include "tests/support/float_bits.h"

using namespace brumvex;
using test_support::bitsOf;

namespace {

TEST(FastFloor, RoundsXMinusHalfToNearestEven) {
    struct Case {
        float x;
        int expected;
    };
    const Case cases[] = {
        {2.7f, 2},
        {-0.3f, -1},
        {3.0f, 2}, // odd integer: the tie goes to the even value
        {4.0f, 4},
        {0.0f, 0},
        {1.0f, 0},
        {2.0f, 2},
        {0.5f, 0},
        {0.9999f, 0},
        {-1.0f, -2},
        {-2.0f, -2},
        {-1.5f, -2},
        {65569.0f, 65568},
        {2047.99f, 2047},
        {102.0f * 0.99999f, 101},
        {1000000.25f, 1000000},
    };
    for (const Case &c : cases)
        EXPECT_EQ(fastFloor(c.x), c.expected) << "x = " << c.x;
}

TEST(FastFloor, MatchesFloorForNonIntegralValues) {
    for (int k = -4000; k < 4000; ++k) {
        const float x = static_cast<float>(k) * 0.37f + 0.01f;
        if (x == std::floor(x))
            continue;
        EXPECT_EQ(fastFloor(x), static_cast<int>(std::floor(x))) << "x = " << x;
    }
}

TEST(NoteToFrequency, PinsExactFloatResults) {
    struct Case {
        float note;
        uint32_t bits;
        float approx;
    };
    // Bit patterns pin the float exponent and the double power stored as float before the
    // multiply; forming the exponent in double moves notes 22, 31, 127 and 69.5 by one ulp.
    const Case cases[] = {
        {69.0f, bitsOf(440.0f), 440.0f},   {57.0f, bitsOf(220.0f), 220.0f},
        {81.0f, bitsOf(880.0f), 880.0f},   {-3.0f, bitsOf(6.875f), 6.875f},
        {60.0f, 0x4382D012u, 261.62555f},  {0.0f, 0x4102D012u, 8.175798f},
        {22.0f, 0x41E914F5u, 29.135233f},  {31.0f, 0x4243FF69u, 48.999424f},
        {127.0f, 0x4643FF68u, 12543.852f}, {69.5f, 0x43E2724Cu, 452.89294f},
    };
    for (const Case &c : cases) {
        const float f = noteToFrequency(c.note);
        EXPECT_NEAR(f, c.approx, c.approx * 1e-6f) << "note " << c.note;
        EXPECT_EQ(bitsOf(f), c.bits) << "note " << c.note << " gives " << f;
    }
}

TEST(Lerp, BothDirections) {
    EXPECT_EQ(lerp(-12.0f, 12.0f, 0.5f), 0.0f);
    EXPECT_EQ(lerp(2.0f, 4.0f, 0.0f), 2.0f);
    EXPECT_EQ(lerp(2.0f, 4.0f, 1.0f), 4.0f);
    EXPECT_EQ(inverseLerp(0.0f, 10.0f, 2.5f), 0.25f);
    EXPECT_EQ(inverseLerp(-12.0f, 12.0f, 0.0f), 0.5f);
    EXPECT_EQ(ratio(4, 22050.0f), 5512.5f);
    EXPECT_EQ(ratio(3, 1.0f), 1.0f / 3.0f);
}

} // namespace
