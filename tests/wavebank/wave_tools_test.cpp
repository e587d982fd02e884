// Harmonic analysis, the wave builder, the shared construction routine and the console prints.
#include "test_support.h"

#include "wavebank/builtin_rule.h"
#include "wavebank/builtin_waves.h"
#include "wavebank/wave_tools.h"

#include <cmath>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using namespace brumvex;

namespace {

using wavebank_test::capture;

const double kPi = 3.14159265358979323846;

using Harmonics = HarmonicsPtr;
using Wave = WavePtr;

// Thin alias over analyse_harmonics, returning its HarmonicsPtr.
Harmonics analyse(const float *x, int count) {
    return analyse_harmonics(x, count);
}

// Fills a buffer of kBuiltinSourceSize doubles from the named built-in's generator, then narrows
// it to the floats that analysis and build_wave take.
std::vector<float> source(const char *name) {
    std::vector<double> s(kBuiltinSourceSize);
    builtin_source(find_builtin_wave(name), s.data());
    return std::vector<float>(s.begin(), s.end());
}

// The built-in waveform of that name, used as the reference for comparisons.
BuiltinWavePtr builtin(const char *name) {
    return builtin_wave(find_builtin_wave(name));
}

// Rounds through "%.6f" text to the float that a six-decimal value parses to; the window test
// compares table data exactly against this.
float six_decimals(double x) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", x);
    return std::strtof(text, nullptr);
}

// Standard input replaced by /dev/null for the life of the object, so that nothing waits on it.
class NoTerminalInput {
public:
    // Keeps a duplicate of the real standard input in saved, then points descriptor 0 at
    // /dev/null. The temporary descriptor is closed once it has been duplicated.
    NoTerminalInput() : saved(dup(STDIN_FILENO)) {
        const int null = open("/dev/null", O_RDONLY);
        dup2(null, STDIN_FILENO);
        close(null);
    }
    // Puts the saved descriptor back on standard input and releases the copy.
    ~NoTerminalInput() {
        dup2(saved, STDIN_FILENO);
        close(saved);
    }

private:
    int saved;
};

// With 257 samples the odd last sample is ignored: every volume and phase must equal the
// 256-sample result exactly, not just closely.
TEST(AnalyseHarmonics, OddCountDropsTheLastSample) {
    std::vector<float> x = source("half_triangle");
    x.push_back(0.75f);
    Harmonics odd = analyse(x.data(), 257);
    Harmonics even = analyse(x.data(), 256);
    ASSERT_EQ(odd->numHarm, even->numHarm);
    for (int i = 0; i < even->numHarm; ++i) {
        EXPECT_EQ(odd->harmVolume[i], even->harmVolume[i]) << i;
        EXPECT_EQ(odd->harmPhase[i], even->harmPhase[i]) << i;
    }
}

TEST(AnalyseHarmonics, BuiltInSources) {
    // The float angles leave rounding noise near the 1e-7 trim: the square's zero harmonic 128
    // survives it, the triangle's and square10's non-zero harmonic 128 does not.
    // 26 low and 230 high samples; harmonic 1 is the strongest.
    const double kSquare10Dc = -204.0 * std::sin(kPi / 256) / (2.0 * std::sin(26 * kPi / 256));
    struct Case {
        const char *wave;
        int numHarm;
        double dc; // normalised DC entry
    };
    // A numHarm of 129 means harmonics 0 to 128 of 256 samples; 128 means the top harmonic was
    // trimmed. The DC value is the normalised harmonic 0, checked to within 1e-3.
    const Case cases[] = {{"sawtooth", 129, -0.012272}, {"square", 129, 0.0},
                          {"triangle", 128, 0.0},       {"square10", 128, kSquare10Dc},
                          {"sine", 129, 0.0},           {"abs_sine", 129, -3.0}};
    for (const Case &c : cases) {
        std::vector<float> x = source(c.wave);
        Harmonics h = analyse(x.data(), 256);
        EXPECT_EQ(h->numHarm, c.numHarm) << c.wave;
        EXPECT_NEAR(h->harmVolume[0], c.dc, 1e-3) << c.wave;
    }
    // For every rule, DC is never positive, the largest of harmonics 1 and up is exactly 1 after
    // normalisation, and harmonic 0 has phase 0.
    for (int i = 0; i < kBuiltinRuleCount; ++i) {
        std::vector<float> x = source(kBuiltinWaveRules[i].name);
        Harmonics h = analyse(x.data(), 256);
        EXPECT_LE(h->harmVolume[0], 0.0) << kBuiltinWaveRules[i].name;
        double peak = 0.0;
        for (int k = 1; k < h->numHarm; ++k)
            peak = std::max(peak, h->harmVolume[k]);
        EXPECT_DOUBLE_EQ(peak, 1.0) << kBuiltinWaveRules[i].name;
        EXPECT_EQ(h->harmPhase[0], 0.0);
    }
}

