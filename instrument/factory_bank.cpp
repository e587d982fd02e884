// The factory programs: designed sounds in the first slots, named init programs after them.
#include "instrument/factory_bank.h"

#include <cstdio>
#include <cstring>

#include "engine/lfo_target.h"
#include "instrument/parameter_table.h"
#include "wavebank/builtin_waves.h"

namespace brumvex {

namespace {

float clamp01(float v) {
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

// A program written in the units a sound designer thinks in; stores normalised values, each
// natural value converted by its parameter's own row.
class Patch {
public:
    // The init patch: every parameter at its row's default.
    explicit Patch(const char *name) : title(name) {
        // Each row writes its own parameter's slot, so a chained setter below only changes what a
        // patch names, and every other parameter keeps the init sound.
        for (const ParameterInfo &row : kParameterTable)
            at(row.param) = row.normalisedDefault();
    }

    // n is 1, 2 or 3; volumes of the three add up to the mixer's full scale at 1.
    Patch &osc(int n, BuiltinWave wave, float volume, int semitones = 0, float cents = 0.0f) {
        // n counts from 1, so oscillator 1 uses row 0 of kOscillatorParams.
        const OscillatorParams &p = kOscillatorParams[n - 1];
        // The volume is already a normalised level and is kept as given. The level factor is
        // applied only in store, so level() may come before or after osc() in a chain.
        at(p.volume) = volume;
        // The wave enumerator is passed as a number in the wave row's own unit, and that row turns
        // it into the normalised value.
        put(p.wave, static_cast<float>(wave));
        put(p.range, static_cast<float>(semitones));
        // Cents go through the fine row's conversion in the same way that semitones go through the
        // range row.
        put(p.fine, cents);
        return *this;
    }
    // Oscillator 2 modulates oscillator 1; 1 is a deviation of 0.05 cycles per sample.
    Patch &fm(float amount) {
        // The amount is stored as a normalised value, with no conversion.
        at(Param::Osc1FmAmount) = amount;
        return *this;
    }
    Patch &amp(float attackMs, float decayMs, float sustain, float releaseMs) {
        // The times are in milliseconds and go through their rows' conversions. The sustain is
        // already a level, so it is written straight into its slot.
        put(Param::Attack, attackMs);
        put(Param::Decay, decayMs);
        at(Param::Sustain) = sustain;
        put(Param::Release, releaseMs);
        return *this;
    }
    // resonance 0 is a Q of 1, 1 a Q of 20.
    Patch &filter(float cutoffHz, float resonance) {
        // Only the cutoff needs converting from Hz; the resonance is passed in as the normalised
        // value.
        put(Param::FilterFreq, cutoffHz);
        at(Param::FilterRes) = resonance;
        return *this;
    }
    // amount 1 opens the filter by up to 10 kHz above its cutoff.
    Patch &filterEnv(float amount, float attackMs, float decayMs, float sustain, float releaseMs) {
        // The envelope amount and sustain are levels and are stored as given. The three times
        // follow the same millisecond conversion as amp().
        at(Param::FilterEnvAmt) = amount;
        put(Param::FilterAttack, attackMs);
        put(Param::FilterDecay, decayMs);
        at(Param::FilterSustain) = sustain;
        put(Param::FilterRelease, releaseMs);
        return *this;
    }
    // n is 1 or 2; pitch targets deviate by 22.05 Hz per unit of amount, at any note.
    Patch &lfo(int n, LfoTarget target, float amount, float hz) {
        // n counts from 1, so LFO 1 uses row 0 of kLfoParams.
        const LfoParams &p = kLfoParams[n - 1];
        // The target enumerator is converted by the target row like any other natural value.
        put(p.target, static_cast<float>(target));
        at(p.amount) = amount;
        put(p.freq, hz);
        return *this;
    }
    // range 1 gives base delays of 51.67 and 46.23 ms; the sweep runs 20 times slower than hz.
    Patch &chorus(float depth, float range, float hz) {
        // Depth and range are stored as normalised values; only the sweep rate is converted from
        // Hz.
        at(Param::ChorusDepth) = depth;
        at(Param::ChorusRange) = range;
        put(Param::ChorusFreq, hz);
        return *this;
    }
    // Scales the three oscillator volumes, so that the patch's loudest notes stay below full
    // scale after filter resonance and chorus.
    Patch &level(float factor) {
        // The factor is only recorded here, so the last level() in a chain wins. For example, with
        // level 0.55 an oscillator volume of 0.45 is stored as 0.2475.
        gain = factor;
        return *this;
    }
    // 1 is the steepest curve, near a hard clip.
    Patch &shaper(float amount) {
        // The amount is stored as a normalised value and passes unchanged to the record, apart
        // from clamping.
        at(Param::ShaperAmount) = amount;
        return *this;
    }

    void store(ProgramRecord &record) const {
        // Zeroing the whole record first is what leaves every name byte after the terminator at
        // zero.
        std::memset(&record, 0, sizeof record);
        // strncpy copies at most one byte less than the field, and that last byte is still zero
        // from memset, so the name is always terminated. A longer title is cut to fit.
        std::strncpy(record.name, title, sizeof record.name - 1);
        // Every value is clamped, so a natural value that converts outside 0..1 is stored at the
        // nearer end of the range.
        for (int i = 0; i < kNumParams; ++i)
            record.values[i] = clamp01(v[i]);
        // The three volume slots are then written again from v times gain. For example, a volume
        // of 0.8 with a level of 1.3 gives 1.04, which is clamped to 1.0. v itself is never
        // scaled, so storing the same Patch twice gives the same record.
        for (const OscillatorParams &p : kOscillatorParams)
            record.values[paramIndex(p.volume)] = clamp01(v[paramIndex(p.volume)] * gain);
    }

private:
    // Maps a parameter to its slot in v through paramIndex; every setter and store go through this
    // same index.
    float &at(Param p) { return v[paramIndex(p)]; }
    // The parameter's normalised value for a value in its own unit.
    void put(Param p, float natural) { at(p) = parameterInfo(p).normalisedValue(natural); }

    // Only the pointer is kept, so the text must outlive the call to store. The literals in
    // designedPrograms are static, and the buffer in fillFactoryBank lives until its temporary
    // Patch is gone.
    const char *title;
    // Normalised values, one per parameter, in paramIndex order. They stay unscaled and unclamped
    // until store.
    float v[kNumParams];
    // A factor of 1 leaves the volumes as written for patches that never call level(), such as
    // Pluck Bass.
    float gain = 1.0f;
};

// Levels: at velocity 100 a single full oscillator peaks near 0.7 before chorus and resonance.
// Release steps scale with the sustain level: a release from level L lasts L / sustain times the
// release time, so programs with a sustain near 0 get release times of a few milliseconds.
void designedPrograms(ProgramRecord *programs, int &count) {
    // The position in this array is the program number. The array is const, which works because
    // store is a const member.
    const Patch patches[] = {
        // Program 0 is what the plug-in plays when it starts.
        Patch("Brumvex Classic")
            .level(0.55f)
            .osc(1, kWaveSawtooth, 0.45f, 0, -6.0f)
            .osc(2, kWaveSawtooth, 0.35f, 0, 7.0f)
            .osc(3, kWaveSquare, 0.2f, -12)
            .amp(5.0f, 600.0f, 0.75f, 300.0f)
            .filter(1400.0f, 0.35f)
            .filterEnv(0.35f, 5.0f, 450.0f, 0.35f, 300.0f)
            .chorus(0.3f, 0.4f, 0.5f),

        // Basses
        Patch("Sub Bass")
            .level(0.88f)
            .osc(1, kWaveSine, 0.75f, -12)
            .osc(2, kWaveTriangle, 0.15f, 0)
            .amp(3.0f, 200.0f, 0.9f, 90.0f)
            .filter(900.0f, 0.0f),
        Patch("Saw Bass")
            .level(0.59f)
            .osc(1, kWaveSawtooth, 0.5f, -12, -4.0f)
            .osc(2, kWaveSawtooth, 0.4f, -12, 5.0f)
            .amp(2.5f, 400.0f, 0.7f, 110.0f)
            .filter(450.0f, 0.45f)
            .filterEnv(0.4f, 2.5f, 250.0f, 0.1f, 15.0f),
        Patch("Acid Bass")
            .level(0.57f)
            .osc(1, kWaveSawtooth, 0.25f, -12)
            .amp(2.5f, 300.0f, 0.6f, 60.0f)
            .filter(250.0f, 0.75f)
            .filterEnv(0.45f, 2.5f, 220.0f, 0.05f, 10.0f)
            .shaper(0.2f),
        Patch("Pluck Bass")
            .osc(1, kWaveSquare20, 0.6f, -12)
            .osc(2, kWaveSine, 0.3f, -12)
            .amp(2.5f, 450.0f, 0.0f, 3.0f)
            .filter(500.0f, 0.3f)
            .filterEnv(0.5f, 2.5f, 160.0f, 0.0f, 3.0f),
        Patch("Rubber Bass")
            .osc(1, kWaveSine, 0.8f, -12)
            .osc(2, kWaveSine, 0.0f, 0)
            .fm(0.12f)
            .amp(2.5f, 350.0f, 0.6f, 100.0f)
            .filter(1500.0f, 0.2f)
            .filterEnv(0.2f, 2.5f, 200.0f, 0.0f, 3.0f),
        Patch("Reese Bass")
            .level(0.64f)
            .osc(1, kWaveSawtooth, 0.45f, -12, -14.0f)
            .osc(2, kWaveSawtooth, 0.45f, -12, 14.0f)
            .amp(5.0f, 500.0f, 0.85f, 160.0f)
            .filter(800.0f, 0.3f)
            .lfo(1, kTargetOsc2Pitch, 0.04f, 0.3f)
            .chorus(0.15f, 0.2f, 0.3f),
        Patch("Drive Bass")
            .level(0.27f)
            .osc(1, kWaveSquare, 0.25f, -12)
            .osc(2, kWaveSawtooth, 0.2f, -12, 3.0f)
            .amp(2.5f, 350.0f, 0.6f, 90.0f)
            .filter(600.0f, 0.3f)
            .filterEnv(0.3f, 2.5f, 300.0f, 0.2f, 100.0f)
            .shaper(0.4f),

        // Leads
        Patch("Saw Lead")
            .level(0.73f)
            .osc(1, kWaveSawtooth, 0.45f, 0)
            .osc(2, kWaveSawtooth, 0.28f, 12, 5.0f)
            .amp(4.0f, 400.0f, 0.85f, 200.0f)
            .filter(3500.0f, 0.3f)
            .filterEnv(0.2f, 10.0f, 400.0f, 0.3f, 200.0f)
            .lfo(1, kTargetOsc1Pitch, 0.06f, 0.9f)
            .chorus(0.2f, 0.3f, 0.6f),
        Patch("Square Lead")
            .level(0.54f)
            .osc(1, kWaveSquare, 0.55f, 0)
            .osc(2, kWaveSquare30, 0.3f, 0, 8.0f)
            .amp(4.0f, 300.0f, 0.85f, 180.0f)
            .filter(2800.0f, 0.25f)
            .chorus(0.3f, 0.35f, 0.5f),
        Patch("FM Lead")
            .level(0.82f)
            .osc(1, kWaveSawtooth, 0.7f, 0)
            .osc(2, kWaveSine, 0.0f, 12)
            .fm(0.2f)
            .amp(3.0f, 400.0f, 0.8f, 200.0f)
            .filter(4000.0f, 0.2f)
            .filterEnv(0.3f, 2.5f, 300.0f, 0.2f, 200.0f),
        Patch("Soft Sine Lead")
            .level(0.80f)
            .osc(1, kWaveSine, 0.7f, 0)
            .osc(2, kWaveTriangle, 0.15f, 12)
            .amp(35.0f, 500.0f, 0.85f, 300.0f)
            .filter(5000.0f, 0.0f)
            .lfo(1, kTargetOsc1Pitch, 0.05f, 1.0f)
            .lfo(2, kTargetOsc2Pitch, 0.05f, 0.8f)
            .chorus(0.25f, 0.4f, 0.4f),
        Patch("Screamer")
            .level(0.19f)
            .osc(1, kWaveSawtooth, 0.25f, 0)
            .osc(2, kWaveSquare, 0.2f, 0, 9.0f)
            .amp(2.5f, 300.0f, 0.6f, 180.0f)
            .filter(2600.0f, 0.4f)
            .filterEnv(0.25f, 2.5f, 300.0f, 0.3f, 150.0f)
            .shaper(0.5f)
            .chorus(0.15f, 0.3f, 0.7f),
        Patch("Hollow Lead")
            .osc(1, kWaveSquare30, 0.5f, 0)
            .osc(2, kWaveHalfSine, 0.3f, 12)
            .amp(8.0f, 400.0f, 0.8f, 220.0f)
            .filter(2200.0f, 0.35f)
            .chorus(0.25f, 0.5f, 0.3f),
        Patch("Fifth Lead")
            .level(0.70f)
            .osc(1, kWaveSawtooth, 0.5f, 0)
            .osc(2, kWaveSawtooth, 0.35f, 7, 3.0f)
            .amp(4.0f, 400.0f, 0.8f, 200.0f)
            .filter(3000.0f, 0.3f)
            .filterEnv(0.2f, 5.0f, 350.0f, 0.3f, 200.0f),

        // Pads
        Patch("Warm Pad")
            .level(0.52f)
            .osc(1, kWaveSawtooth, 0.4f, 0, -8.0f)
            .osc(2, kWaveSawtooth, 0.4f, 0, 8.0f)
            .osc(3, kWaveTriangle, 0.2f, -12)
            .amp(600.0f, 1000.0f, 0.8f, 1500.0f)
            .filter(1200.0f, 0.15f)
            .filterEnv(0.2f, 900.0f, 1200.0f, 0.5f, 1200.0f)
            .chorus(0.55f, 0.5f, 0.4f),
        Patch("String Pad")
            .level(0.49f)
            .osc(1, kWaveSawtooth, 0.4f, 0, -5.0f)
            .osc(2, kWaveSawtooth, 0.35f, 12, 6.0f)
            .osc(3, kWaveSquare40, 0.25f, 0, 2.0f)
            .amp(350.0f, 800.0f, 0.85f, 900.0f)
            .filter(2800.0f, 0.1f)
            .lfo(1, kTargetOsc1Pitch, 0.03f, 0.8f)
            .chorus(0.7f, 0.55f, 0.45f),
        Patch("Glass Pad")
            .level(0.59f)
            .osc(1, kWaveSine, 0.5f, 0)
            .osc(2, kWaveTriangle, 0.25f, 12, 4.0f)
            .osc(3, kWaveAbsSine, 0.25f, 12, -4.0f)
            .fm(0.03f)
            .amp(400.0f, 1000.0f, 0.7f, 1600.0f)
            .filter(6000.0f, 0.1f)
            .chorus(0.6f, 0.6f, 0.35f),
        Patch("Dark Pad")
            .level(0.74f)
            .osc(1, kWaveTriangle, 0.4f, 0)
            .osc(2, kWaveSquare, 0.25f, -12, 6.0f)
            .amp(700.0f, 1000.0f, 0.85f, 1800.0f)
            .filter(700.0f, 0.25f)
            .lfo(1, kTargetOsc2Vol, 0.5f, 0.3f)
            .chorus(0.5f, 0.6f, 0.25f),
        Patch("Sweep Pad")
            .level(0.46f)
            .osc(1, kWaveSawtooth, 0.45f, 0, -7.0f)
            .osc(2, kWaveSquare, 0.35f, 0, 7.0f)
            .amp(500.0f, 1000.0f, 0.8f, 1500.0f)
            .filter(400.0f, 0.6f)
            .filterEnv(0.45f, 1500.0f, 1500.0f, 0.3f, 1500.0f)
            .chorus(0.5f, 0.45f, 0.5f),
        Patch("Choir Pad")
            .level(0.52f)
            .osc(1, kWaveHalfSine, 0.4f, 0)
            .osc(2, kWaveAbsSine, 0.3f, 12, 5.0f)
            .osc(3, kWaveSquare20, 0.2f, 0, -5.0f)
            .amp(450.0f, 1000.0f, 0.8f, 1400.0f)
            .filter(1800.0f, 0.3f)
            .lfo(1, kTargetOsc1Pitch, 0.03f, 1.0f)
            .chorus(0.75f, 0.7f, 0.3f),

        // Plucks
        Patch("Saw Pluck")
            .level(0.57f)
            .osc(1, kWaveSawtooth, 0.6f, 0)
            .osc(2, kWaveSawtooth, 0.25f, 12, 4.0f)
            .amp(2.5f, 650.0f, 0.0f, 4.0f)
            .filter(400.0f, 0.35f)
            .filterEnv(0.6f, 2.5f, 220.0f, 0.0f, 3.0f)
            .chorus(0.3f, 0.35f, 0.5f),
        Patch("Harp Pluck")
            .level(0.87f)
            .osc(1, kWaveTriangle, 0.6f, 0)
            .osc(2, kWaveSine, 0.3f, 12)
            .amp(2.5f, 900.0f, 0.0f, 8.0f)
            .filter(5000.0f, 0.0f)
            .chorus(0.35f, 0.5f, 0.4f),
        Patch("Square Pluck")
            .level(0.76f)
            .osc(1, kWaveSquare10, 0.6f, 0)
            .osc(2, kWaveSquare, 0.2f, -12)
            .amp(2.5f, 500.0f, 0.0f, 3.0f)
            .filter(600.0f, 0.4f)
            .filterEnv(0.5f, 2.5f, 180.0f, 0.0f, 3.0f),
        Patch("FM Pluck")
            .osc(1, kWaveSine, 0.75f, 0)
            .osc(2, kWaveSawtooth, 0.0f, 12)
            .fm(0.08f)
            .amp(2.5f, 600.0f, 0.0f, 4.0f)
            .filter(2500.0f, 0.2f)
            .filterEnv(0.4f, 2.5f, 250.0f, 0.0f, 3.0f),
        Patch("Muted Pluck")
            .level(0.79f)
            .osc(1, kWaveSawtooth, 0.5f, 0)
            .osc(2, kWaveSquare20, 0.35f, 0, 5.0f)
            .amp(2.5f, 250.0f, 0.0f, 2.5f)
            .filter(350.0f, 0.2f)
            .filterEnv(0.25f, 2.5f, 120.0f, 0.0f, 2.5f),

        // Keys
        Patch("E-Piano")
            .level(0.75f)
            .osc(1, kWaveSine, 0.7f, 0)
            .osc(2, kWaveSine, 0.0f, 12)
            .osc(3, kWaveSine, 0.15f, 12, 3.0f)
            .fm(0.06f)
            .amp(2.5f, 1000.0f, 0.3f, 200.0f)
            .filter(4500.0f, 0.0f)
            .chorus(0.35f, 0.4f, 0.6f),
        Patch("Drawbar Organ")
            .level(0.76f)
            .osc(1, kWaveSine, 0.4f, 0)
            .osc(2, kWaveSine, 0.3f, 12)
            .osc(3, kWaveSine, 0.3f, -12)
            .amp(2.5f, 100.0f, 1.0f, 40.0f)
            .filter(8000.0f, 0.0f)
            .chorus(0.45f, 0.25f, 1.0f),
        Patch("Clav")
            .level(0.73f)
            .osc(1, kWaveSquare10, 0.5f, 0)
            .osc(2, kWaveSawtooth, 0.35f, 0, 4.0f)
            .amp(2.5f, 380.0f, 0.1f, 20.0f)
            .filter(700.0f, 0.5f)
            .filterEnv(0.5f, 2.5f, 150.0f, 0.1f, 20.0f),
        Patch("Bell Keys")
            .level(0.84f)
            .osc(1, kWaveSine, 0.65f, 0)
            .osc(2, kWaveSine, 0.0f, 7, 20.0f)
            .osc(3, kWaveTriangle, 0.2f, 12)
            .fm(0.15f)
            .amp(2.5f, 1000.0f, 0.01f, 12.0f)
            .filter(7000.0f, 0.0f)
            .chorus(0.3f, 0.5f, 0.3f),
        Patch("Toy Piano")
            .osc(1, kWaveTriangle, 0.5f, 12)
            .osc(2, kWaveHalfTriangle, 0.35f, 0)
            .amp(2.5f, 450.0f, 0.0f, 3.0f)
            .filter(6000.0f, 0.1f),

        // Effects
        Patch("Slow Wobble")
            .level(0.52f)
            .osc(1, kWaveSawtooth, 0.3f, -12)
            .osc(2, kWaveSquare, 0.25f, -12, 6.0f)
            .amp(10.0f, 500.0f, 0.9f, 300.0f)
            .filter(900.0f, 0.5f)
            .lfo(1, kTargetOsc1Vol, 0.9f, 1.0f)
            .lfo(2, kTargetOsc2Vol, 0.9f, 0.75f),
        Patch("Siren")
            .osc(1, kWaveSine, 0.6f, 12)
            .osc(2, kWaveTriangle, 0.2f, 12)
            .amp(60.0f, 500.0f, 0.9f, 600.0f)
            .filter(6000.0f, 0.0f)
            .lfo(1, kTargetOsc1Pitch, 1.0f, 0.6f)
            .lfo(2, kTargetOsc2Pitch, 1.0f, 0.6f),
        Patch("Space Drone")
            .level(0.47f)
            .osc(1, kWaveSawtooth, 0.25f, -12, -10.0f)
            .osc(2, kWaveSawtooth, 0.25f, 0, 10.0f)
            .osc(3, kWaveSquare20, 0.2f, 7)
            .amp(900.0f, 1000.0f, 0.9f, 2000.0f)
            .filter(1000.0f, 0.5f)
            .filterEnv(0.3f, 1500.0f, 1500.0f, 0.4f, 1500.0f)
            .lfo(1, kTargetOsc3Pitch, 0.1f, 0.15f)
            .chorus(1.0f, 0.8f, 0.2f),
        Patch("Metal Hit")
            .level(0.79f)
            .osc(1, kWaveSine, 0.7f, 0)
            .osc(2, kWaveSquare, 0.0f, 7, 33.0f)
            .fm(0.6f)
            .amp(2.5f, 700.0f, 0.0f, 6.0f)
            .filter(5000.0f, 0.3f)
            .chorus(0.4f, 0.3f, 0.8f),
        Patch("Growl FX")
            .level(0.47f)
            .osc(1, kWaveSawtooth, 0.3f, -12)
            .osc(2, kWaveSine, 0.0f, -5)
            .fm(0.3f)
            .amp(5.0f, 500.0f, 0.6f, 250.0f)
            .filter(1200.0f, 0.5f)
            .lfo(1, kTargetOsc1Fm, 0.9f, 0.8f)
            .shaper(0.25f),
    };
    // The check runs at compile time: a patch added beyond kNumPrograms stops the build instead of
    // writing past the caller's records.
    static_assert(sizeof patches / sizeof patches[0] <= kNumPrograms, "too many programs");
    // The count goes back to fillFactoryBank through the reference, and it is the first slot that
    // gets an init program. With the 36 patches listed above, that slot is 36.
    count = int(sizeof patches / sizeof patches[0]);
    // programs must have room for count records; the static_assert above ties that to
    // kNumPrograms.
    for (int i = 0; i < count; ++i)
        patches[i].store(programs[i]);
}

} // namespace

// Fills the designed programs first, then gives every remaining slot an init program made only of
// the rows' defaults.
void fillFactoryBank(ProgramRecord *programs) {
    // Starts at zero, so the loop below would cover the whole bank if no programs were designed.
    int designed = 0;
    designedPrograms(programs, designed);
    for (int i = designed; i < kNumPrograms; ++i) {
        // The buffer is large enough for "Init " and any int. store then cuts the name to the
        // record's own name field if that field is shorter.
        char name[24];
        // The number shown counts from 1, so slot 36 is named "Init 37".
        std::snprintf(name, sizeof name, "Init %d", i + 1);
        // The temporary Patch keeps a pointer to name. It is destroyed at the end of this
        // statement, before name is reused in the next pass, so store always reads the current
        // text.
        Patch(name).store(programs[i]);
    }
}

} // namespace brumvex
