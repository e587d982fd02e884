// The parameter table and its conversions into the engine's units.
#include "plugin/parameter_table.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/math.h"
#include "engine/synth_engine.h"

float clampUnit(float v) {
    if (!(v > 0.0f))
        return 0.0f; // also -0 and NaN
    return v < 1.0f ? v : 1.0f;
}

// The time grows with the square of v and never falls below 2.5 ms: with maxMs 1000, v 0.5 gives
// 0.25 * 1000 = 250 ms, while v 0.04 gives 1.6 ms and is raised to 2.5.
float convertTime(float v, float maxMs) {
    // The square is taken in double and stored as a float before the scale.
    const float square = static_cast<float>(std::pow(static_cast<double>(v), 2.0));
    float t = square * maxMs;
    if (t < 2.5f)
        t = 2.5f;
    return t;
}

// With v already clamped to 0..1 the floor lies in 0..7, the eight entries of kLfoTargetNames,
// which formatParameterDisplay indexes with this result directly.
int convertTarget(float v) {
    const float code = lerp(0.0f, 7.0f, v);
    return static_cast<int>(std::floor(code));
}

// Both ends are clamped, so the result stays a valid wave index whenever waveCount is at least 1.
// For example, with 11 waves and v 0.7, the product is 10 * 0.7 = 7, which gives wave 7.
int convertWave(float v, int waveCount) {
    // The product is stored as a float before the floor: 0.7 must give 7, not 6.
    const float index = lerp(0.0f, static_cast<float>(waveCount - 1), v);
    int wave = static_cast<int>(std::floor(index));
    if (wave < 0)
        wave = 0;
    if (wave > waveCount - 1)
        wave = waveCount - 1;
    return wave;
}

float convertSemitones(float v) {
    const float semis = lerp(-12.0f, 12.0f, v);
    return std::floor(semis);
}

// The result runs from -0.5 to 0.5. The Cents display shows the same position as -50..50.
float convertFine(float v) {
    return lerp(-1.0f, 1.0f, v) * 0.5f;
}

// The cutoff is linear in v up to 18000 Hz, with a floor of 50 Hz, so v 0.001 gives 18 Hz, which
// is raised to 50.
float convertCutoff(float v) {
    const float hz = v * 18000.0f;
    return hz >= 50.0f ? hz : 50.0f;
}

// Damping falls from 1.0 at v 0 to 0.05 at v 1. The Resonance display shows its reciprocal, from
// 1.00 to 20.00.
float convertDamping(float v) {
    return (1.0f - v) * 0.95f + 0.05f;
}

// The position in this array is the code that convertTarget returns, so the order must follow the
// engine's target codes.
const char *const kLfoTargetNames[8] = {"off",       "osc 1 fm",    "osc 1 vol",   "osc 2 vol",
                                        "osc 3 vol", "osc 1 pitch", "osc 2 pitch", "osc 3 pitch"};

