// The factory programs: designed sounds in the first slots, named init programs after them.
#include "plugin/factory_bank.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace {

// Waveform order of the bank; index i is selected by values in [i / 10, (i + 1) / 10).
enum Wave {
    // Each enumerator's value is its index in waveValue. Moving an entry changes the wave of every
    // program that names it; for example, kSquare (2) is stored as 0.25.
    kSine,
    kTriangle,
    kSquare,
    kSawtooth,
    kAbsSine,
    kHalfSine,
    kHalfTriangle,
    kSquare10,
    kSquare20,
    kSquare30,
    kSquare40
};

// LFO targets; code c is selected by values in [c / 7, (c + 1) / 7), code 7 only by 1.
enum Target { kOff, kOsc1Fm, kOsc1Vol, kOsc2Vol, kOsc3Vol, kOsc1Pitch, kOsc2Pitch, kOsc3Pitch };

// Each enumerator indexes ProgramRecord::values in store. osc() relies on each oscillator's
// Volume, Wave, Range and Fine following one another in this order.
enum Param {
    kChorusDepth,
    kChorusRange,
    kChorusFreq,
    kLfo1Target,
    kLfo1Amount,
    kLfo1Freq,
    kLfo2Target,
    kLfo2Amount,
    kLfo2Freq,
    kAttack,
    kDecay,
    kSustain,
    kRelease,
    kFilterAttack,
    kFilterDecay,
    kFilterSustain,
    kFilterRelease,
    kFilterEnvAmt,
    kFilterRes,
    kFilterFreq,
    kOsc1Volume,
    kOsc1Wave,
    kOsc1Range,
    kOsc1Fine,
    // Oscillator 1's FM amount sits between oscillator 1's block and oscillator 2's. This makes
    // the distance between blocks uneven, so osc() looks up its base in a table.
    kOsc1FmAmount,
    kOsc2Volume,
    kOsc2Wave,
    kOsc2Range,
    kOsc2Fine,
    kOsc3Volume,
    kOsc3Wave,
    kOsc3Range,
    kOsc3Fine,
    kShaperAmount
};

