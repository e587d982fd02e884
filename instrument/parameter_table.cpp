// The parameter table and each scale's conversions: into the engine, to the display, and back.
#include "instrument/parameter_table.h"

#include <cmath>
#include <cstdio>

#include "engine/math.h"
#include "engine/synth_engine.h"

namespace brumvex {

float clampUnit(float v) {
    if (!(v > 0.0f))
        return 0.0f; // also -0 and NaN
    return v < 1.0f ? v : 1.0f;
}

void copyText(char *dst, const char *src, size_t dstBytes) {
    size_t n = 0;
    while (n + 1 < dstBytes && src[n] != 0) {
        dst[n] = src[n];
        ++n;
    }
    dst[n] = 0;
}

namespace {

constexpr float kMinTimeMs = 2.5f;

float timeMs(float v, float maxMs) {
    // The square is taken in double (where it is exact, so no power function is needed) and
    // stored as a float before the scale.
    const float square = static_cast<float>(static_cast<double>(v) * static_cast<double>(v));
    const float t = square * maxMs;
    return t < kMinTimeMs ? kMinTimeMs : t;
}

// Choice floor(v x (count - 1)) of count, within 0..count-1.
int choice(float v, int count) {
    // The product is stored as a float before the floor: 0.7 must give wave 7, not 6.
    const float index = lerp(0.0f, static_cast<float>(count - 1), v);
    const int c = static_cast<int>(std::floor(index));
    return c < 0 ? 0 : (c > count - 1 ? count - 1 : c);
}

// The middle of choice c's interval; the last choice only at 1.
float choiceValue(float c, int count) {
    const float last = static_cast<float>(count - 1);
    return c >= last ? 1.0f : clampUnit((c + 0.5f) / last);
}

// Damping runs from 1 (Q 1) down to 0.05 (Q 20).
constexpr float kMinDamping = 0.05f;
constexpr float kDampingSpan = 0.95f;

float damping(float v) {
    return (1.0f - v) * kDampingSpan + kMinDamping;
}

// Whole numbers with an explicit sign, but plain "0".
void formatSigned(char *text, long n) {
    if (n == 0)
        std::snprintf(text, kParamTextBytes, "0");
    else
        std::snprintf(text, kParamTextBytes, "%+ld", n);
}

void formatNumber(char *text, const char *format, float x) {
    std::snprintf(text, kParamTextBytes, format, static_cast<double>(x));
}

// Base cutoffs start at 50 Hz; transpositions reach 12 semitones and fine tuning 50 cents either
// way.
constexpr float kMinCutoffHz = 50.0f;
constexpr float kMaxSemitones = 12.0f;
constexpr float kMaxCents = 50.0f;

} // namespace

float ParameterInfo::engineValue(float v) const {
    v = clampUnit(v);
    switch (scale) {
    case ParamScale::TimeMs:
        return timeMs(v, range);
    case ParamScale::RateHz:
        return v * range;
    case ParamScale::Target:
        return static_cast<float>(choice(v, kLfoTargetCount));
    case ParamScale::Wave:
        return static_cast<float>(choice(v, kBuiltinWaveCount));
    case ParamScale::Semitones:
        return std::floor(lerp(-kMaxSemitones, kMaxSemitones, v));
    case ParamScale::Cents:
        return lerp(-1.0f, 1.0f, v) * 0.5f;
    case ParamScale::CutoffHz: {
        const float hz = v * range;
        return hz >= kMinCutoffHz ? hz : kMinCutoffHz;
    }
    case ParamScale::Resonance:
        return damping(v);
    case ParamScale::Amount:
    case ParamScale::DelayMs:
        break;
    }
    return v;
}

float ParameterInfo::naturalValue(float v) const {
    v = clampUnit(v);
    switch (scale) {
    case ParamScale::DelayMs:
        return v * range;
    case ParamScale::Cents:
        return lerp(-kMaxCents, kMaxCents, v);
    case ParamScale::Resonance:
        return 1.0f / damping(v);
    default:
        return engineValue(v);
    }
}

float ParameterInfo::normalisedValue(float natural) const {
    const float x = natural;
    switch (scale) {
    case ParamScale::TimeMs:
        return clampUnit(std::sqrt(x / range));
    case ParamScale::RateHz:
    case ParamScale::DelayMs:
    case ParamScale::CutoffHz:
        return clampUnit(x / range);
    case ParamScale::Target:
        return x <= 0.0f ? 0.0f : choiceValue(x, kLfoTargetCount);
    case ParamScale::Wave:
        return choiceValue(x, kBuiltinWaveCount);
    case ParamScale::Semitones:
        // 0 semitones exactly in the middle: 24 x 0.5 - 12 is exactly 0.
        if (x == 0.0f)
            return 0.5f;
        return x >= kMaxSemitones ? 1.0f
                                  : clampUnit((x + kMaxSemitones + 0.5f) / (2.0f * kMaxSemitones));
    case ParamScale::Cents:
        return clampUnit(0.5f + x / (2.0f * kMaxCents));
    case ParamScale::Resonance:
        return clampUnit(1.0f - (1.0f / x - kMinDamping) / kDampingSpan);
    case ParamScale::Amount:
        break;
    }
    return clampUnit(x);
}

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
        copyText(text, kLfoTargetNames[static_cast<int>(x)], kParamTextBytes);
        break;
    case ParamScale::Wave:
        if (waveNames != nullptr && waveNames[static_cast<int>(x)] != nullptr)
            copyText(text, waveNames[static_cast<int>(x)], kParamTextBytes);
        else
            text[0] = 0;
        break;
    case ParamScale::Semitones:
        formatSigned(text, static_cast<long>(x));
        break;
    case ParamScale::Cents:
        formatSigned(text, std::lround(x));
        break;
    }
}

