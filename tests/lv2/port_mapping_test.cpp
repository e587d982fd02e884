// The port mapping alone: every normalised value that some port value maps to is found again
// from it, for every parameter, whether or not the natural value itself maps back.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <random>
#include <set>
#include <string>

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

// Hosts keep port symbols in sessions and presets: each is the parameter's whole name, in lower
// case with '_' between words, and no two are alike.
TEST(PortMapping, SymbolsAreWholeNamesAndUnique) {
    const struct {
        Param param;
        const char *symbol;
    } cases[] = {
        {Param::ChorusDepth, "chorus_depth"},     {Param::Osc1Fine, "osc1_fine_tune"},
        {Param::FilterSustain, "filter_sustain"}, {Param::FilterRelease, "filter_release"},
        {Param::FilterEnvAmt, "filter_env_amt"},  {Param::Osc1FmAmount, "osc1_fm_amount"},
        {Param::ShaperAmount, "shaper_amount"},
    };
    for (const auto &c : cases) {
        char symbol[kPortSymbolBytes];
        portSymbol(paramIndex(c.param), symbol);
        EXPECT_STREQ(symbol, c.symbol);
    }
    std::set<std::string> seen;
    for (int i = 0; i < kNumParams; ++i) {
        char symbol[kPortSymbolBytes];
        portSymbol(i, symbol);
        std::string expected;
        for (const char *c = kParameterTable[i].name; *c != 0; ++c)
            expected += *c == ' ' ? '_' : static_cast<char>(std::tolower(*c));
        EXPECT_EQ(symbol, expected);
        EXPECT_TRUE(seen.insert(symbol).second) << symbol;
    }
}
