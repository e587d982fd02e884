// The engine's own exp2, exp, sin and cos on the inputs where getting the float right is hardest:
// every input of their domains whose value lies within a few double ulps of a tie between two
// floats (found by tools/float_check --ties). A C library whose double result is an ulp off
// gives the other float on these; ours must give the pinned one, on every platform.
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "engine/float_math.h"
#include "tests/support/float_bits.h"

using namespace brumvex;
using test_support::bitsOf;

namespace {

struct TieCase {
    const char *function;
    float x;
    float expected; // glibc's double result rounded to float
};

const TieCase kTies[] = {
    {"exp2", -0x1.3e53bcp-3f, 0x1.cbb4acp-1f},  {"exp2", -0x1.e7526ep-6f, 0x1.f58d6p-1f},
    {"exp2", -0x1.d8568p-10f, 0x1.ff5c68p-1f},  {"exp2", -0x1.a7a04cp-14f, 0x1.fff6d2p-1f},
    {"exp2", -0x1.77a744p-14f, 0x1.fff7dcp-1f}, {"exp2", -0x1.5a3f34p-21f, 0x1.fffffp-1f},
    {"exp2", -0x1.cda996p-23f, 0x1.fffffcp-1f}, {"exp2", -0x1.715476p-25f, 0x1p+0f},
    {"exp2", 0x1.715476p-24f, 0x1.000002p+0f},  {"exp2", 0x1.0f39eep-18f, 0x1.00003p+0f},
    {"exp2", 0x1.0f0af8p-11f, 0x1.00177cp+0f},  {"exp2", 0x1.853a6ep-9f, 0x1.008708p+0f},
    {"exp2", 0x1.05535ap-7f, 0x1.016b46p+0f},   {"exp2", 0x1.9357c4p-4f, 0x1.12156ap+0f},
    {"exp", -0x1.d2259ap+3f, 0x1.fa6636p-22f},  {"exp", -0x1.e1dbe2p-8f, 0x1.fc3fd2p-1f},
    {"exp", -0x1.c1c4b8p-10f, 0x1.ff1f4ep-1f},  {"exp", -0x1p-25f, 0x1p+0f},
    {"exp", 0x1.fffffep-25f, 0x1p+0f},          {"exp", 0x1p-24f, 0x1.000002p+0f},
    {"exp", 0x1.bffffap-22f, 0x1.000008p+0f},   {"exp", 0x1.dffff2p-21f, 0x1.00001p+0f},
    {"exp", 0x1.7ffffep-23f, 0x1.000004p+0f},   {"exp", 0x1.efffe2p-20f, 0x1.00002p+0f},
    {"exp", 0x1.f7ffc2p-19f, 0x1.00004p+0f},    {"exp", 0x1.fbff82p-18f, 0x1.00008p+0f},
    {"exp", 0x1.fdff02p-17f, 0x1.0001p+0f},     {"exp", 0x1.747de2p-15f, 0x1.0002eap+0f},
    {"exp", 0x1.cb763ap-12f, 0x1.001cbap+0f},   {"exp", 0x1.cd3982p-14f, 0x1.000734p+0f},
    {"exp", 0x1.8d7cb6p-12f, 0x1.0018dap+0f},   {"exp", 0x1.344e9cp-5f, 0x1.09d174p+0f},
    {"exp", 0x1.036492p+1f, 0x1.e59a28p+2f},    {"exp", 0x1.62b666p+1f, 0x1.ff48fap+3f},
    {"exp", 0x1.112856p+6f, 0x1.6f498ap+98f},   {"sin", 0x1.0ca1d4p-5f, 0x1.0c958p-5f},
    {"sin", 0x1.9eab2ep-4f, 0x1.9df5f2p-4f},    {"sin", 0x1.e7061ep-2f, 0x1.d4de8ap-2f},
    {"cos", 0x1.1e377ap-11f, 0x1.fffffap-1f},   {"cos", 0x1p-12f, 0x1p+0f},
    {"cos", 0x1.a8872ap-11f, 0x1.fffff6p-1f},   {"cos", 0x1.20ffccp-7f, 0x1.fffae8p-1f},
    {"cos", 0x1.bf4e1cp-3f, 0x1.f3d62p-1f},
};

float evaluate(const std::string &function, float x) {
    if (function == "exp2")
        return floatExp2(x);
    if (function == "exp")
        return floatExp(x);
    if (function == "sin")
        return floatSin(x);
    return floatCos(x);
}

bool fast(const std::string &function, float x) {
    if (function == "exp2")
        return floatExp2IsFast(x);
    if (function == "exp")
        return floatExpIsFast(x);
    if (function == "sin")
        return floatSinIsFast(x);
    return floatCosIsFast(x);
}

TEST(FloatMath, TiesGiveTheFloatOfTheCorrectlyRoundedDouble) {
    for (const TieCase &c : kTies) {
        EXPECT_EQ(bitsOf(evaluate(c.function, c.x)), bitsOf(c.expected))
            << c.function << "(" << c.x << ")";
        EXPECT_FALSE(fast(c.function, c.x)) << c.function << "(" << c.x << ") takes the slow path";
    }
}

// Exact values and the ends of the ranges: powers of two, zero, overflow and underflow.
TEST(FloatMath, ExactValuesAndRangeEnds) {
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(floatExp2(0.0f), 1.0f);
    EXPECT_EQ(floatExp2(10.0f), 1024.0f);
    EXPECT_EQ(floatExp2(-149.0f), std::numeric_limits<float>::denorm_min());
    EXPECT_EQ(floatExp2(-150.0f), 0.0f); // the tie goes to even
    EXPECT_EQ(floatExp2(128.0f), inf);
    EXPECT_EQ(floatExp(0.0f), 1.0f);
    EXPECT_EQ(floatExp(89.0f), inf);
    EXPECT_EQ(floatExp(-104.0f), 0.0f);
    EXPECT_EQ(floatExp(-1001.0f), 0.0f);
    EXPECT_EQ(floatExp(1001.0f), inf);
    EXPECT_EQ(floatSin(0.0f), 0.0f);
    EXPECT_EQ(floatCos(0.0f), 1.0f);
    EXPECT_EQ(floatSin(-0.5f), -floatSin(0.5f));
    EXPECT_EQ(floatCos(-0.5f), floatCos(0.5f));
    EXPECT_TRUE(std::isnan(floatExp2(std::nanf(""))));
    EXPECT_TRUE(std::isnan(floatExp(std::nanf(""))));
}

} // namespace