namespace {

using E = SynthEngine;

} // namespace

const ParameterInfo kParameterTable[kNumParams] = {
    {Param::ChorusDepth, "Chorus Depth", true, ParamScale::Amount, 1.0f, "",
     [](E &e, float x) { e.setChorusDepth(x); }},
    {Param::ChorusRange, "Chorus Range", false, ParamScale::DelayMs, SynthEngine::kChorusDelayAMs,
     "ms", [](E &e, float x) { e.setChorusRange(x); }},
    {Param::ChorusFreq, "Chorus Freq", true, ParamScale::RateHz, 1.0f, "Hz",
     [](E &e, float x) { e.setChorusRate(x); }},
    {Param::Lfo1Target, "LFO1 Target", false, ParamScale::Target, 1.0f, "",
     [](E &e, float x) { e.setLfoTarget(0, static_cast<int>(x)); }},
    {Param::Lfo1Amount, "LFO1 Amount", true, ParamScale::Amount, 1.0f, "",
     [](E &e, float x) { e.setLfoAmount(0, x); }},
    {Param::Lfo1Freq, "LFO1 Freq", true, ParamScale::RateHz, 1.0f, "Hz",
     [](E &e, float x) { e.setLfoRate(0, x); }},
    {Param::Lfo2Target, "LFO2 Target", false, ParamScale::Target, 1.0f, "",
     [](E &e, float x) { e.setLfoTarget(1, static_cast<int>(x)); }},
    {Param::Lfo2Amount, "LFO2 Amount", true, ParamScale::Amount, 1.0f, "",
     [](E &e, float x) { e.setLfoAmount(1, x); }},
    {Param::Lfo2Freq, "LFO2 Freq", true, ParamScale::RateHz, 1.0f, "Hz",
     [](E &e, float x) { e.setLfoRate(1, x); }},
    {Param::Attack, "Attack", false, ParamScale::TimeMs, 1000.0f, "ms",
     [](E &e, float x) { e.setAttack(EnvelopeId::Amp, x); }},
    {Param::Decay, "Decay", false, ParamScale::TimeMs, 1000.0f, "ms",
     [](E &e, float x) { e.setDecay(EnvelopeId::Amp, x); }},
    {Param::Sustain, "Sustain", false, ParamScale::Amount, 1.0f, "",
     [](E &e, float x) { e.setSustain(EnvelopeId::Amp, x); }},
    {Param::Release, "Release", false, ParamScale::TimeMs, 2000.0f, "ms",
     [](E &e, float x) { e.setRelease(EnvelopeId::Amp, x); }},
    {Param::FilterAttack, "Filter Attack", false, ParamScale::TimeMs, 1500.0f, "ms",
     [](E &e, float x) { e.setAttack(EnvelopeId::Filter, x); }},
    {Param::FilterDecay, "Filter Decay", false, ParamScale::TimeMs, 1500.0f, "ms",
     [](E &e, float x) { e.setDecay(EnvelopeId::Filter, x); }},
    {Param::FilterSustain, "Filter Sustain", false, ParamScale::Amount, 1.0f, "",
     [](E &e, float x) { e.setSustain(EnvelopeId::Filter, x); }},
    {Param::FilterRelease, "Filter Release", false, ParamScale::TimeMs, 1500.0f, "ms",
     [](E &e, float x) { e.setRelease(EnvelopeId::Filter, x); }},
    {Param::FilterEnvAmt, "Filter Env Amt", true, ParamScale::Amount, 1.0f, "",
     [](E &e, float x) { e.setFilterEnvAmount(x); }},
    {Param::FilterRes, "Filter Res", true, ParamScale::Resonance, 1.0f, "Q",
     [](E &e, float x) { e.setFilterResonance(x); }},
    {Param::FilterFreq, "Filter Freq", true, ParamScale::CutoffHz, 18000.0f, "Hz",
     [](E &e, float x) { e.setBaseCutoff(x); }},
    {Param::Osc1Volume, "OSC1 Volume", true, ParamScale::Amount, 1.0f, "",
     [](E &e, float x) { e.setOscillatorVolume(0, x); }},
    {Param::Osc1Wave, "OSC1 Wave", false, ParamScale::Wave, 1.0f, "",
     [](E &e, float x) { e.setWave(0, static_cast<int>(x)); }},
    {Param::Osc1Range, "OSC1 Range", false, ParamScale::Semitones, 1.0f, "semi",
     [](E &e, float x) { e.setOscillatorRange(0, x); }},
    {Param::Osc1Fine, "OSC1 Fine Tune", false, ParamScale::Cents, 1.0f, "cents",
     [](E &e, float x) { e.setOscillatorFine(0, x); }},
    {Param::Osc1FmAmount, "OSC1 FM Amount", true, ParamScale::Amount, 1.0f, "",
     [](E &e, float x) { e.setFmAmount(x); }},
    {Param::Osc2Volume, "OSC2 Volume", true, ParamScale::Amount, 1.0f, "",
     [](E &e, float x) { e.setOscillatorVolume(1, x); }},
    {Param::Osc2Wave, "OSC2 Wave", false, ParamScale::Wave, 1.0f, "",
     [](E &e, float x) { e.setWave(1, static_cast<int>(x)); }},
    {Param::Osc2Range, "OSC2 Range", false, ParamScale::Semitones, 1.0f, "semi",
     [](E &e, float x) { e.setOscillatorRange(1, x); }},
    {Param::Osc2Fine, "OSC2 Fine Tune", false, ParamScale::Cents, 1.0f, "cents",
     [](E &e, float x) { e.setOscillatorFine(1, x); }},
    {Param::Osc3Volume, "OSC3 Volume", true, ParamScale::Amount, 1.0f, "",
     [](E &e, float x) { e.setOscillatorVolume(2, x); }},
    {Param::Osc3Wave, "OSC3 Wave", false, ParamScale::Wave, 1.0f, "",
     [](E &e, float x) { e.setWave(2, static_cast<int>(x)); }},
    {Param::Osc3Range, "OSC3 Range", false, ParamScale::Semitones, 1.0f, "semi",
     [](E &e, float x) { e.setOscillatorRange(2, x); }},
    {Param::Osc3Fine, "OSC3 Fine Tune", false, ParamScale::Cents, 1.0f, "cents",
     [](E &e, float x) { e.setOscillatorFine(2, x); }},
    {Param::ShaperAmount, "Shaper Amount", false, ParamScale::Amount, 1.0f, "",
     [](E &e, float x) { e.setShaperAmountWithoutWaiting(x); }},
};

} // namespace brumvex
