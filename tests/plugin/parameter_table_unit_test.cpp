// The parameter table's rows: each row's way back, from a value in the parameter's own unit to a
// normalised value, lands where the way there started; each row's range, steps, default and
// selection names are those its conversions give.
#include <cmath>
#include <set>

#include <gtest/gtest.h>

#include "engine/lfo_target.h"
#include "instrument/instrument.h"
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

// Every row's minimum and maximum are the natural values of normalised 0 and 1, and their ways
// back come back to them.
TEST(ParameterTable, EachRowsRangeIsWhatItsEndsConvertTo) {
    for (const ParameterInfo &row : kParameterTable) {
        SCOPED_TRACE(row.name);
        EXPECT_LT(row.minimum, row.maximum);
        EXPECT_EQ(row.naturalValue(0.0f), row.minimum);
        EXPECT_EQ(row.naturalValue(1.0f), row.maximum);
        EXPECT_FLOAT_EQ(row.naturalValue(row.normalisedValue(row.minimum)), row.minimum);
        EXPECT_EQ(row.normalisedValue(row.maximum), 1.0f);
    }
}

// A stepped row takes every whole number of its range and nothing else; every other row takes
// values between whole numbers too.
TEST(ParameterTable, SteppedRowsTakeEveryWholeNumberOfTheirRangeAndNoOther) {
    for (const ParameterInfo &row : kParameterTable) {
        SCOPED_TRACE(row.name);
        std::set<float> taken;
        bool fractions = false;
        for (int k = 0; k <= 10000; ++k) {
            const float x = row.naturalValue(static_cast<float>(k) / 10000.0f);
            taken.insert(x);
            fractions = fractions || x != std::floor(x);
        }
        if (!row.isStepped()) {
            EXPECT_TRUE(fractions);
            continue;
        }
        EXPECT_FALSE(fractions);
        std::set<float> whole;
        for (float x = row.minimum; x <= row.maximum; x += 1.0f)
            whole.insert(x);
        EXPECT_EQ(taken, whole);
    }
}

// The defaults lie in their ranges and survive the way to a program and back; a fresh program,
// the factory bank's last init program, holds them.
TEST(ParameterTable, DefaultsAreWhatAnInitProgramHolds) {
    Instrument instrument("", nullptr);
    instrument.setProgram(kNumPrograms - 1);
    char name[64];
    ASSERT_TRUE(instrument.getProgramName(kNumPrograms - 1, name, sizeof name));
    EXPECT_EQ(std::string(name), "Init " + std::to_string(kNumPrograms));
    for (const ParameterInfo &row : kParameterTable) {
        SCOPED_TRACE(row.name);
        EXPECT_GE(row.defaultValue, row.minimum);
        EXPECT_LE(row.defaultValue, row.maximum);
        const float back = row.naturalValue(row.normalisedDefault());
        if (row.isStepped())
            EXPECT_EQ(back, row.defaultValue);
        else
            EXPECT_NEAR(back, row.defaultValue, 1e-6f * (row.maximum - row.minimum));
        EXPECT_EQ(instrument.getParameter(paramIndex(row.param)), row.normalisedDefault());
    }
}

// The selections list their entries by name, as the display shows them, and a menu's entry
// value selects that entry.
TEST(ParameterTable, SelectionsNameEachEntryAsTheDisplayShowsIt) {
    std::set<int> counts;
    for (const ParameterInfo &row : kParameterTable) {
        SCOPED_TRACE(row.name);
        const int count = row.choiceCount();
        if (row.scale != ParamScale::Target && row.scale != ParamScale::Wave) {
            EXPECT_EQ(count, 0);
            EXPECT_EQ(row.choiceName(0, kWaveNames), nullptr);
            continue;
        }
        const char *const *names = row.scale == ParamScale::Target ? kLfoTargetNames : kWaveNames;
        EXPECT_EQ(count, row.scale == ParamScale::Target ? kLfoTargetCount : kBuiltinWaveCount);
        EXPECT_TRUE(row.isStepped());
        for (int c = 0; c < count; ++c) {
            ASSERT_NE(row.choiceName(c, kWaveNames), nullptr) << c;
            EXPECT_STREQ(row.choiceName(c, kWaveNames), names[c]);
            EXPECT_EQ(display(row, row.entryValue(static_cast<float>(c))), names[c]);
            EXPECT_EQ(display(row, row.normalisedValue(static_cast<float>(c))), names[c]);
            EXPECT_EQ(row.choiceOf(row.entryValue(static_cast<float>(c))), c);
            EXPECT_EQ(row.choiceOf(row.normalisedValue(static_cast<float>(c))), c);
        }
        EXPECT_EQ(row.choiceName(-1, kWaveNames), nullptr);
        EXPECT_EQ(row.choiceName(count, kWaveNames), nullptr);
        counts.insert(count);
    }
    EXPECT_EQ(counts.size(), 2u);
}

} // namespace