TEST(AnalyseHarmonics, SawtoothMagnitudesAndPhases) {
    std::vector<float> x = source("sawtooth");
    Harmonics h = analyse(x.data(), 256);
    // Phases are stored in units of pi, so the expected pi/2 + pi k/256 appears as 0.5 + k/256,
    // and harmonic 1's expected volume is exactly 1.
    for (int k = 1; k <= 100; ++k) {
        // A_k proportional to 1 / sin(pi k / 256), phase pi/2 + pi k / 256.
        EXPECT_NEAR(h->harmVolume[k], std::sin(kPi / 256) / std::sin(kPi * k / 256), 1e-5) << k;
        EXPECT_NEAR(h->harmPhase[k], 0.5 + k / 256.0, 2e-4) << k;
    }
}

// Every degenerate input gives a non-null result that holds only a zero DC, which prints as a
// single line.
TEST(AnalyseHarmonics, TooFewSamplesOrNoHarmonicContentGiveAnEmptyResult) {
    const float one[] = {0.5f};
    const std::vector<float> silence(256, 0.0f);
    struct Case {
        const char *what;
        const float *x;
        int count;
    };
    const Case cases[] = {
        {"no samples", one, 0}, {"one sample", one, 1},           {"negative count", one, -4},
        {"null", nullptr, 256}, {"silence", silence.data(), 256},
    };
    for (const Case &c : cases) {
        Harmonics h = analyse(c.x, c.count);
        ASSERT_NE(h, nullptr) << c.what;
        EXPECT_EQ(h->numHarm, 1) << c.what;
        EXPECT_EQ(h->harmVolume[0], 0.0) << c.what;
        EXPECT_EQ(h->harmPhase[0], 0.0) << c.what;
        EXPECT_EQ(capture([&](FILE *f) { print_harmonics(h.get(), f); }), "DC = 0.000000\n")
            << c.what;
    }
    // Two samples give DC and one harmonic: 1 and -1 average to zero, and the single harmonic
    // normalises to exactly 1.
    const float pair[] = {1.0f, -1.0f};
    Harmonics two = analyse(pair, 2);
    ASSERT_EQ(two->numHarm, 2);
    EXPECT_EQ(two->harmVolume[1], 1.0);
    EXPECT_EQ(two->harmVolume[0], 0.0);

    // A constant has nothing but DC. Its entries are not required to be zero, only finite, which
    // rules out dividing by a zero peak.
    const std::vector<float> constant(256, 0.5f);
    Harmonics flat = analyse(constant.data(), 256);
    for (int k = 0; k < flat->numHarm; ++k) {
        EXPECT_TRUE(std::isfinite(flat->harmVolume[k])) << k;
        EXPECT_TRUE(std::isfinite(flat->harmPhase[k])) << k;
    }
}

TEST(PrintHarmonics, Format) {
    // The third volume shows printf's six-decimal rounding. Below, numHarm 1 prints only the DC
    // line, whatever the arrays hold beyond it.
    double volume[] = {-0.25, 1.0, 0.333333333};
    double phase[] = {0.0, 0.5, -1.25};
    HARMONICS h{3, volume, phase};
    EXPECT_EQ(capture([&](FILE *f) { print_harmonics(&h, f); }),
              "DC = -0.250000\n"
              "Harmonico 1 -> Volume(1.000000) Fase(0.500000)\n"
              "Harmonico 2 -> Volume(0.333333) Fase(-1.250000)\n");
    h.numHarm = 1;
    EXPECT_EQ(capture([&](FILE *f) { print_harmonics(&h, f); }), "DC = -0.250000\n");
}

