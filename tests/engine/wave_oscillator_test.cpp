// Tests of the wavetable oscillator: table choice, weights, pitch, interpolation, phase wrap,
// and waveform or sample-rate changes under a sounding note.
#include "engine/wave_oscillator.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/math.h"
#include "wavebank/builtin_waves.h"

using namespace brumvex;

namespace brumvex {
// Pins an oscillator's crossfade weights, as a table choice would set them.
class WaveOscillatorProbe {
public:
    static void setWeights(WaveOscillator &o, float hf, float lf) {
        o.hfWeight = hf;
        o.lfWeight = lf;
    }
};
} // namespace brumvex

namespace {

using Builtin = BuiltinWavePtr;

// A one-table waveform whose both versions hold `period` continued by its first three values,
// followed by a NaN sentinel that any read past the guard values would pick up.
struct Fixture {
    std::vector<float> data;
    WAVETABLE table{};
    WAVEDATA wave{};
    int lookup[1] = {0};

    explicit Fixture(const std::vector<float> &period) {
        const int size = static_cast<int>(period.size());
        for (int j = 0; j < size + 3; ++j)
            data.push_back(period[j % size]);
        data.push_back(std::numeric_limits<float>::quiet_NaN());
        table.size = size;
        table.hfHarm = 1;
        table.lfHarm = 1;
        table.lfData = data.data();
        table.hfData = data.data();
        std::strcpy(wave.waveName, "fixture");
        wave.numTables = 1;
        wave.maxHarm = 1;
        wave.lookup = lookup;
        wave.table[0] = &table;
    }
};

void setUp(WaveOscillator &o, const WAVEDATA *w, int rate = 44100) {
    o.setWave(w);
    o.setSampleRate(rate);
}

struct TableChoice {
    float hz;
    int table;
    int size;
    int hfHarm;
    int lfHarm;
    float hfLimit;
    float lfLimit;
    float lfWeight;
};

TEST(WaveOscillator, SawtoothTableChoiceAndWeights) {
    const TableChoice cases[] = {
        {440.0f, 49, 102, 50, 51, 441.0f, 432.35294f, 0.1156f},
        {110.0f, 69, 256, 128, 128, 172.26562f, 0.0f, 0.3615f},
        {8000.0f, 1, 32, 2, 3, 11025.0f, 7350.0f, 0.8231f},
    };
    Builtin saw(builtin_wave(kWaveSawtooth));
    for (const TableChoice &c : cases) {
        SCOPED_TRACE(c.hz);
        WaveOscillator o;
        setUp(o, saw.get());
        o.setFrequency(c.hz);
        ASSERT_EQ(o.getTable(), saw->table[c.table]);
        EXPECT_EQ(o.getTable()->size, c.size);
        EXPECT_EQ(o.getTable()->hfHarm, c.hfHarm);
        EXPECT_EQ(o.getTable()->lfHarm, c.lfHarm);
        EXPECT_EQ(o.getBand(), &o.getBandLimit(c.table));
        EXPECT_FLOAT_EQ(o.getBand()->hfLimit, c.hfLimit);
        EXPECT_FLOAT_EQ(o.getBand()->lfLimit, c.lfLimit);
        EXPECT_NEAR(o.getLfWeight(), c.lfWeight, 5e-5);
        EXPECT_EQ(o.getHfWeight(), 1.0f - o.getLfWeight());
        EXPECT_EQ(o.getPhaseInc(), c.hz * (1.0f / 44100.0f));
    }
}

TEST(WaveOscillator, FrequenciesOutsideTheRangeAreClamped) {
    Builtin saw(builtin_wave(kWaveSawtooth));
    WaveOscillator o;
    setUp(o, saw.get());
    o.setFrequency(30000.0f);
    EXPECT_EQ(o.getTable(), saw->table[0]);
    EXPECT_EQ(o.getLfWeight(), 0.0f);
    EXPECT_EQ(o.getPhaseInc(), 22050.0f * (1.0f / 44100.0f));
    o.setFrequency(0.5f);
    EXPECT_EQ(o.getPhaseInc(), 1.0f / 44100.0f);
    EXPECT_EQ(o.getTable(), saw->table[69]);
}

TEST(WaveOscillator, SineHasOneTableFadingFromZeroHz) {
    Builtin sine(builtin_wave(kWaveSine));
    WaveOscillator o;
    setUp(o, sine.get());
    o.setFrequency(441.0f);
    EXPECT_EQ(o.getTable(), sine->table[0]);
    EXPECT_EQ(o.getBandLimit(0).lfLimit, 0.0f);
    EXPECT_FLOAT_EQ(o.getLfWeight(), 1.0f - 441.0f / 22050.0f);
}

struct NoteCase {
    int note;
    float range;
    float fine;
    double hz;
};

TEST(WaveOscillator, NotesWithRangeAndFineTuning) {
    const NoteCase cases[] = {
        {69, 0.0f, 0.0f, 440.0},    {69, 12.0f, 0.0f, 880.0},
        {69, -12.0f, 0.0f, 220.0},  {69, 0.0f, 0.5f, 440.0 * std::pow(2.0, 0.5 / 12.0)},
        {60, 0.0f, 0.0f, 261.6256},
    };
    Builtin saw(builtin_wave(kWaveSawtooth));
    for (const NoteCase &c : cases) {
        WaveOscillator o;
        setUp(o, saw.get());
        o.setRange(c.range);
        o.setFine(c.fine);
        o.setNote(c.note);
        EXPECT_NEAR(o.getPhaseInc() * 44100.0, c.hz, c.hz * 1e-6) << c.note << " " << c.range;
        EXPECT_EQ(o.getPhaseInc(),
                  noteToFrequency((c.fine + c.range) + static_cast<float>(c.note)) *
                      (1.0f / 44100.0f));
    }
}

// A bend moves the note by semitones on top of the range and fine tuning the note took; back at
// 0 the step is exactly the unbent note's. A bend before any note waits for the next one.
TEST(WaveOscillator, BendMovesTheNoteAndItsCentreIsTheUnbentNote) {
    Builtin saw(builtin_wave(kWaveSawtooth));
    WaveOscillator o;
    setUp(o, saw.get());
    o.setBend(-2.0f);
    EXPECT_EQ(o.getPhaseInc(), 1.0f / 44100.0f) << "no note yet: nothing moves";
    o.setRange(12.0f);
    o.setFine(0.25f);
    o.setNote(57);
    const float unbent = noteToFrequency((0.25f + 12.0f) + 57.0f) * (1.0f / 44100.0f);
    EXPECT_NEAR(o.getPhaseInc() * 44100.0, 440.0 * std::pow(2.0, -1.75 / 12.0), 1e-3);
    EXPECT_EQ(o.getPhaseInc(),
              noteToFrequency(((0.25f + 12.0f) + 57.0f) + -2.0f) * (1.0f / 44100.0f));
    o.setRange(-12.0f); // a new range waits for the next note, bent or not
    o.setBend(0.0f);
    EXPECT_EQ(o.getPhaseInc(), unbent);
    o.setBend(1.5f);
    EXPECT_NEAR(o.getPhaseInc() * 44100.0, 440.0 * std::pow(2.0, 1.75 / 12.0), 1e-3);
    o.setBend(0.0f);
    EXPECT_EQ(o.getPhaseInc(), unbent);
}

// Reads one sample at a chosen phase of a fixture with both weights pinned.
float readAt(const Fixture &f, float phase) {
    WaveOscillator o;
    setUp(o, &f.wave);
    o.setFrequency(100.0f);
    WaveOscillatorProbe::setWeights(o, 1.0f, 0.0f);
    o.setPhase(phase);
    return o.render(0.0f);
}

TEST(WaveOscillator, InterpolationBetweenTheMiddleTwoOfFourValues) {
    struct Case {
        std::vector<float> period;
        float phase;
        float expected;
    };
    const Case cases[] = {
        {{0, 1, 2, 3, 4, 5, 6, 7}, 0.0f, 1.0f},           // phase 0 reads element 1
        {{0, 1, 2, 3, 4, 5, 6, 7}, 0.5f / 8.0f, 1.5f},    // straight line
        {{0, 1, 0, -1, 0, 0, 0, 0}, 0.5f / 8.0f, 0.625f}, // 0, 1, 0, -1 at frac 0.5
        {{5, 9, 2, 7, 1, 3, 8, 4}, 3.0f / 8.0f, 1.0f},    // integral odd x reads element x + 1
        {{5, 9, 2, 7, 1, 3, 8, 4}, 4.0f / 8.0f, 3.0f},    // integral even x
    };
    for (const Case &c : cases) {
        Fixture f(c.period);
        EXPECT_FLOAT_EQ(readAt(f, c.phase), c.expected) << c.phase;
    }
}

TEST(WaveOscillator, WeightsMixTheTwoVersions) {
    Fixture f({0, 1, 2, 3, 4, 5, 6, 7});
    std::vector<float> other(f.data.size(), 10.0f);
    f.table.lfData = other.data();
    WaveOscillator o;
    setUp(o, &f.wave);
    o.setFrequency(100.0f);
    WaveOscillatorProbe::setWeights(o, 0.75f, 0.25f);
    EXPECT_FLOAT_EQ(o.render(0.0f), 1.0f * 0.75f + 10.0f * 0.25f);
}

TEST(WaveOscillator, PhaseStepsAndWraps) {
    Fixture f({0, 1, 2, 3, 4, 5, 6, 7});
    WaveOscillator o;
    setUp(o, &f.wave);
    o.setFrequency(441.0f);
    const float inc = o.getPhaseInc();

    o.setPhase(0.25f);
    o.render(-inc);
    EXPECT_EQ(o.getPhase(), 0.25f) << "an offset of -phaseInc freezes the phase";

    o.setPhase(0.0f);
    o.render(-2.0f * inc);
    EXPECT_EQ(o.getPhase(), -inc + 1.0f) << "a negative step wraps to just below 1";

    o.setPhase(0.995f);
    o.render(0.0f);
    EXPECT_EQ(o.getPhase(), (inc + 0.995f) - 1.0f);
}

// A negative step smaller than half an ulp of 1 leaves the phase at exactly 1.0 after the wrap;
// the next read must stay inside the table and give the period's start, for even and odd sizes.
TEST(WaveOscillator, PhaseRoundedToOneReadsThePeriodStart) {
    for (const std::vector<float> &period :
         {std::vector<float>{0, 1, 2, 3, 4, 5, 6, 7}, std::vector<float>{0, 1, 2, 3, 4, 5, 6}}) {
        Fixture f(period);
        WaveOscillator o;
        setUp(o, &f.wave);
        o.setFrequency(100.0f);
        WaveOscillatorProbe::setWeights(o, 1.0f, 0.0f);
        o.setPhase(0.0f);
        o.render(-o.getPhaseInc() - 1e-9f);
        ASSERT_EQ(o.getPhase(), 1.0f);
        const float y = o.render(0.0f);
        EXPECT_FALSE(std::isnan(y));
        EXPECT_NEAR(y, 1.0f, 1e-6f) << "size " << period.size();
        EXPECT_GE(o.getPhase(), 0.0f);
        EXPECT_LT(o.getPhase(), 1.0f);
    }
}

TEST(WaveOscillator, BeforeAnyFrequencyAWaveformPlaysAtOneHertz) {
    Builtin saw(builtin_wave(kWaveSawtooth));
    WaveOscillator o;
    o.setWave(saw.get());
    EXPECT_EQ(o.getTable(), nullptr) << "no band records before a sample rate";
    o.setSampleRate(44100);
    EXPECT_EQ(o.getPhaseInc(), 1.0f / 44100.0f);
}

// Selecting a waveform while a note sounds keeps the note's pitch and re-chooses the table.
TEST(WaveOscillator, WaveformChangeKeepsThePitch) {
    Builtin saw(builtin_wave(kWaveSawtooth));
    Builtin square(builtin_wave(kWaveSquare));
    WaveOscillator o;
    setUp(o, saw.get());
    o.setNote(69);
    const float inc = o.getPhaseInc();
    o.setWave(square.get());
    EXPECT_EQ(o.getPhaseInc(), inc);

    WaveOscillator fresh;
    setUp(fresh, square.get());
    fresh.setNote(69);
    EXPECT_EQ(o.getTable(), fresh.getTable());
    EXPECT_EQ(o.getLfWeight(), fresh.getLfWeight());
    EXPECT_EQ(o.getHfWeight(), fresh.getHfWeight());
}

// Counts rising zero crossings of the oscillator's output over whole seconds.
double measuredPitch(WaveOscillator &o, int rate, int seconds) {
    float prev = o.render(0.0f);
    long crossings = 0;
    for (long n = 1; n < static_cast<long>(rate) * seconds; ++n) {
        const float y = o.render(0.0f);
        if (prev < 0.0f && y >= 0.0f)
            ++crossings;
        prev = y;
    }
    return static_cast<double>(crossings) / seconds;
}

TEST(WaveOscillator, PitchFollowsTheSampleRate) {
    Builtin sine(builtin_wave(kWaveSine));
    for (int rate : {44100, 48000, 96000}) {
        WaveOscillator o;
        setUp(o, sine.get(), rate);
        o.setNote(69);
        EXPECT_NEAR(measuredPitch(o, rate, 2), 440.0, 1.0) << rate;
        EXPECT_FLOAT_EQ(o.getNyquist(), rate / 2.0f);
    }
}

TEST(WaveOscillator, SampleRateChangeKeepsThePitchAndRechoosesTheBand) {
    Builtin saw(builtin_wave(kWaveSawtooth));
    WaveOscillator o;
    setUp(o, saw.get());
    o.setNote(69);
    o.setSampleRate(48000);
    WaveOscillator fresh;
    setUp(fresh, saw.get(), 48000);
    fresh.setNote(69);
    EXPECT_EQ(o.getPhaseInc(), fresh.getPhaseInc());
    EXPECT_EQ(o.getTable(), fresh.getTable());
    EXPECT_EQ(o.getLfWeight(), fresh.getLfWeight());
    // 440 Hz has room for 54 harmonics below 24 kHz.
    EXPECT_EQ(o.getBand()->hfLimit, 24000.0f / 54.0f);
}

TEST(WaveOscillator, ATableWithoutSpanPlaysItsHfVersion) {
    Fixture f({0, 1, 0, -1});
    WAVETABLE second = f.table;
    int lookup[2] = {0, 1};
    f.wave.numTables = 2;
    f.wave.maxHarm = 2;
    f.wave.lookup = lookup;
    f.wave.table[1] = &second;
    WaveOscillator o;
    setUp(o, &f.wave);
    o.setFrequency(20000.0f);
    EXPECT_EQ(o.getBandLimit(0).invSpan, 0.0f);
    EXPECT_EQ(o.getLfWeight(), 0.0f);
    EXPECT_EQ(o.getHfWeight(), 1.0f);
}

// Waveform changes on one thread while another renders: every read stays inside the table the
// renderer picked up, so the output stays finite and bounded whatever the interleaving.
TEST(WaveOscillator, WaveformChangesRacingRenderStayInRange) {
    Builtin waves[] = {Builtin(builtin_wave(kWaveSine)), Builtin(builtin_wave(kWaveSawtooth)),
                       Builtin(builtin_wave(kWaveSquare)), Builtin(builtin_wave(kWaveTriangle))};
    WaveOscillator o;
    setUp(o, waves[0].get());
    o.setNote(100);
    std::atomic<bool> stop{false};
    std::thread changer([&] {
        for (int k = 0; !stop.load(); ++k) {
            o.setWave(waves[k % 4].get());
            o.setSampleRate(k % 3 == 0 ? 48000 : 44100);
        }
    });
    float worst = 0.0f;
    for (int n = 0; n < 2000000; ++n) {
        if (n % 1000 == 0)
            o.setNote(20 + n / 1000 % 100);
        const float y = o.render(0.0f);
        worst = std::max(worst, std::fabs(y));
    }
    stop = true;
    changer.join();
    EXPECT_TRUE(std::isfinite(worst));
}

} // namespace

