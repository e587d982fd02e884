// The port mapping alone: every normalised value that some port value maps to is found again
// from it, for every parameter, whether or not the natural value itself maps back.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "lv2/port_mapping.h"

using namespace brumvex;

TEST(PortMapping, EveryValueAPortValueReachesIsFoundAgain) {
    std::mt19937 rng(20261213);
    for (int i = 0; i < kNumParams; ++i) {
        SCOPED_TRACE(kParameterTable[i].name);
        const PortRange range = portRange(i);
        std::uniform_real_distribution<float> anywhere(range.minimum, range.maximum);
        // Port values of every magnitude too, down to the tiny ones near 0 cents, where the
        // natural value of their normalised value is far from any port value that maps back.
        std::uniform_real_distribution<float> exponent(-30.0f, 0.0f);
        int missed = 0;
        for (int n = 0; n < 40000; ++n) {
            float port = anywhere(rng);
            if (n % 2 == 1)
                port = port * std::exp2(exponent(rng));
            const float v = normalisedFromPort(i, port);
            const float x = portValueOf(i, v);
            EXPECT_GE(x, range.minimum);
            EXPECT_LE(x, range.maximum);
            missed += normalisedFromPort(i, x) != v;
        }
        EXPECT_EQ(missed, 0);
        // The top of the range stands for 1. (The bottom stands for 0 only where the shortest
        // time and the lowest cutoff are not above the engine's floor.)
        EXPECT_EQ(normalisedFromPort(i, portValueOf(i, 1.0f)), 1.0f);
    }
}