// The single-precision analysis is kept as it is for users' waveforms: its float angles leave
// the sine's absent harmonics just above the cut-off, which is why the built-ins do not use it.
TEST(BuildWave, KeepsTheSinglePrecisionAnalysis) {
    std::vector<float> sine = source("sine");
    // The first option field is 0 and the table size is 512, as the size check shows; a single
    // table serves every harmonic.
    Wave wd(build_wave("sine", sine.data(), 1, WaveOptions{0, 512}));
    ASSERT_NE(wd, nullptr);
    // Float-angle noise keeps all 128 harmonic slots above the cut-off, so maxHarm is 128 although
    // a sine has one harmonic, and lookup[127] still points at table 0.
    EXPECT_EQ(wd->maxHarm, 128);
    ASSERT_EQ(wd->numTables, 1);
    EXPECT_EQ(wd->table[0]->size, 512);
    EXPECT_EQ(wd->lookup[127], 0);
    BuiltinWavePtr reference = builtin("sine");
    // 515 is the table size plus its three extra values; despite the noise, the samples stay
    // within 2e-6 of the built-in sine.
    for (int j = 0; j < 515; ++j)
        EXPECT_NEAR(wd->table[0]->lfData[j], reference->table[0]->lfData[j], 2e-6) << j;
}

TEST(BuildWave, SharesTheConstructionOfTheBuiltIns) {
    struct Case {
        const char *wave;
        int numTables;
        WaveOptions options;
    };
    // These use default options and the built-ins' own table counts. Built and reference waves
    // must agree in the lookup, in each table's size and harmonic counts, and in all size + 3
    // samples to within 1e-5.
    const Case cases[] = {{"sawtooth", 70, {}}, {"half_triangle", 60, {}}, {"square30", 60, {}}};
    for (const Case &c : cases) {
        std::vector<float> x = source(c.wave);
        Wave built(build_wave(c.wave, x.data(), c.numTables, c.options));
        BuiltinWavePtr reference = builtin(c.wave);
        ASSERT_NE(built, nullptr) << c.wave;
        EXPECT_STREQ(built->waveName, c.wave);
        ASSERT_EQ(built->maxHarm, reference->maxHarm) << c.wave;
        ASSERT_EQ(built->numTables, reference->numTables) << c.wave;
        for (int k = 0; k < built->maxHarm; ++k)
            EXPECT_EQ(built->lookup[k], reference->lookup[k]) << c.wave << " " << k;
        for (int t = 0; t < built->numTables; ++t) {
            const WAVETABLE *a = built->table[t];
            const WAVETABLE *b = reference->table[t];
            ASSERT_EQ(a->size, b->size) << c.wave << " table " << t;
            EXPECT_EQ(a->hfHarm, b->hfHarm) << c.wave << " table " << t;
            EXPECT_EQ(a->lfHarm, b->lfHarm) << c.wave << " table " << t;
            for (int j = 0; j < a->size + 3; ++j) {
                ASSERT_NEAR(a->lfData[j], b->lfData[j], 1e-5) << c.wave << " t " << t << " " << j;
                ASSERT_NEAR(a->hfData[j], b->hfData[j], 1e-5) << c.wave << " t " << t << " " << j;
            }
        }
    }
}