namespace {

// The run renderer gives the samples and phases of render, call by call, for every built-in
// waveform, with and without offsets, including negative steps and the phase rounded to 1.
TEST(WaveOscillator, RunsMatchSampleBySampleRendering) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> offset(-0.02f, 0.02f);
    for (int i = 0; i < kBuiltinWaveCount; ++i) {
        Builtin w = builtin_wave(i);
        WaveOscillator a, b;
        const int note = 30 + static_cast<int>(rng() % 90);
        for (WaveOscillator *o : {&a, &b}) {
            setUp(*o, w.get());
            o->setNote(note);
        }
        alignas(16) float offsets[kRunLength];
        alignas(16) float out[kRunLength];
        for (int run = 0; run < 40; ++run) {
            const int n = 1 + static_cast<int>(rng() % kRunLength);
            const bool modulated = run % 2 == 1;
            for (float &x : offsets)
                x = modulated ? offset(rng) : 0.0f;
            if (run == 5)
                for (WaveOscillator *o : {&a, &b})
                    o->setPhase(1.0f); // as a rounding wrap leaves it
            a.renderRun(out, modulated ? offsets : nullptr, n);
            for (int k = 0; k < n; ++k)
                ASSERT_EQ(out[k], b.render(offsets[k]))
                    << w->waveName << " run " << run << " k " << k;
            ASSERT_EQ(a.getPhase(), b.getPhase());
        }
    }
}

} // namespace