namespace {

// Each apply below feeds one table row's clamped value into the engine. The chorus settings and
// the plain amounts pass v unchanged, while the others first go through the matching conversion.
// Oscillators and LFOs are addressed by index 0, 1 and 2.
void applyChorusDepth(SynthEngine &e, float v) {
    e.setChorusDepth(v);
}
void applyChorusRange(SynthEngine &e, float v) {
    e.setChorusRange(v);
}
void applyChorusFreq(SynthEngine &e, float v) {
    e.setChorusRate(v);
}
void applyLfo1Target(SynthEngine &e, float v) {
    e.setLfoTarget(0, convertTarget(v));
}
void applyLfo1Amount(SynthEngine &e, float v) {
    e.setLfoAmount(0, v);
}
void applyLfo1Freq(SynthEngine &e, float v) {
    e.setLfoRate(0, v);
}
void applyLfo2Target(SynthEngine &e, float v) {
    e.setLfoTarget(1, convertTarget(v));
}
void applyLfo2Amount(SynthEngine &e, float v) {
    e.setLfoAmount(1, v);
}
void applyLfo2Freq(SynthEngine &e, float v) {
    e.setLfoRate(1, v);
}
// The maximum times passed here repeat the scale of the same row in kParameterTable, which the
// display uses. If either one changes alone, the shown time no longer matches the sound.
void applyAttack(SynthEngine &e, float v) {
    e.setAttack(EnvelopeId::Amp, convertTime(v, 1000.0f));
}
void applyDecay(SynthEngine &e, float v) {
    e.setDecay(EnvelopeId::Amp, convertTime(v, 1000.0f));
}
void applySustain(SynthEngine &e, float v) {
    e.setSustain(EnvelopeId::Amp, v);
}
void applyRelease(SynthEngine &e, float v) {
    e.setRelease(EnvelopeId::Amp, convertTime(v, 2000.0f));
}
void applyFilterAttack(SynthEngine &e, float v) {
    e.setAttack(EnvelopeId::Filter, convertTime(v, 1500.0f));
}
void applyFilterDecay(SynthEngine &e, float v) {
    e.setDecay(EnvelopeId::Filter, convertTime(v, 1500.0f));
}
void applyFilterSustain(SynthEngine &e, float v) {
    e.setSustain(EnvelopeId::Filter, v);
}
void applyFilterRelease(SynthEngine &e, float v) {
    e.setRelease(EnvelopeId::Filter, convertTime(v, 1500.0f));
}
void applyFilterEnvAmt(SynthEngine &e, float v) {
    e.setFilterEnvAmount(v);
}
void applyFilterRes(SynthEngine &e, float v) {
    e.setFilterResonance(convertDamping(v));
}
void applyFilterFreq(SynthEngine &e, float v) {
    e.setBaseCutoff(convertCutoff(v));
}
void applyOsc1Volume(SynthEngine &e, float v) {
    e.setOscillatorVolume(0, v);
}
void applyOsc1Wave(SynthEngine &e, float v) {
    // The wave count is read from the engine on every call, so the selection follows the engine's
    // current number of waves.
    e.setWave(0, convertWave(v, e.getWaveCount()));
}
void applyOsc1Range(SynthEngine &e, float v) {
    e.setOscillatorRange(0, convertSemitones(v));
}
void applyOsc1Fine(SynthEngine &e, float v) {
    e.setOscillatorFine(0, convertFine(v));
}
void applyFmAmount(SynthEngine &e, float v) {
    e.setFmAmount(v);
}
void applyOsc2Volume(SynthEngine &e, float v) {
    e.setOscillatorVolume(1, v);
}
void applyOsc2Wave(SynthEngine &e, float v) {
    e.setWave(1, convertWave(v, e.getWaveCount()));
}
void applyOsc2Range(SynthEngine &e, float v) {
    e.setOscillatorRange(1, convertSemitones(v));
}
void applyOsc2Fine(SynthEngine &e, float v) {
    e.setOscillatorFine(1, convertFine(v));
}
void applyOsc3Volume(SynthEngine &e, float v) {
    e.setOscillatorVolume(2, v);
}
void applyOsc3Wave(SynthEngine &e, float v) {
    e.setWave(2, convertWave(v, e.getWaveCount()));
}
void applyOsc3Range(SynthEngine &e, float v) {
    e.setOscillatorRange(2, convertSemitones(v));
}
void applyOsc3Fine(SynthEngine &e, float v) {
    e.setOscillatorFine(2, convertFine(v));
}
void applyShaperAmount(SynthEngine &e, float v) {
    e.setShaperAmount(v);
}

} // namespace

// A row's position is its parameter index. Shaper Amount is the only row with anyThread set. For
// Chorus Range the scale 51.67 only affects the display: applyChorusRange gets v itself, and v 1
// shows "51.7".
const ParameterInfo kParameterTable[kNumParams] = {
    {"Chorus Depth", true, ParamDisplay::Amount, 1.0f, "", applyChorusDepth, false},
    {"Chorus Range", false, ParamDisplay::DelayMs, 51.67f, "ms", applyChorusRange, false},
    {"Chorus Freq", true, ParamDisplay::RateHz, 1.0f, "Hz", applyChorusFreq, false},
    {"LFO1 Target", false, ParamDisplay::Target, 1.0f, "", applyLfo1Target, false},
    {"LFO1 Amount", true, ParamDisplay::Amount, 1.0f, "", applyLfo1Amount, false},
    {"LFO1 Freq", true, ParamDisplay::RateHz, 1.0f, "Hz", applyLfo1Freq, false},
    {"LFO2 Target", false, ParamDisplay::Target, 1.0f, "", applyLfo2Target, false},
    {"LFO2 Amount", true, ParamDisplay::Amount, 1.0f, "", applyLfo2Amount, false},
    {"LFO2 Freq", true, ParamDisplay::RateHz, 1.0f, "Hz", applyLfo2Freq, false},
    {"Attack", false, ParamDisplay::TimeMs, 1000.0f, "ms", applyAttack, false},
    {"Decay", false, ParamDisplay::TimeMs, 1000.0f, "ms", applyDecay, false},
    {"Sustain", false, ParamDisplay::Amount, 1.0f, "", applySustain, false},
    {"Release", false, ParamDisplay::TimeMs, 2000.0f, "ms", applyRelease, false},
    {"Filter Attack", false, ParamDisplay::TimeMs, 1500.0f, "ms", applyFilterAttack, false},
    {"Filter Decay", false, ParamDisplay::TimeMs, 1500.0f, "ms", applyFilterDecay, false},
    {"Filter Sustain", false, ParamDisplay::Amount, 1.0f, "", applyFilterSustain, false},
    {"Filter Release", false, ParamDisplay::TimeMs, 1500.0f, "ms", applyFilterRelease, false},
    {"Filter Env Amt", true, ParamDisplay::Amount, 1.0f, "", applyFilterEnvAmt, false},
    {"Filter Res", true, ParamDisplay::Resonance, 1.0f, "Q", applyFilterRes, false},
    {"Filter Freq", true, ParamDisplay::CutoffHz, 1.0f, "Hz", applyFilterFreq, false},
    {"OSC1 Volume", true, ParamDisplay::Amount, 1.0f, "", applyOsc1Volume, false},
    {"OSC1 Wave", false, ParamDisplay::Wave, 1.0f, "", applyOsc1Wave, false},
    {"OSC1 Range", false, ParamDisplay::Semitones, 1.0f, "semi", applyOsc1Range, false},
    {"OSC1 Fine Tune", false, ParamDisplay::Cents, 1.0f, "cents", applyOsc1Fine, false},
    {"OSC1 FM Amount", true, ParamDisplay::Amount, 1.0f, "", applyFmAmount, false},
    {"OSC2 Volume", true, ParamDisplay::Amount, 1.0f, "", applyOsc2Volume, false},
    {"OSC2 Wave", false, ParamDisplay::Wave, 1.0f, "", applyOsc2Wave, false},
    {"OSC2 Range", false, ParamDisplay::Semitones, 1.0f, "semi", applyOsc2Range, false},
    {"OSC2 Fine Tune", false, ParamDisplay::Cents, 1.0f, "cents", applyOsc2Fine, false},
    {"OSC3 Volume", true, ParamDisplay::Amount, 1.0f, "", applyOsc3Volume, false},
    {"OSC3 Wave", false, ParamDisplay::Wave, 1.0f, "", applyOsc3Wave, false},
    {"OSC3 Range", false, ParamDisplay::Semitones, 1.0f, "semi", applyOsc3Range, false},
    {"OSC3 Fine Tune", false, ParamDisplay::Cents, 1.0f, "cents", applyOsc3Fine, false},
    {"Shaper Amount", false, ParamDisplay::Amount, 1.0f, "", applyShaperAmount, true},
};