TEST(BuildWave, RefusesWhatCannotMakeAWaveform) {
    std::vector<float> saw = source("sawtooth");
    const std::vector<float> silence(256, 0.0f);
    const std::string longName(64, 'a');
    struct Case {
        const char *what;
        const char *name;
        const float *x;
        int numTables;
        WaveOptions options;
    };
    // A table of 200 samples cannot hold the sawtooth's 128 harmonics at two samples each, and a
    // top boundary of 129 lies beyond those harmonics.
    const Case cases[] = {
        {"no name", nullptr, saw.data(), 10, {}},
        {"name too long", longName.c_str(), saw.data(), 10, {}},
        {"no samples", "saw", nullptr, 10, {}},
        {"no tables", "saw", saw.data(), 0, {}},
        {"too many tables", "saw", saw.data(), kMaxWaveTables + 1, {}},
        {"no harmonic content", "flat", silence.data(), 10, {}},
        {"table too short for its harmonics", "saw", saw.data(), 10, {0, 200}},
        {"top boundary above the harmonics", "saw", saw.data(), 10, {129, 0}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(build_wave(c.name, c.x, c.numTables, c.options), nullptr) << c.what;

    // More tables than harmonics: each table still adds one harmonic of its own.
    Wave many(build_wave("saw", saw.data(), 1000));
    ASSERT_NE(many, nullptr);
    EXPECT_EQ(many->numTables, many->maxHarm);
    EXPECT_EQ(many->table[many->numTables - 1]->hfHarm, many->maxHarm);
}

TEST(ConstructWave, RefusesShapesTheTablesCannotMeet) {
    // The arrays are indexed 0 to maxHarm, so five entries cover maxHarm 4.
    const double amplitude[] = {0, 1, 0.5, 0.25, 0.125};
    const double phase[] = {0, 0, 0, 0, 0};
    struct Case {
        const char *what;
        int maxHarm;
        int numTables;
        WaveOptions options;
    };
    const Case cases[] = {
        {"no harmonics", 0, 1, {}},
        {"more tables than harmonics", 4, 5, {}},
        {"top boundary above maxHarm", 4, 2, {5, 0}},
        {"top boundary not above the previous table", 4, 3, {2, 0}},
        {"top boundary with a single table", 4, 1, {1, 0}},
        {"table shorter than twice its harmonics", 4, 2, {0, 7}},
        {"table beyond the size bound", 4, 2, {0, kMaxWaveTableSize + 1}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(construct_wave("x", amplitude, phase, c.maxHarm, c.numTables, c.options), nullptr)
            << c.what;
    EXPECT_EQ(construct_wave(nullptr, amplitude, phase, 4, 2), nullptr);
    // Three tables with top boundary 3 and size 8; size 8 meets the two-samples-per-harmonic rule
    // for 4 harmonics exactly. The checks expect table 2's hfHarm and table 1's lfHarm to equal 3.
    Wave fine = construct_wave("x", amplitude, phase, 4, 3, WaveOptions{3, 8});
    ASSERT_NE(fine, nullptr);
    EXPECT_EQ(fine->table[2]->hfHarm, 3);
    EXPECT_EQ(fine->table[1]->lfHarm, 3);
    EXPECT_EQ(fine->table[2]->size, 8);
}

// Two harmonics of equal amplitude: the window halves the second, and the peak is at j = 0.
TEST(ConstructWave, WindowsTheTopHarmonicsAndNormalisesThePeak) {
    const double amplitude[] = {0, 1, 1};
    const double phase[] = {0, 0, 0};
    // Default options; table 1 is checked to be 32 samples.
    Wave wd = construct_wave("two", amplitude, phase, 2, 2);
    ASSERT_NE(wd, nullptr);
    const WAVETABLE *table = wd->table[1];
    ASSERT_EQ(table->size, 32);
    // The 35 entries cover the 32 samples plus three past the end, which continue the period
    // because theta keeps rising.
    for (int j = 0; j < 35; ++j) {
        const double theta = 2.0 * kPi * j / 32;
        // The sum peaks at j = 0 with 1.5, so dividing by 1.5 normalises it to 1. Values are
        // compared after six-decimal rounding, which allows exact equality.
        const float expected = six_decimals((std::cos(theta) + 0.5 * std::cos(2 * theta)) / 1.5);
        EXPECT_EQ(table->lfData[j], expected) << j;
        EXPECT_EQ(table->hfData[j], expected) << j;
        EXPECT_EQ(wd->table[0]->lfData[j], expected) << j;
        // Table 0's hf data holds harmonic 1 alone, while its lf data matches the two-harmonic
        // table.
        EXPECT_EQ(wd->table[0]->hfData[j], six_decimals(std::cos(theta))) << j;
    }
}

TEST(PrintWaveInfo, Format) {
    const double amplitude[] = {0, 1, 0.5, 0.25, 0.125};
    const double phase[] = {0, 0, 0, 0, 0};
    Wave wd = construct_wave("tiny", amplitude, phase, 4, 2);
    ASSERT_NE(wd, nullptr);
    // With standard input away from the terminal nothing blocks, so the whole report arrives in
    // one capture.
    NoTerminalInput noKeys;
    // The report gives the name, table count and harmonic count, then one line per table, then one
    // line per harmonic naming the table its lookup entry chooses.
    EXPECT_EQ(capture([&](FILE *f) { print_wave_info(wd.get(), f); }), "name: tiny\n"
                                                                       "tables: 2\n"
                                                                       "harmonics: 4\n"
                                                                       "Table 0 Size 32 Harm(1/4)\n"
                                                                       "Table 1 Size 32 Harm(4/4)\n"
                                                                       "1 Harmonics Table 0\n"
                                                                       "2 Harmonics Table 0\n"
                                                                       "3 Harmonics Table 0\n"
                                                                       "4 Harmonics Table 1\n");
}

} // namespace