namespace {

// Tables too large for the oscillator's crossfade cache (a user's waveform may hold any size)
// are crossfaded while reading, with the same samples; a weight change is picked up at once.
TEST(WaveOscillator, RunsOnLargeTablesAndChangedWeights) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    // 1024 is the largest the cache holds; 37 leaves a partial group of four at the period's end.
    for (int size : {2001, 1024, 64, 37}) {
        std::vector<float> period(size);
        for (float &x : period)
            x = value(rng);
        Fixture f(period);
        std::vector<float> other(f.data.size());
        for (float &x : other)
            x = value(rng);
        f.table.lfData = other.data();
        WaveOscillator a, b;
        for (WaveOscillator *o : {&a, &b}) {
            setUp(*o, &f.wave);
            o->setFrequency(437.0f);
            WaveOscillatorProbe::setWeights(*o, 0.3f, 0.7f);
        }
        alignas(16) float out[kRunLength];
        for (int run = 0; run < 20; ++run) {
            if (run == 10)
                for (WaveOscillator *o : {&a, &b})
                    WaveOscillatorProbe::setWeights(*o, o->getHfWeight(), 0.2f);
            if (run == 15)
                for (WaveOscillator *o : {&a, &b})
                    o->setPhase(1.0f); // as a rounding wrap leaves it
            a.renderRun(out, nullptr, 100);
            for (int k = 0; k < 100; ++k)
                ASSERT_EQ(out[k], b.render(0.0f)) << size << " run " << run << " k " << k;
        }
    }
}

} // namespace
