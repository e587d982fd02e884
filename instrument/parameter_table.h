// The 34 parameters in one table: name, automation, conversions both ways, display and unit.
#ifndef BRUMVEX_PARAMETER_TABLE_H
#define BRUMVEX_PARAMETER_TABLE_H

#include <cstddef>

#include "instrument/program_record.h"

namespace brumvex {

class SynthEngine;

// Host text buffers for names, labels and display texts hold this much, terminator included.
constexpr int kParamTextBytes = 15;

// The parameters by what they set, in host index order.
enum class Param : int {
    ChorusDepth,
    ChorusRange,
    ChorusFreq,
    Lfo1Target,
    Lfo1Amount,
    Lfo1Freq,
    Lfo2Target,
    Lfo2Amount,
    Lfo2Freq,
    Attack,
    Decay,
    Sustain,
    Release,
    FilterAttack,
    FilterDecay,
    FilterSustain,
    FilterRelease,
    FilterEnvAmt,
    FilterRes,
    FilterFreq,
    Osc1Volume,
    Osc1Wave,
    Osc1Range,
    Osc1Fine,
    Osc1FmAmount,
    Osc2Volume,
    Osc2Wave,
    Osc2Range,
    Osc2Fine,
    Osc3Volume,
    Osc3Wave,
    Osc3Range,
    Osc3Fine,
    ShaperAmount,
};

constexpr int paramIndex(Param p) {
    return static_cast<int>(p);
}
static_assert(paramIndex(Param::ShaperAmount) == kNumParams - 1, "one Param per parameter");

// How a normalised value v maps to the parameter's own unit, its natural value.
enum class ParamScale {
    Amount,    // v itself
    TimeMs,    // envelope time: v squared times range ms, at least 2.5 ms
    RateHz,    // v times range Hz
    DelayMs,   // chorus base delay of line A: v times range ms (the engine takes v)
    Target,    // LFO target code 0..7
    Wave,      // bank waveform 0..10
    Semitones, // whole semitones -12..12
    Cents,     // fine tuning -50..50 cents (the engine takes semitones)
    CutoffHz,  // v times range Hz, at least 50 Hz
    Resonance, // filter Q 1..20 (the engine takes its reciprocal, the damping)
};

struct ParameterInfo {
    Param param;
    const char *name;
    bool automatable;
    ParamScale scale;
    float range; // full scale in the natural unit, for the scales that have one
    const char *unit;
    // Hands a setting, in the unit of the engine's setter, to the engine, on the audio thread:
    // it never waits, allocates or builds tables.
    void (*set)(SynthEngine &engine, float setting);

    // v, first brought into 0..1, in the unit the engine's setter takes.
    float engineValue(float v) const;
    // v, first brought into 0..1, in the parameter's own unit as the display shows it: ms, Hz,
    // a choice index, semitones, cents or Q; amounts as they are.
    float naturalValue(float v) const;
    // The normalised value of a natural one, within 0..1. A choice lands in the middle of its
    // interval, so that no rounding moves it to a neighbour; the last choice is reached only at
    // exactly 1, and the first LFO target ("off") at exactly 0.
    float normalisedValue(float natural) const;
    // The display text of v into text (kParamTextBytes at most). waveNames holds the bank's
    // kBuiltinWaveCount names in order, for the wave selections; without it they show nothing.
    void formatDisplay(float v, const char *const *waveNames, char *text) const;
    // v converted and handed to the engine.
    void apply(SynthEngine &engine, float v) const { set(engine, engineValue(v)); }
};

extern const ParameterInfo kParameterTable[kNumParams];

inline const ParameterInfo &parameterInfo(Param p) {
    return kParameterTable[paramIndex(p)];
}

// Values outside 0..1 would push LFO tables, delay lines and oscillator phases outside their
// storage; every value is brought into range before it reaches the engine.
float clampUnit(float v);

// Copies src into dst, at most dstBytes bytes including the terminator (dstBytes >= 1).
void copyText(char *dst, const char *src, size_t dstBytes);

} // namespace brumvex

#endif