// Copies at most dstBytes - 1 characters and always writes a terminator, so with kParamTextBytes
// (15) a longer name is cut to 14 characters.
void copyText(char *dst, const char *src, size_t dstBytes) {
    size_t n = 0;
    while (n + 1 < dstBytes && src[n] != 0) {
        dst[n] = src[n];
        ++n;
    }
    dst[n] = 0;
}

namespace {

// Whole numbers with an explicit sign, but plain "0".
void formatSigned(char *text, int n) {
    // "%+d" would print "+0", so zero is handled on its own. Other values come out as, for
    // example, "+3" or "-3".
    if (n == 0)
        std::snprintf(text, kParamTextBytes, "0");
    else
        std::snprintf(text, kParamTextBytes, "%+d", n);
}

} // namespace

// Builds the same converted values that the apply functions send to the engine, then formats them
// for the host.
void formatParameterDisplay(int index, float v, const char *const *waveNames, int waveCount,
                            char *text) {
    // An unknown index gives an empty text rather than reading outside the table.
    if (index < 0 || index >= kNumParams) {
        text[0] = 0;
        return;
    }
    const ParameterInfo &info = kParameterTable[index];
    // Clamping first gives the conversions the same 0..1 range the engine receives, which also
    // keeps the Target and Wave indexes in bounds.
    v = clampUnit(v);
    switch (info.display) {
    case ParamDisplay::Amount:
        std::snprintf(text, kParamTextBytes, "%.2f", static_cast<double>(v));
        break;
    case ParamDisplay::TimeMs:
        // The row's scale serves as maxMs, so Release at v 0.5 shows 0.25 * 2000 = "500.0".
        std::snprintf(text, kParamTextBytes, "%.1f",
                      static_cast<double>(convertTime(v, info.scale)));
        break;
    case ParamDisplay::RateHz:
        std::snprintf(text, kParamTextBytes, "%.2f", static_cast<double>(v * info.scale));
        break;
    case ParamDisplay::DelayMs:
        std::snprintf(text, kParamTextBytes, "%.1f", static_cast<double>(v * info.scale));
        break;
    case ParamDisplay::Target:
        copyText(text, kLfoTargetNames[convertTarget(v)], kParamTextBytes);
        break;
    case ParamDisplay::Wave:
        // An empty text results when the engine reports no waves, gives no name array, or has no
        // name at the chosen index.
        if (waveCount > 0 && waveNames != nullptr && waveNames[convertWave(v, waveCount)])
            copyText(text, waveNames[convertWave(v, waveCount)], kParamTextBytes);
        else
            text[0] = 0;
        break;
    case ParamDisplay::Semitones:
        formatSigned(text, static_cast<int>(convertSemitones(v)));
        break;
    case ParamDisplay::Cents:
        // Rounded to the nearest whole cent, so v 0.75 gives 25, shown as "+25".
        formatSigned(text, static_cast<int>(std::lround(lerp(-50.0f, 50.0f, v))));
        break;
    case ParamDisplay::CutoffHz:
        // Whole hertz only, so v 0.5 shows "9000".
        std::snprintf(text, kParamTextBytes, "%.0f", static_cast<double>(convertCutoff(v)));
        break;
    case ParamDisplay::Resonance:
        // Q is the reciprocal of the damping, so v 0 shows "1.00" and v 1 shows 1 / 0.05 =
        // "20.00".
        std::snprintf(text, kParamTextBytes, "%.2f", static_cast<double>(1.0f / convertDamping(v)));
        break;
    }
}