// Used on every stored value, so nothing outside 0..1 reaches a record.
float clamp01(float v) {
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

// Inverse of the square-law time mapping ms = v * v * fullScaleMs.
float timeValue(float ms, float fullScaleMs) {
    // For example, 300 ms at a full scale of 1000 ms gives sqrt(0.3) ≈ 0.548, and 2.5 ms gives
    // 0.05. Times above the full scale store as 1.
    return clamp01(std::sqrt(ms / fullScaleMs));
}

// Choices sit in the middle of their interval so that no rounding can move them to a neighbour;
// the last choice of each list is reached only at exactly 1.
float waveValue(int wave) {
    // For example, kSawtooth (3) gives 0.35, the middle of [0.3, 0.4). kSquare40 (10) gives
    // exactly 1, the only value of its interval within 0..1.
    return wave >= kSquare40 ? 1.0f : (float(wave) + 0.5f) / 10.0f;
}
// kOff is stored as exactly 0, not as the middle of its interval. kOsc1Pitch (5) gives 5.5 / 7 ≈
// 0.786, and kOsc3Pitch gives 1.
float targetValue(int target) {
    if (target == kOff)
        return 0.0f;
    return target >= kOsc3Pitch ? 1.0f : (float(target) + 0.5f) / 7.0f;
}
// Spans -12..+12 semitones, with each value half a step above its whole number. For example, -12
// gives 0.5 / 24 ≈ 0.021 and 7 gives 19.5 / 24 = 0.8125. Anything below -12 clamps to 0.
float rangeValue(int semitones) {
    if (semitones == 0)
        return 0.5f; // exactly: 24 * 0.5 - 12 = 0
    return semitones >= 12 ? 1.0f : clamp01((float(semitones) + 12.5f) / 24.0f);
}
// ±50 cents spans the whole range: -6 cents gives 0.44 and +7 gives 0.57. Anything beyond ±50
// clamps.
float fineValue(float cents) {
    return clamp01(0.5f + cents / 100.0f);
}

// A program written in the units a sound designer thinks in; stores normalised values.
class Patch {
public:
    // Writes every slot of v before any chained setter runs. An Init program is this constructor
    // alone: oscillator 1 a sawtooth at 0.8, the others silent, and the cutoff 18000 / 18000 = 1.
    // title is kept as a pointer, so the name must still exist when store runs.
    explicit Patch(const char *name) : title(name) {
        v[kChorusDepth] = 0.0f;
        v[kChorusRange] = 0.45f;
        v[kChorusFreq] = 0.5f;
        v[kLfo1Target] = targetValue(kOff);
        v[kLfo1Amount] = 0.0f;
        v[kLfo1Freq] = 0.5f;
        v[kLfo2Target] = targetValue(kOff);
        v[kLfo2Amount] = 0.0f;
        v[kLfo2Freq] = 0.25f;
        // 2.5 ms gives 0.05, 300 ms gives about 0.548, and a 150 ms release over its 2000 ms scale
        // gives about 0.274.
        amp(2.5f, 300.0f, 0.8f, 150.0f);
        filter(18000.0f, 0.0f);
        filterEnv(0.0f, 2.5f, 300.0f, 0.5f, 200.0f);
        osc(1, kSawtooth, 0.8f);
        osc(2, kSawtooth, 0.0f);
        osc(3, kSawtooth, 0.0f);
        v[kOsc1FmAmount] = 0.0f;
        v[kShaperAmount] = 0.0f;
    }

    // n is 1, 2 or 3; volumes of the three add up to the mixer's full scale at 1.
    Patch &osc(int n, Wave wave, float volume, int semitones = 0, float cents = 0.0f) {
        static const int base[3] = {kOsc1Volume, kOsc2Volume, kOsc3Volume};
        int i = base[n - 1];
        v[i] = volume;
        v[i + 1] = waveValue(wave);
        v[i + 2] = rangeValue(semitones);
        v[i + 3] = fineValue(cents);
        return *this;
    }
    // Oscillator 2 modulates oscillator 1; 1 is a deviation of 0.05 cycles per sample.
    Patch &fm(float amount) {
        v[kOsc1FmAmount] = amount;
        return *this;
    }
    Patch &amp(float attackMs, float decayMs, float sustain, float releaseMs) {
        // Attack and decay share a 1000 ms scale; release has its own 2000 ms scale.
        v[kAttack] = timeValue(attackMs, 1000.0f);
        v[kDecay] = timeValue(decayMs, 1000.0f);
        v[kSustain] = sustain;
        v[kRelease] = timeValue(releaseMs, 2000.0f);
        return *this;
    }
    // resonance 0 is a Q of 1, 1 a Q of 20.
    Patch &filter(float cutoffHz, float resonance) {
        // Linear in Hz: 1400 Hz is stored as about 0.078, and anything above 18000 Hz as 1.
        v[kFilterFreq] = clamp01(cutoffHz / 18000.0f);
        v[kFilterRes] = resonance;
        return *this;
    }
    // amount 1 opens the filter by up to 10 kHz above its cutoff.
    Patch &filterEnv(float amount, float attackMs, float decayMs, float sustain, float releaseMs) {
        v[kFilterEnvAmt] = amount;
        // All four filter envelope times share one 1500 ms scale.
        v[kFilterAttack] = timeValue(attackMs, 1500.0f);
        v[kFilterDecay] = timeValue(decayMs, 1500.0f);
        v[kFilterSustain] = sustain;
        v[kFilterRelease] = timeValue(releaseMs, 1500.0f);
        return *this;
    }
    // Pitch targets deviate by 22.05 Hz per unit of amount, at any note.
    Patch &lfo(int n, Target target, float amount, float hz) {
        int i = n == 1 ? kLfo1Target : kLfo2Target;
        v[i] = targetValue(target);
        v[i + 1] = amount;
        // hz is stored as the normalised rate as it is, only clamped to 0..1.
        v[i + 2] = clamp01(hz);
        return *this;
    }
    // range 1 gives base delays of 51.67 and 46.23 ms; the sweep runs 20 times slower than hz.
    Patch &chorus(float depth, float range, float hz) {
        v[kChorusDepth] = depth;
        v[kChorusRange] = range;
        // Like lfo, hz is stored as the normalised rate, clamped.
        v[kChorusFreq] = clamp01(hz);
        return *this;
    }
    // Scales the three oscillator volumes, so that the patch's loudest notes stay below full
    // scale after filter resonance and chorus.
    Patch &level(float factor) {
        // Only stored here; store applies it to the three volumes, so the order of chained calls
        // does not matter.
        gain = factor;
        return *this;
    }
    // 1 is the steepest curve, near a hard clip.
    Patch &shaper(float amount) {
        v[kShaperAmount] = amount;
        return *this;
    }

    // The memset zeroes every byte first. strncpy stops one byte short, so the name keeps its
    // terminator. The volumes are written twice: first clamped, then scaled by gain and clamped
    // again. For example, Brumvex Classic's oscillator 1 stores 0.45 * 0.55 = 0.2475.
    void store(ProgramRecord &record) const {
        std::memset(&record, 0, sizeof record);
        std::strncpy(record.name, title, sizeof record.name - 1);
        for (int i = 0; i < kNumParams; ++i)
            record.values[i] = clamp01(v[i]);
        for (int i : {kOsc1Volume, kOsc2Volume, kOsc3Volume})
            record.values[i] = clamp01(v[i] * gain);
    }

private:
    // Not owned: points at the caller's text.
    const char *title;
    // Values as set, possibly outside 0..1 until store clamps them.
    float v[kNumParams];
    // 1 leaves the volumes as set.
    float gain = 1.0f;
};

// Levels: at velocity 100 a single full oscillator peaks near 0.7 before chorus and resonance.
// Release steps scale with the sustain level: a release from level L lasts L / sustain times the
// release time, so programs with a sustain near 0 get release times of a few milliseconds.
void designedPrograms(ProgramRecord *programs, int &count) {
    // The order of this array is the program numbering: patches[i] is stored into programs[i].
    const Patch patches[] = {
        // Program 0 is what the plug-in plays when it starts.
        Patch("Brumvex Classic")
            .level(0.55f)
            .osc(1, kSawtooth, 0.45f, 0, -6.0f)
            .osc(2, kSawtooth, 0.35f, 0, 7.0f)
            .osc(3, kSquare, 0.2f, -12)
            .amp(5.0f, 600.0f, 0.75f, 300.0f)
            .filter(1400.0f, 0.35f)
            .filterEnv(0.35f, 5.0f, 450.0f, 0.35f, 300.0f)
            .chorus(0.3f, 0.4f, 0.5f),

        // Basses
        Patch("Sub Bass")
            .level(0.88f)
            .osc(1, kSine, 0.75f, -12)
            .osc(2, kTriangle, 0.15f, 0)
            .amp(3.0f, 200.0f, 0.9f, 90.0f)
            .filter(900.0f, 0.0f),
        Patch("Saw Bass")
            .level(0.59f)
            .osc(1, kSawtooth, 0.5f, -12, -4.0f)
            .osc(2, kSawtooth, 0.4f, -12, 5.0f)
            .amp(2.5f, 400.0f, 0.7f, 110.0f)
            .filter(450.0f, 0.45f)
            .filterEnv(0.4f, 2.5f, 250.0f, 0.1f, 15.0f),
        Patch("Acid Bass")
            .level(0.57f)
            .osc(1, kSawtooth, 0.25f, -12)
            .amp(2.5f, 300.0f, 0.6f, 60.0f)
            .filter(250.0f, 0.75f)
            .filterEnv(0.45f, 2.5f, 220.0f, 0.05f, 10.0f)
            .shaper(0.2f),
        Patch("Pluck Bass")
            .osc(1, kSquare20, 0.6f, -12)
            .osc(2, kSine, 0.3f, -12)
            .amp(2.5f, 450.0f, 0.0f, 3.0f)
            .filter(500.0f, 0.3f)
            .filterEnv(0.5f, 2.5f, 160.0f, 0.0f, 3.0f),
        Patch("Rubber Bass")
            .osc(1, kSine, 0.8f, -12)
            .osc(2, kSine, 0.0f, 0)
            .fm(0.12f)
            .amp(2.5f, 350.0f, 0.6f, 100.0f)
            .filter(1500.0f, 0.2f)
            .filterEnv(0.2f, 2.5f, 200.0f, 0.0f, 3.0f),
        Patch("Reese Bass")
            .level(0.64f)
            .osc(1, kSawtooth, 0.45f, -12, -14.0f)
            .osc(2, kSawtooth, 0.45f, -12, 14.0f)
            .amp(5.0f, 500.0f, 0.85f, 160.0f)
            .filter(800.0f, 0.3f)
            .lfo(1, kOsc2Pitch, 0.04f, 0.3f)
            .chorus(0.15f, 0.2f, 0.3f),
        Patch("Drive Bass")
            .level(0.27f)
            .osc(1, kSquare, 0.25f, -12)
            .osc(2, kSawtooth, 0.2f, -12, 3.0f)
            .amp(2.5f, 350.0f, 0.6f, 90.0f)
            .filter(600.0f, 0.3f)
            .filterEnv(0.3f, 2.5f, 300.0f, 0.2f, 100.0f)
            .shaper(0.4f),

        // Leads
        Patch("Saw Lead")
            .level(0.73f)
            .osc(1, kSawtooth, 0.45f, 0)
            .osc(2, kSawtooth, 0.28f, 12, 5.0f)
            .amp(4.0f, 400.0f, 0.85f, 200.0f)
            .filter(3500.0f, 0.3f)
            .filterEnv(0.2f, 10.0f, 400.0f, 0.3f, 200.0f)
            .lfo(1, kOsc1Pitch, 0.06f, 0.9f)
            .chorus(0.2f, 0.3f, 0.6f),
        Patch("Square Lead")
            .level(0.54f)
            .osc(1, kSquare, 0.55f, 0)
            .osc(2, kSquare30, 0.3f, 0, 8.0f)
            .amp(4.0f, 300.0f, 0.85f, 180.0f)
            .filter(2800.0f, 0.25f)
            .chorus(0.3f, 0.35f, 0.5f),
        Patch("FM Lead")
            .level(0.82f)
            .osc(1, kSawtooth, 0.7f, 0)
            .osc(2, kSine, 0.0f, 12)
            .fm(0.2f)
            .amp(3.0f, 400.0f, 0.8f, 200.0f)
            .filter(4000.0f, 0.2f)
            .filterEnv(0.3f, 2.5f, 300.0f, 0.2f, 200.0f),
        Patch("Soft Sine Lead")
            .level(0.80f)
            .osc(1, kSine, 0.7f, 0)
            .osc(2, kTriangle, 0.15f, 12)
            .amp(35.0f, 500.0f, 0.85f, 300.0f)
            .filter(5000.0f, 0.0f)
            .lfo(1, kOsc1Pitch, 0.05f, 1.0f)
            .lfo(2, kOsc2Pitch, 0.05f, 0.8f)
            .chorus(0.25f, 0.4f, 0.4f),
        Patch("Screamer")
            .level(0.19f)
            .osc(1, kSawtooth, 0.25f, 0)
            .osc(2, kSquare, 0.2f, 0, 9.0f)
            .amp(2.5f, 300.0f, 0.6f, 180.0f)
            .filter(2600.0f, 0.4f)
            .filterEnv(0.25f, 2.5f, 300.0f, 0.3f, 150.0f)
            .shaper(0.5f)
            .chorus(0.15f, 0.3f, 0.7f),
        Patch("Hollow Lead")
            .osc(1, kSquare30, 0.5f, 0)
            .osc(2, kHalfSine, 0.3f, 12)
            .amp(8.0f, 400.0f, 0.8f, 220.0f)
            .filter(2200.0f, 0.35f)
            .chorus(0.25f, 0.5f, 0.3f),
        Patch("Fifth Lead")
            .level(0.70f)
            .osc(1, kSawtooth, 0.5f, 0)
            .osc(2, kSawtooth, 0.35f, 7, 3.0f)
            .amp(4.0f, 400.0f, 0.8f, 200.0f)
            .filter(3000.0f, 0.3f)
            .filterEnv(0.2f, 5.0f, 350.0f, 0.3f, 200.0f),

        // Pads
        Patch("Warm Pad")
            .level(0.52f)
            .osc(1, kSawtooth, 0.4f, 0, -8.0f)
            .osc(2, kSawtooth, 0.4f, 0, 8.0f)
            .osc(3, kTriangle, 0.2f, -12)
            .amp(600.0f, 1000.0f, 0.8f, 1500.0f)
            .filter(1200.0f, 0.15f)
            .filterEnv(0.2f, 900.0f, 1200.0f, 0.5f, 1200.0f)
            .chorus(0.55f, 0.5f, 0.4f),
        Patch("String Pad")
            .level(0.49f)
            .osc(1, kSawtooth, 0.4f, 0, -5.0f)
            .osc(2, kSawtooth, 0.35f, 12, 6.0f)
            .osc(3, kSquare40, 0.25f, 0, 2.0f)
            .amp(350.0f, 800.0f, 0.85f, 900.0f)
            .filter(2800.0f, 0.1f)
            .lfo(1, kOsc1Pitch, 0.03f, 0.8f)
            .chorus(0.7f, 0.55f, 0.45f),
        Patch("Glass Pad")
            .level(0.59f)
            .osc(1, kSine, 0.5f, 0)
            .osc(2, kTriangle, 0.25f, 12, 4.0f)
            .osc(3, kAbsSine, 0.25f, 12, -4.0f)
            .fm(0.03f)
            .amp(400.0f, 1000.0f, 0.7f, 1600.0f)
            .filter(6000.0f, 0.1f)
            .chorus(0.6f, 0.6f, 0.35f),
        Patch("Dark Pad")
            .level(0.74f)
            .osc(1, kTriangle, 0.4f, 0)
            .osc(2, kSquare, 0.25f, -12, 6.0f)
            .amp(700.0f, 1000.0f, 0.85f, 1800.0f)
            .filter(700.0f, 0.25f)
            .lfo(1, kOsc2Vol, 0.5f, 0.3f)
            .chorus(0.5f, 0.6f, 0.25f),
        Patch("Sweep Pad")
            .level(0.46f)
            .osc(1, kSawtooth, 0.45f, 0, -7.0f)
            .osc(2, kSquare, 0.35f, 0, 7.0f)
            .amp(500.0f, 1000.0f, 0.8f, 1500.0f)
            .filter(400.0f, 0.6f)
            .filterEnv(0.45f, 1500.0f, 1500.0f, 0.3f, 1500.0f)
            .chorus(0.5f, 0.45f, 0.5f),
        Patch("Choir Pad")
            .level(0.52f)
            .osc(1, kHalfSine, 0.4f, 0)
            .osc(2, kAbsSine, 0.3f, 12, 5.0f)
            .osc(3, kSquare20, 0.2f, 0, -5.0f)
            .amp(450.0f, 1000.0f, 0.8f, 1400.0f)
            .filter(1800.0f, 0.3f)
            .lfo(1, kOsc1Pitch, 0.03f, 1.0f)
            .chorus(0.75f, 0.7f, 0.3f),

        // Plucks
        Patch("Saw Pluck")
            .level(0.57f)
            .osc(1, kSawtooth, 0.6f, 0)
            .osc(2, kSawtooth, 0.25f, 12, 4.0f)
            .amp(2.5f, 650.0f, 0.0f, 4.0f)
            .filter(400.0f, 0.35f)
            .filterEnv(0.6f, 2.5f, 220.0f, 0.0f, 3.0f)
            .chorus(0.3f, 0.35f, 0.5f),
        Patch("Harp Pluck")
            .level(0.87f)
            .osc(1, kTriangle, 0.6f, 0)
            .osc(2, kSine, 0.3f, 12)
            .amp(2.5f, 900.0f, 0.0f, 8.0f)
            .filter(5000.0f, 0.0f)
            .chorus(0.35f, 0.5f, 0.4f),
        Patch("Square Pluck")
            .level(0.76f)
            .osc(1, kSquare10, 0.6f, 0)
            .osc(2, kSquare, 0.2f, -12)
            .amp(2.5f, 500.0f, 0.0f, 3.0f)
            .filter(600.0f, 0.4f)
            .filterEnv(0.5f, 2.5f, 180.0f, 0.0f, 3.0f),
        Patch("FM Pluck")
            .osc(1, kSine, 0.75f, 0)
            .osc(2, kSawtooth, 0.0f, 12)
            .fm(0.08f)
            .amp(2.5f, 600.0f, 0.0f, 4.0f)
            .filter(2500.0f, 0.2f)
            .filterEnv(0.4f, 2.5f, 250.0f, 0.0f, 3.0f),
        Patch("Muted Pluck")
            .level(0.79f)
            .osc(1, kSawtooth, 0.5f, 0)
            .osc(2, kSquare20, 0.35f, 0, 5.0f)
            .amp(2.5f, 250.0f, 0.0f, 2.5f)
            .filter(350.0f, 0.2f)
            .filterEnv(0.25f, 2.5f, 120.0f, 0.0f, 2.5f),

        // Keys
        Patch("E-Piano")
            .level(0.75f)
            .osc(1, kSine, 0.7f, 0)
            .osc(2, kSine, 0.0f, 12)
            .osc(3, kSine, 0.15f, 12, 3.0f)
            .fm(0.06f)
            .amp(2.5f, 1000.0f, 0.3f, 200.0f)
            .filter(4500.0f, 0.0f)
            .chorus(0.35f, 0.4f, 0.6f),
        Patch("Drawbar Organ")
            .level(0.76f)
            .osc(1, kSine, 0.4f, 0)
            .osc(2, kSine, 0.3f, 12)
            .osc(3, kSine, 0.3f, -12)
            .amp(2.5f, 100.0f, 1.0f, 40.0f)
            .filter(8000.0f, 0.0f)
            .chorus(0.45f, 0.25f, 1.0f),
        Patch("Clav")
            .level(0.73f)
            .osc(1, kSquare10, 0.5f, 0)
            .osc(2, kSawtooth, 0.35f, 0, 4.0f)
            .amp(2.5f, 380.0f, 0.1f, 20.0f)
            .filter(700.0f, 0.5f)
            .filterEnv(0.5f, 2.5f, 150.0f, 0.1f, 20.0f),
        Patch("Bell Keys")
            .level(0.84f)
            .osc(1, kSine, 0.65f, 0)
            .osc(2, kSine, 0.0f, 7, 20.0f)
            .osc(3, kTriangle, 0.2f, 12)
            .fm(0.15f)
            .amp(2.5f, 1000.0f, 0.01f, 12.0f)
            .filter(7000.0f, 0.0f)
            .chorus(0.3f, 0.5f, 0.3f),
        Patch("Toy Piano")
            .osc(1, kTriangle, 0.5f, 12)
            .osc(2, kHalfTriangle, 0.35f, 0)
            .amp(2.5f, 450.0f, 0.0f, 3.0f)
            .filter(6000.0f, 0.1f),

        // Effects
        Patch("Slow Wobble")
            .level(0.52f)
            .osc(1, kSawtooth, 0.3f, -12)
            .osc(2, kSquare, 0.25f, -12, 6.0f)
            .amp(10.0f, 500.0f, 0.9f, 300.0f)
            .filter(900.0f, 0.5f)
            .lfo(1, kOsc1Vol, 0.9f, 1.0f)
            .lfo(2, kOsc2Vol, 0.9f, 0.75f),
        Patch("Siren")
            .osc(1, kSine, 0.6f, 12)
            .osc(2, kTriangle, 0.2f, 12)
            .amp(60.0f, 500.0f, 0.9f, 600.0f)
            .filter(6000.0f, 0.0f)
            .lfo(1, kOsc1Pitch, 1.0f, 0.6f)
            .lfo(2, kOsc2Pitch, 1.0f, 0.6f),
        Patch("Space Drone")
            .level(0.47f)
            .osc(1, kSawtooth, 0.25f, -12, -10.0f)
            .osc(2, kSawtooth, 0.25f, 0, 10.0f)
            .osc(3, kSquare20, 0.2f, 7)
            .amp(900.0f, 1000.0f, 0.9f, 2000.0f)
            .filter(1000.0f, 0.5f)
            .filterEnv(0.3f, 1500.0f, 1500.0f, 0.4f, 1500.0f)
            .lfo(1, kOsc3Pitch, 0.1f, 0.15f)
            .chorus(1.0f, 0.8f, 0.2f),
        Patch("Metal Hit")
            .level(0.79f)
            .osc(1, kSine, 0.7f, 0)
            .osc(2, kSquare, 0.0f, 7, 33.0f)
            .fm(0.6f)
            .amp(2.5f, 700.0f, 0.0f, 6.0f)
            .filter(5000.0f, 0.3f)
            .chorus(0.4f, 0.3f, 0.8f),
        Patch("Growl FX")
            .level(0.47f)
            .osc(1, kSawtooth, 0.3f, -12)
            .osc(2, kSine, 0.0f, -5)
            .fm(0.3f)
            .amp(5.0f, 500.0f, 0.6f, 250.0f)
            .filter(1200.0f, 0.5f)
            .lfo(1, kOsc1Fm, 0.9f, 0.8f)
            .shaper(0.25f),
    };
    // A compile-time guard: more patches than slots would write past programs.
    static_assert(sizeof patches / sizeof patches[0] <= kNumPrograms, "too many programs");
    // Handed back so fillFactoryBank starts its Init programs right after the last designed one.
    count = int(sizeof patches / sizeof patches[0]);
    for (int i = 0; i < count; ++i)
        patches[i].store(programs[i]);
}

} // namespace

// programs must have room for kNumPrograms records, and every slot is written. Designed programs
// fill slots from 0. With the 36 patches above, slot 36 is the first Init program.
void fillFactoryBank(ProgramRecord *programs) {
    int designed = 0;
    designedPrograms(programs, designed);
    for (int i = designed; i < kNumPrograms; ++i) {
        char name[24];
        // Numbers count from 1, so slot 36 is named "Init 37". The buffer lives until store has
        // run in the same pass, as Patch's title pointer needs.
        std::snprintf(name, sizeof name, "Init %d", i + 1);
        Patch(name).store(programs[i]);
    }
}
