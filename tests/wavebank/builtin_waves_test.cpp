// The eleven built-in waveforms as the generated loaders deliver them.
#include "test_support.h"

#include "wavebank/builtin_rule.h"
#include "wavebank/builtin_waves.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace brumvex;

namespace {

using wavebank_test::expect_same_wave;

// Used both for the expected sample values and for the harmonic analysis below.
const double kPi = 3.14159265358979323846;

// A value taken to six decimals and stored as a float, as the tables hold it.
float six_decimals(double x) {
    // Prints to six decimals and parses the text back. For example, cos(2*pi/32) = 0.98078528...
    // prints as "0.980785", which becomes the float nearest that value, as the abs_sine check
    // value expects.
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", x);
    return std::strtof(text, nullptr);
}

using Builtin = BuiltinWavePtr;

// Each call fetches the wave again from builtin_wave.
Builtin load(int index) {
    return builtin_wave(index);
}

// Expected name, table count and maximum harmonic count for one bank index.
struct BankEntry {
    const char *name;
    int numTables;
    int maxHarm;
};

// Ordered by bank index: BankOrderNamesAndCounts compares entry i with wave i, and later tests
// take load(0) as sine.
const BankEntry kBank[kBuiltinWaveCount] = {
    {"sine", 1, 1},
    {"triangle", 50, 128},
    {"square", 70, 127},
    {"sawtooth", 70, 128},
    {"abs_sine", 60, 128},
    {"half_sine", 60, 128},
    {"half_triangle", 60, 128},
    {"square10", 60, 128},
    {"square20", 60, 127},
    {"square30", 60, 128},
    {"square40", 60, 128},
};

TEST(BuiltinWaves, BankOrderNamesAndCounts) {
    for (int i = 0; i < kBuiltinWaveCount; ++i) {
        Builtin wd = load(i);
        EXPECT_STREQ(wd->waveName, kBank[i].name) << i;
        EXPECT_EQ(wd->numTables, kBank[i].numTables) << kBank[i].name;
        EXPECT_EQ(wd->maxHarm, kBank[i].maxHarm) << kBank[i].name;
    }
}

// The compiled tables are exactly what the rule computes: the emitter's text parses back to the
// same floats, and nothing was copied in by hand.
TEST(BuiltinWaves, CompiledTablesEqualTheConstructionRule) {
    for (int i = 0; i < kBuiltinWaveCount; ++i) {
        Builtin compiled = load(i);
        // The rule builds the wave at run time. The comparison is exact on every field and every
        // float, guards included.
        WavePtr computed = make_builtin_wave(i);
        expect_same_wave(compiled.get(), computed.get());
    }
}

// One expected sample. A table of -1 means the last table, resolved at the loop below.
struct CheckValue {
    const char *wave;
    int table; // -1: the last table
    bool lf;
    int element;
    double expected; // a six-decimal value, compared in double so float spacing adds no error
    double tolerance;
};

// Printed check values; the two with a tolerance are the ones where the printed value is one or
// two units off what the rule itself gives (0.012272; -0.723032, -0.997129).
const CheckValue kCheckValues[] = {
    {"sawtooth", 0, false, 0, -0.012272, 0},     {"sawtooth", 0, false, 1, -0.207127, 0},
    {"sawtooth", 0, false, 2, -0.394022, 0},     {"sawtooth", 0, true, 0, -0.016720, 0},
    {"sawtooth", 0, true, 1, -0.280160, 0},      {"sawtooth", 0, true, 2, -0.522359, 0},
    {"sawtooth", 0, true, 6, -1.000000, 0},      {"abs_sine", 0, false, 0, 1.000000, 0},
    {"abs_sine", 0, false, 1, 0.980785, 0},      {"abs_sine", 0, false, 2, 0.923880, 0},
    {"abs_sine", 0, true, 0, -1.000000, 0},      {"abs_sine", 0, true, 1, -0.923880, 0},
    {"abs_sine", 0, true, 2, -0.707107, 0},      {"square10", -1, true, 0, -0.723030, 2e-6},
    {"square10", -1, true, 1, -1.000000, 0},     {"square10", -1, true, 2, -0.997130, 2e-6},
    {"square10", -1, false, 0, -0.723030, 2e-6}, {"square10", -1, false, 2, -0.997130, 2e-6},
    {"sine", 0, true, 1, 0.012271, 2e-6},        {"sine", 0, false, 1, 0.012271, 2e-6},
};

TEST(BuiltinWaves, CheckValues) {
    for (const CheckValue &c : kCheckValues) {
        const int index = find_builtin_wave(c.wave);
        ASSERT_GE(index, 0) << c.wave;
        Builtin wd = load(index);
        // For example, square10 has 60 tables, so -1 selects table 59.
        const int t = c.table < 0 ? wd->numTables - 1 : c.table;
        // lf picks lfData, otherwise hfData.
        const float *data = c.lf ? wd->table[t]->lfData : wd->table[t]->hfData;
        const float got = data[c.element];
        // With no tolerance the six-decimal value is rounded to float and compared exactly.
        // Otherwise the stored float is compared in double within the tolerance.
        if (c.tolerance == 0)
            EXPECT_EQ(got, static_cast<float>(c.expected))
                << c.wave << " table " << t << (c.lf ? " lf " : " hf ") << c.element;
        else
            EXPECT_NEAR(got, c.expected, c.tolerance)
                << c.wave << " table " << t << (c.lf ? " lf " : " hf ") << c.element;
    }
    // What the rule gives where the printed values are off.
    Builtin sine = load(0);
    // sin(2*pi/512) = 0.0122715..., which gives 0.012272 to six decimals rather than the printed
    // 0.012271.
    EXPECT_EQ(sine->table[0]->lfData[1], 0.012272f);
    Builtin square10 = load(find_builtin_wave("square10"));
    const WAVETABLE *last = square10->table[square10->numTables - 1];
    EXPECT_EQ(last->lfData[0], -0.723032f);
    EXPECT_EQ(last->lfData[2], -0.997129f);
}

TEST(BuiltinWaves, HoldOneHundredAndFourThousandOneHundredFourteenFloats) {
    long floats = 0;
    // Every table holds two arrays of size + 3 floats, three guard values each. For example, the
    // sine's one table counts 2 x 515 = 1030.
    for (int i = 0; i < kBuiltinWaveCount; ++i) {
        Builtin wd = load(i);
        for (int t = 0; t < wd->numTables; ++t)
            floats += 2L * (wd->table[t]->size + 3);
    }
    EXPECT_EQ(floats, 104114);
}

// Harmonic counts per table: table t has hfHarm t + 1 up to lastLinear, then the values in rest,
// one per table.
struct Boundaries {
    std::vector<const char *> waves;
    int lastLinear; // hfHarm is t + 1 for t = 0..lastLinear
    std::vector<int> rest;
};

TEST(BuiltinWaves, TableBoundariesAndSizes) {
    const std::vector<Boundaries> cases = {
        {{"abs_sine", "half_sine", "half_triangle", "square10", "square30", "square40"},
         47,
         {51, 56, 61, 66, 71, 78, 84, 92, 100, 108, 117, 128}},
        {{"square20"}, 47, {51, 55, 60, 65, 71, 77, 84, 91, 99, 107, 116, 127}},
        {{"sawtooth"}, 58, {63, 67, 72, 78, 83, 90, 96, 103, 111, 119, 128}},
        {{"square"}, 58, {62, 67, 72, 77, 83, 89, 95, 102, 110, 118, 127}},
        {{"triangle"}, 36, {39, 43, 47, 52, 57, 63, 70, 78, 86, 95, 105, 115, 127}},
        {{"sine"}, 0, {}},
    };
    for (const Boundaries &c : cases) {
        std::vector<int> hf;
        // For example, triangle gives 37 linear entries (1..37) plus 13 more, which makes 50
        // tables, the count in kBank. Sawtooth gives 59 + 11 = 70.
        for (int t = 0; t <= c.lastLinear; ++t)
            hf.push_back(t + 1);
        hf.insert(hf.end(), c.rest.begin(), c.rest.end());
        for (const char *name : c.waves) {
            Builtin wd = load(find_builtin_wave(name));
            ASSERT_EQ(wd->numTables, static_cast<int>(hf.size())) << name;
            for (int t = 0; t < wd->numTables; ++t) {
                const WAVETABLE *table = wd->table[t];
                // A table's lfHarm is the next table's hfHarm. The last table has no next one, so
                // both counts are equal there.
                const int lf = t + 1 < wd->numTables ? hf[t + 1] : hf[t];
                EXPECT_EQ(table->hfHarm, hf[t]) << name << " table " << t;
                EXPECT_EQ(table->lfHarm, lf) << name << " table " << t;
                // For example, sawtooth table 49 has lfHarm 51 and size 102. Every table 0 has
                // lfHarm 2 and is raised to 32, except the sine, which is always 512.
                const int size = std::string(name) == "sine" ? 512 : std::max(32, 2 * lf);
                EXPECT_EQ(table->size, size) << name << " table " << t;
            }
        }
    }
}

// lookup[k - 1] names the table used when k harmonics fit below Nyquist.
TEST(BuiltinWaves, LookupPicksTheTableThatServesEachHarmonicRoom) {
    for (int i = 0; i < kBuiltinWaveCount; ++i) {
        Builtin wd = load(i);
        const int last = wd->numTables - 1;
        // Room for one harmonic always means table 0, and room for maxHarm always means the last
        // table.
        EXPECT_EQ(wd->lookup[0], 0) << wd->waveName;
        EXPECT_EQ(wd->lookup[wd->maxHarm - 1], last) << wd->waveName;
        for (int k = 1; k < wd->maxHarm; ++k) {
            int expected = 0;
            // The last table is left out of the search, so below maxHarm the expected choice is
            // the highest earlier table whose hfHarm does not exceed k. For example, k = 1 gives
            // table 0.
            for (int t = 0; t <= last - 1; ++t)
                if (wd->table[t]->hfHarm <= k)
                    expected = t;
            EXPECT_EQ(wd->lookup[k - 1], expected) << wd->waveName << " k " << k;
            // More room never selects a lower table.
            if (k > 1) {
                EXPECT_GE(wd->lookup[k - 1], wd->lookup[k - 2]) << wd->waveName << " k " << k;
            }
        }
    }
}

// A pitch and the table it should select, with that table's size and harmonic counts.
struct PitchChoice {
    const char *wave;
    float hz;
    int table;
    int size;
    int hfHarm;
    int lfHarm;
};

// Table choice as the oscillator makes it at 44100 Hz: room = min(maxHarm, floor(nyq / f)).
TEST(BuiltinWaves, TableChoiceByPitch) {
    const PitchChoice cases[] = {
        {"sawtooth", 440.0f, 49, 102, 50, 51},   {"sawtooth", 110.0f, 69, 256, 128, 128},
        {"sawtooth", 8000.0f, 1, 32, 2, 3},      {"square", 110.0f, 69, 254, 127, 127},
        {"square20", 110.0f, 59, 254, 127, 127}, {"triangle", 22050.0f / 127, 48, 254, 115, 127},
        {"triangle", 110.0f, 49, 254, 127, 127}, {"sine", 20.0f, 0, 512, 1, 1},
    };
    for (const PitchChoice &c : cases) {
        Builtin wd = load(find_builtin_wave(c.wave));
        // The cast truncates. For example, sawtooth at 440 Hz gives 22050 / 440 = 50.11, so room
        // 50 and lookup[49] = table 49 (hfHarm 50, lfHarm 51, size 102). At 8000 Hz, 2.75 becomes
        // 2 and selects table 1.
        const int room = std::min(wd->maxHarm, static_cast<int>(22050.0f / c.hz));
        const int t = wd->lookup[room - 1];
        EXPECT_EQ(t, c.table) << c.wave << " at " << c.hz;
        EXPECT_EQ(wd->table[t]->size, c.size) << c.wave << " at " << c.hz;
        EXPECT_EQ(wd->table[t]->hfHarm, c.hfHarm) << c.wave << " at " << c.hz;
        EXPECT_EQ(wd->table[t]->lfHarm, c.lfHarm) << c.wave << " at " << c.hz;
    }
}

TEST(BuiltinWaves, EveryVersionHasGuardsUnitPeakAndNoDc) {
    for (int i = 0; i < kBuiltinWaveCount; ++i) {
        Builtin wd = load(i);
        for (int t = 0; t < wd->numTables; ++t) {
            const WAVETABLE *table = wd->table[t];
            for (const float *data : {table->lfData, table->hfData}) {
                const int n = table->size;
                // The three values after size repeat the first three, so reading past the end of a
                // period stays continuous.
                for (int g = 0; g < 3; ++g)
                    EXPECT_EQ(data[n + g], data[g]) << wd->waveName << " table " << t;
                // The peak includes the guards. The sum covers only the size samples of one
                // period, and its mean must be within 1e-6 of zero.
                float peak = 0.0f;
                double sum = 0.0;
                for (int j = 0; j < n + 3; ++j) {
                    peak = std::max(peak, std::fabs(data[j]));
                    if (j < n)
                        sum += data[j];
                }
                EXPECT_EQ(peak, 1.0f) << wd->waveName << " table " << t;
                EXPECT_LE(std::fabs(sum / n), 1e-6) << wd->waveName << " table " << t;
            }
            // In the last table the lf and hf versions must be identical, element by element.
            if (t == wd->numTables - 1) {
                for (int j = 0; j < table->size + 3; ++j)
                    ASSERT_EQ(table->lfData[j], table->hfData[j]) << wd->waveName << " " << j;
            }
        }
    }
}

// Each version carries no harmonic above its count: the band limit the oscillator relies on.
TEST(BuiltinWaves, VersionsHoldNoHarmonicAboveTheirCount) {
    for (int i = 0; i < kBuiltinWaveCount; ++i) {
        Builtin wd = load(i);
        for (int t = 0; t < wd->numTables; ++t) {
            const WAVETABLE *table = wd->table[t];
            const int n = table->size;
            const float *versions[] = {table->hfData, table->lfData};
            const int harmonics[] = {table->hfHarm, table->lfHarm};
            for (int v = 0; v < 2; ++v) {
                double worst = 0.0;
                // Each harmonic from the version's count + 1 up to n / 2 is measured as 2|X_k| / n
                // from a direct DFT.
                for (int k = harmonics[v] + 1; k <= n / 2; ++k) {
                    double re = 0.0;
                    double im = 0.0;
                    for (int j = 0; j < n; ++j) {
                        // Reducing j*k modulo n keeps the angle below 2*pi, which limits the
                        // rounding error of the cosine and sine at high k.
                        const double a = 2.0 * kPi * ((static_cast<long>(j) * k) % n) / n;
                        re += versions[v][j] * std::cos(a);
                        im += versions[v][j] * std::sin(a);
                    }
                    worst = std::max(worst, 2.0 * std::sqrt(re * re + im * im) / n);
                }
                // 2e-6 allows for the six-decimal rounding of the stored samples.
                EXPECT_LT(worst, 2e-6) << wd->waveName << " table " << t << " version " << v;
            }
        }
    }
}

TEST(BuiltinWaves, AbsSineFirstTableIsCosineAtOneAndTwiceTheFundamental) {
    Builtin wd = load(find_builtin_wave("abs_sine"));
    const WAVETABLE *table = wd->table[0];
    // Table 0 has hfHarm 1 and lfHarm 2, so the hf version holds only the fundamental and the lf
    // version only the second harmonic, with the sign shown.
    ASSERT_EQ(table->size, 32);
    // Running to size + 3 also checks the guards, since the cosine repeats every 32 samples.
    for (int j = 0; j < table->size + 3; ++j) {
        EXPECT_EQ(table->hfData[j], six_decimals(std::cos(2.0 * kPi * j / 32))) << j;
        EXPECT_EQ(table->lfData[j], six_decimals(-std::cos(4.0 * kPi * j / 32))) << j;
    }
}

TEST(BuiltinWaves, SineIsOneTableOfOnePeriodOfSine) {
    Builtin wd = load(0);
    ASSERT_EQ(wd->numTables, 1);
    const WAVETABLE *table = wd->table[0];
    // 515 is the 512 samples plus three guards, and both versions must be equal.
    for (int j = 0; j < 515; ++j) {
        EXPECT_EQ(table->lfData[j], six_decimals(std::sin(2.0 * kPi * j / 512))) << j;
        EXPECT_EQ(table->lfData[j], table->hfData[j]) << j;
    }
}

} // namespace
