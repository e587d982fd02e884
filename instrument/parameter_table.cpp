// The parameter table and each scale's conversions: into the engine, to the display, and back.
#include "instrument/parameter_table.h"

#include <cmath>
#include <cstdio>

#include "engine/math.h"
#include "engine/synth_engine.h"

namespace brumvex {

float clampUnit(float v) {
    // Written as not-greater-than so that NaN, which fails every comparison, falls into this
    // branch and becomes 0.
    if (!(v > 0.0f))
        return 0.0f; // also -0 and NaN
    return v < 1.0f ? v : 1.0f;
}

// Copies at most dstBytes - 1 characters and always writes the terminator. dstBytes must be at
// least 1. With dstBytes 4, "Sawtooth" becomes "Saw".
void copyText(char *dst, const char *src, size_t dstBytes) {
    size_t n = 0;
    while (n + 1 < dstBytes && src[n] != 0) {
        dst[n] = src[n];
        ++n;
    }
    dst[n] = 0;
}

namespace {

// Quadratic time curve over 0..maxMs. minMs is a floor, not an offset. For Attack (2.5..1000), v
// 0.5 gives 250 ms and v 0.04 gives 1.6 ms, which is raised to 2.5. normalisedValue inverts it
// with sqrt(x / maxMs).
float timeMs(float v, float minMs, float maxMs) {
    // The square is taken in double (where it is exact, so no power function is needed) and
    // stored as a float before the scale.
    const float square = static_cast<float>(static_cast<double>(v) * static_cast<double>(v));
    // The scale starts from 0, not from minMs, so the square root in normalisedValue gives the
    // exact inverse above the floor.
    const float t = square * maxMs;
    return t < minMs ? minMs : t;
}

// Choice floor(v x (count - 1)) of count, within 0..count-1.
int choice(float v, int count) {
    // The product is stored as a float before the floor: 0.7 must give wave 7, not 6.
    const float index = lerp(0.0f, static_cast<float>(count - 1), v);
    const int c = static_cast<int>(std::floor(index));
    // Clamped both ways so that a rounding error at v 1 cannot produce an index of count.
    return c < 0 ? 0 : (c > count - 1 ? count - 1 : c);
}

// The middle of choice c's interval; the last choice only at 1.
float choiceValue(float c, int count) {
    // Inverse of choice: for count 11, choice 7 gives 7.5 / 10 = 0.75, and choice floors 7.5 back
    // to 7. The middle of the interval leaves room for rounding on either side.
    const float last = static_cast<float>(count - 1);
    // The last choice maps to 1 itself, because its own interval is only the single point v = 1.
    return c >= last ? 1.0f : clampUnit((c + 0.5f) / last);
}

// Damping runs from 1 (Q 1, the rows' minimum) down to 0.05 (Q 20, their maximum).
constexpr float kMinDamping = 0.05f;
// 1 - kMinDamping, so that damping spans 1 down to 0.05 over v 0..1.
constexpr float kDampingSpan = 0.95f;

// The engine receives this damping. The display shows Q as 1 / damping. For v 0.5, damping is
// 0.525 and Q is about 1.90.
float damping(float v) {
    return (1.0f - v) * kDampingSpan + kMinDamping;
}

// Whole numbers with an explicit sign, but plain "0".
void formatSigned(char *text, long n) {
    // snprintf with "%+ld" prints a plus sign even for zero, so zero is special-cased: 3 becomes
    // "+3", -2 becomes "-2", and 0 becomes "0". text must hold kParamTextBytes bytes.
    if (n == 0)
        std::snprintf(text, kParamTextBytes, "0");
    else
        std::snprintf(text, kParamTextBytes, "%+ld", n);
}

void formatNumber(char *text, const char *format, float x) {
    std::snprintf(text, kParamTextBytes, format, static_cast<double>(x));
}

} // namespace

// Semitones counts as stepped although it has no choiceCount: its values are whole numbers but
// have no names.
bool ParameterInfo::isStepped() const {
    return scale == ParamScale::Target || scale == ParamScale::Wave ||
           scale == ParamScale::Semitones;
}

int ParameterInfo::choiceCount() const {
    if (scale != ParamScale::Target && scale != ParamScale::Wave)
        return 0;
    // Both ends count. The Wave row, 0..kLastWave, gives kBuiltinWaveCount choices.
    return static_cast<int>(maximum - minimum) + 1;
}

// Maps a stored 0..1 value to what the row's setter in kParameterTable passes to the engine. For
// some scales, naturalValue shows a different quantity to the user.
float ParameterInfo::engineValue(float v) const {
    v = clampUnit(v);
    switch (scale) {
    case ParamScale::TimeMs:
        return timeMs(v, minimum, maximum);
    case ParamScale::RateHz:
        return v * maximum;
    case ParamScale::Target:
    case ParamScale::Wave:
        return static_cast<float>(choice(v, choiceCount()));
    case ParamScale::Semitones:
        // For the -12..12 rows, v 0.5 gives 0 and v 0.75 gives 6.
        return std::floor(lerp(minimum, maximum, v));
    case ParamScale::Cents:
        // Semitones formed on their own, not as the display's cents over 100: the two differ in
        // the last bit for many values, and each side keeps what it has always given, the
        // engine its samples and the display its texts.
        return lerp(-1.0f, 1.0f, v) * 0.5f;
    case ParamScale::CutoffHz: {
        const float hz = v * maximum;
        // The cutoff is v x maximum, floored at minimum. On the 50..18000 row, v 0.001 gives 18
        // Hz, which is raised to 50.
        return hz >= minimum ? hz : minimum;
    }
    case ParamScale::Resonance:
        return damping(v);
    case ParamScale::Amount:
    case ParamScale::DelayMs:
        // Amount passes through as is. DelayMs also reaches the engine as 0..1, while the display
        // shows milliseconds.
        break;
    }
    return v;
}

// The value the user reads and types, in the row's own units. It differs from engineValue only for
// these three scales.
float ParameterInfo::naturalValue(float v) const {
    v = clampUnit(v);
    switch (scale) {
    case ParamScale::DelayMs:
        return v * maximum;
    case ParamScale::Cents:
        return lerp(minimum, maximum, v);
    case ParamScale::Resonance:
        return 1.0f / damping(v);
    default:
        return engineValue(v);
    }
}

// Inverse of naturalValue: turns a value in the row's units back into the stored 0..1 value,
// clamped.
float ParameterInfo::normalisedValue(float natural) const {
    const float x = natural;
    switch (scale) {
    case ParamScale::TimeMs:
        return clampUnit(std::sqrt(x / maximum));
    case ParamScale::RateHz:
    case ParamScale::DelayMs:
    case ParamScale::CutoffHz:
        return clampUnit(x / maximum);
    case ParamScale::Target:
        // Target values at or below the row's minimum give exactly 0, so the bottom choice is
        // stored as 0.
        return x <= minimum ? 0.0f : choiceValue(x, choiceCount());
    case ParamScale::Wave:
        return choiceValue(x, choiceCount());
    case ParamScale::Semitones:
        // 0 semitones exactly in the middle: 24 x 0.5 - 12 is exactly 0.
        if (x == 0.0f)
            return 0.5f;
        // Values other than 0 aim at the middle of their step. 6 gives (6 + 12 + 0.5) / 24 ≈
        // 0.771, and engineValue floors -12 + 24 x 0.771 = 6.5 back to 6. 12 gives exactly 1.
        return x >= maximum ? 1.0f : clampUnit((x - minimum + 0.5f) / (maximum - minimum));
    case ParamScale::Cents:
        // Over the 100-cent span, 25 gives 0.75, and 0 gives 0.5.
        return clampUnit(0.5f + x / (maximum - minimum));
    case ParamScale::Resonance:
        // Inverts 1 / damping: Q 20 gives damping 0.05 and so 1; Q 1 gives damping 1 and so 0.
        return clampUnit(1.0f - (1.0f / x - kMinDamping) / kDampingSpan);
    case ParamScale::Amount:
        break;
    }
    return clampUnit(x);
}

// Maps an entry linearly over the row's minimum..maximum through inverseLerp, without the
// per-scale curves that normalisedValue applies.
float ParameterInfo::entryValue(float entry) const {
    return inverseLerp(minimum, maximum, entry);
}

// Target rows name their choices from kLfoTargetNames; Wave rows use the caller's waveNames, which
// may be null. Other scales have choiceCount 0, so any entry gives null.
const char *ParameterInfo::choiceName(int entry, const char *const *waveNames) const {
    if (entry < 0 || entry >= choiceCount())
        return nullptr;
    if (scale == ParamScale::Target)
        return kLfoTargetNames[entry];
    return waveNames != nullptr ? waveNames[entry] : nullptr;
}

// text must hold kParamTextBytes bytes. For Target and Wave, a choice without a name leaves text
// empty.
void ParameterInfo::formatDisplay(float v, const char *const *waveNames, char *text) const {
    const float x = naturalValue(v);
    switch (scale) {
    case ParamScale::Amount:
    case ParamScale::RateHz:
    case ParamScale::Resonance:
        formatNumber(text, "%.2f", x);
        break;
    case ParamScale::TimeMs:
    case ParamScale::DelayMs:
        formatNumber(text, "%.1f", x);
        break;
    case ParamScale::CutoffHz:
        formatNumber(text, "%.0f", x);
        break;
    case ParamScale::Target:
    case ParamScale::Wave: {
        // For these scales the natural value is already the whole choice index produced by choice,
        // so the cast truncates nothing.
        const char *name = choiceName(static_cast<int>(x), waveNames);
        if (name != nullptr)
            copyText(text, name, kParamTextBytes);
        else
            text[0] = 0;
        break;
    }
    case ParamScale::Semitones:
        formatSigned(text, static_cast<long>(x));
        break;
    case ParamScale::Cents:
        // Cents are rounded for display, not floored: 24.6 shows as +25.
        formatSigned(text, std::lround(x));
        break;
    }
}

namespace {

using E = SynthEngine;

// The natural ends the rows share: envelope times never shorter than kMinMs, the chorus delay of
// line A, the last LFO target and the last wave of the bank.
constexpr float kMinMs = 2.5f;
// The Chorus Range row uses this as its maximum; its default is 0.45 of it.
constexpr float kDelayMs = Chorus::kRangeDelayAMs;
constexpr float kLastTarget = kLfoTargetCount - 1;
// Kept as float because it is a row's maximum; choiceCount adds 1 back to give the number of
// waves.
constexpr float kLastWave = kBuiltinWaveCount - 1;

} // namespace

// The defaults are the init patch: one sawtooth at 0.8, the filter open, short envelopes, the
// chorus, LFOs and shaper at rest.
const ParameterInfo kParameterTable[kNumParams] = {
    {Param::ChorusDepth, "Chorus Depth", true, ParamScale::Amount, 0.0f, 1.0f, 0.0f, "",
     [](E &e, float x) { e.setChorusDepth(x); }},
    {Param::ChorusRange, "Chorus Range", false, ParamScale::DelayMs, 0.0f, kDelayMs,
     0.45f * kDelayMs, "ms", [](E &e, float x) { e.setChorusRange(x); }},
    {Param::ChorusFreq, "Chorus Freq", true, ParamScale::RateHz, 0.0f, 1.0f, 0.5f, "Hz",
     [](E &e, float x) { e.setChorusRate(x); }},
    {Param::Lfo1Target, "LFO1 Target", false, ParamScale::Target, kTargetOff, kLastTarget,
     kTargetOff, "", [](E &e, float x) { e.setLfoTarget(0, static_cast<int>(x)); }},
    {Param::Lfo1Amount, "LFO1 Amount", true, ParamScale::Amount, 0.0f, 1.0f, 0.0f, "",
     [](E &e, float x) { e.setLfoAmount(0, x); }},
    {Param::Lfo1Freq, "LFO1 Freq", true, ParamScale::RateHz, 0.0f, 1.0f, 0.5f, "Hz",
     [](E &e, float x) { e.setLfoRate(0, x); }},
    {Param::Lfo2Target, "LFO2 Target", false, ParamScale::Target, kTargetOff, kLastTarget,
     kTargetOff, "", [](E &e, float x) { e.setLfoTarget(1, static_cast<int>(x)); }},
    {Param::Lfo2Amount, "LFO2 Amount", true, ParamScale::Amount, 0.0f, 1.0f, 0.0f, "",
     [](E &e, float x) { e.setLfoAmount(1, x); }},
    {Param::Lfo2Freq, "LFO2 Freq", true, ParamScale::RateHz, 0.0f, 1.0f, 0.25f, "Hz",
     [](E &e, float x) { e.setLfoRate(1, x); }},
    {Param::Attack, "Attack", false, ParamScale::TimeMs, kMinMs, 1000.0f, kMinMs, "ms",
     [](E &e, float x) { e.setAttack(EnvelopeId::Amp, x); }},
    {Param::Decay, "Decay", false, ParamScale::TimeMs, kMinMs, 1000.0f, 300.0f, "ms",
     [](E &e, float x) { e.setDecay(EnvelopeId::Amp, x); }},
    {Param::Sustain, "Sustain", false, ParamScale::Amount, 0.0f, 1.0f, 0.8f, "",
     [](E &e, float x) { e.setSustain(EnvelopeId::Amp, x); }},
    {Param::Release, "Release", false, ParamScale::TimeMs, kMinMs, 2000.0f, 150.0f, "ms",
     [](E &e, float x) { e.setRelease(EnvelopeId::Amp, x); }},
    {Param::FilterAttack, "Filter Attack", false, ParamScale::TimeMs, kMinMs, 1500.0f, kMinMs, "ms",
     [](E &e, float x) { e.setAttack(EnvelopeId::Filter, x); }},
    {Param::FilterDecay, "Filter Decay", false, ParamScale::TimeMs, kMinMs, 1500.0f, 300.0f, "ms",
     [](E &e, float x) { e.setDecay(EnvelopeId::Filter, x); }},
    {Param::FilterSustain, "Filter Sustain", false, ParamScale::Amount, 0.0f, 1.0f, 0.5f, "",
     [](E &e, float x) { e.setSustain(EnvelopeId::Filter, x); }},
    {Param::FilterRelease, "Filter Release", false, ParamScale::TimeMs, kMinMs, 1500.0f, 200.0f,
     "ms", [](E &e, float x) { e.setRelease(EnvelopeId::Filter, x); }},
    {Param::FilterEnvAmt, "Filter Env Amt", true, ParamScale::Amount, 0.0f, 1.0f, 0.0f, "",
     [](E &e, float x) { e.setFilterEnvAmount(x); }},
    {Param::FilterRes, "Filter Res", true, ParamScale::Resonance, 1.0f, 20.0f, 1.0f, "Q",
     [](E &e, float x) { e.setFilterResonance(x); }},
    {Param::FilterFreq, "Filter Freq", true, ParamScale::CutoffHz, 50.0f, 18000.0f, 18000.0f, "Hz",
     [](E &e, float x) { e.setBaseCutoff(x); }},
    {Param::Osc1Volume, "OSC1 Volume", true, ParamScale::Amount, 0.0f, 1.0f, 0.8f, "",
     [](E &e, float x) { e.setOscillatorVolume(0, x); }},
    {Param::Osc1Wave, "OSC1 Wave", false, ParamScale::Wave, 0.0f, kLastWave, kWaveSawtooth, "",
     [](E &e, float x) { e.setWave(0, static_cast<int>(x)); }},
    {Param::Osc1Range, "OSC1 Range", false, ParamScale::Semitones, -12.0f, 12.0f, 0.0f, "semi",
     [](E &e, float x) { e.setOscillatorRange(0, x); }},
    {Param::Osc1Fine, "OSC1 Fine Tune", false, ParamScale::Cents, -50.0f, 50.0f, 0.0f, "cents",
     [](E &e, float x) { e.setOscillatorFine(0, x); }},
    {Param::Osc1FmAmount, "OSC1 FM Amount", true, ParamScale::Amount, 0.0f, 1.0f, 0.0f, "",
     [](E &e, float x) { e.setFmAmount(x); }},
    {Param::Osc2Volume, "OSC2 Volume", true, ParamScale::Amount, 0.0f, 1.0f, 0.0f, "",
     [](E &e, float x) { e.setOscillatorVolume(1, x); }},
    {Param::Osc2Wave, "OSC2 Wave", false, ParamScale::Wave, 0.0f, kLastWave, kWaveSawtooth, "",
     [](E &e, float x) { e.setWave(1, static_cast<int>(x)); }},
    {Param::Osc2Range, "OSC2 Range", false, ParamScale::Semitones, -12.0f, 12.0f, 0.0f, "semi",
     [](E &e, float x) { e.setOscillatorRange(1, x); }},
    {Param::Osc2Fine, "OSC2 Fine Tune", false, ParamScale::Cents, -50.0f, 50.0f, 0.0f, "cents",
     [](E &e, float x) { e.setOscillatorFine(1, x); }},
    {Param::Osc3Volume, "OSC3 Volume", true, ParamScale::Amount, 0.0f, 1.0f, 0.0f, "",
     [](E &e, float x) { e.setOscillatorVolume(2, x); }},
    {Param::Osc3Wave, "OSC3 Wave", false, ParamScale::Wave, 0.0f, kLastWave, kWaveSawtooth, "",
     [](E &e, float x) { e.setWave(2, static_cast<int>(x)); }},
    {Param::Osc3Range, "OSC3 Range", false, ParamScale::Semitones, -12.0f, 12.0f, 0.0f, "semi",
     [](E &e, float x) { e.setOscillatorRange(2, x); }},
    {Param::Osc3Fine, "OSC3 Fine Tune", false, ParamScale::Cents, -50.0f, 50.0f, 0.0f, "cents",
     [](E &e, float x) { e.setOscillatorFine(2, x); }},
    {Param::ShaperAmount, "Shaper Amount", false, ParamScale::Amount, 0.0f, 1.0f, 0.0f, "",
     [](E &e, float x) { e.setShaperAmountWithoutWaiting(x); }},
};

} // namespace brumvex
