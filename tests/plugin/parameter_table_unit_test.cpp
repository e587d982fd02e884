// The parameter table's rows: each row's way back, from a value in the parameter's own unit to a
// normalised value, lands where the way there started.
#include <cmath>

#include <gtest/gtest.h>

#include "instrument/parameter_table.h"
#include "tests/plugin/parameter_cases.h"
#include "wavebank/builtin_waves.h"

using namespace brumvex;

namespace {

const char *const kWaveNames[kBuiltinWaveCount] = {
    "sine",          "triangle", "square",   "sawtooth", "abs_sine", "half_sine",
    "half_triangle", "square10", "square20", "square30", "square40"};

std::string display(const ParameterInfo &row, float v) {
    char text[kParamTextBytes];
    row.formatDisplay(v, kWaveNames, text);
    return text;
}

TEST(ParameterTable, RowsStandAtTheirOwnIndex) {
    for (int i = 0; i < kNumParams; ++i)
        EXPECT_EQ(paramIndex(kParameterTable[i].param), i) << kParameterTable[i].name;
}

// The natural value behind each case's text, taken back to a normalised value, shows that text.
TEST(ParameterTable, EachCasesNaturalValueComesBackToItsText) {
    for (const ParameterCase &c : kParameterCases) {
        const ParameterInfo &row = parameterInfo(c.param);
        const float back = row.normalisedValue(row.naturalValue(c.value));
        EXPECT_EQ(display(row, back), c.display) << row.name << " at " << c.value;
    }
}

// Continuous scales return the value they started from; every choice returns to itself.
TEST(ParameterTable, NaturalValuesGoBackToTheirNormalisedValue) {
    for (const ParameterInfo &row : kParameterTable) {
        SCOPED_TRACE(row.name);
        switch (row.scale) {
        case ParamScale::Target:
        case ParamScale::Wave:
        case ParamScale::Semitones: {
            const float first = row.engineValue(0.0f);
            const float last = row.engineValue(1.0f);
            for (float c = first; c <= last; c += 1.0f)
                EXPECT_EQ(row.engineValue(row.normalisedValue(c)), c);
            break;
        }
        default:
            for (int k = 0; k <= 64; ++k) {
                const float v = static_cast<float>(k) / 64.0f;
                // Below their floors (2.5 ms, 50 Hz) times and cutoffs have no way back.
                if ((row.scale == ParamScale::TimeMs && row.engineValue(v) <= 2.5f) ||
                    (row.scale == ParamScale::CutoffHz && row.engineValue(v) <= 50.0f))
                    continue;
                EXPECT_NEAR(row.normalisedValue(row.naturalValue(v)), v, 1e-6f) << v;
            }
            break;
        }
    }
}

TEST(ParameterTable, NaturalValuesBeyondTheRangeLandAtItsEnds) {
    const struct {
        Param param;
        float natural, normalised;
    } cases[] = {
        {Param::Attack, 5000.0f, 1.0f},      {Param::Attack, 0.0f, 0.0f},
        {Param::FilterFreq, 40000.0f, 1.0f}, {Param::FilterFreq, -5.0f, 0.0f},
        {Param::Osc1Range, 30.0f, 1.0f},     {Param::Osc1Range, -30.0f, 0.0f},
        {Param::Osc2Fine, 80.0f, 1.0f},      {Param::Osc3Wave, 99.0f, 1.0f},
        {Param::Lfo1Target, -1.0f, 0.0f},    {Param::Lfo2Target, 9.0f, 1.0f},
        {Param::ChorusRange, 100.0f, 1.0f},  {Param::FilterRes, 50.0f, 1.0f},
        {Param::ShaperAmount, 1.5f, 1.0f},   {Param::ChorusFreq, -1.0f, 0.0f},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parameterInfo(c.param).normalisedValue(c.natural), c.normalised)
            << parameterInfo(c.param).name << " " << c.natural;
}

} // namespace
