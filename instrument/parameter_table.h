// The 34 parameters in one table: name, automation, conversions both ways, display and unit.
#ifndef BRUMVEX_INSTRUMENT_PARAMETER_TABLE_H
#define BRUMVEX_INSTRUMENT_PARAMETER_TABLE_H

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

// Each oscillator's parameters, oscillator 1 first.
struct OscillatorParams {
    Param volume, wave, range, fine;
};
constexpr int kOscillatorCount = 3;
inline constexpr OscillatorParams kOscillatorParams[kOscillatorCount] = {
    {Param::Osc1Volume, Param::Osc1Wave, Param::Osc1Range, Param::Osc1Fine},
    {Param::Osc2Volume, Param::Osc2Wave, Param::Osc2Range, Param::Osc2Fine},
    {Param::Osc3Volume, Param::Osc3Wave, Param::Osc3Range, Param::Osc3Fine}};

// Each LFO's parameters, LFO 1 first.
struct LfoParams {
    Param target, amount, freq;
};
constexpr int kLfoCount = 2;
inline constexpr LfoParams kLfoParams[kLfoCount] = {
    {Param::Lfo1Target, Param::Lfo1Amount, Param::Lfo1Freq},
    {Param::Lfo2Target, Param::Lfo2Amount, Param::Lfo2Freq}};

// How a normalised value v maps to the parameter's own unit, its natural value, between the row's
// minimum and maximum.
enum class ParamScale {
    Amount,    // v itself
    TimeMs,    // envelope time: v squared times the maximum, at least the minimum
    RateHz,    // v times the maximum
    DelayMs,   // chorus base delay of line A: v times the maximum (the engine takes v)
    Target,    // LFO target code, a selection
    Wave,      // bank waveform, a selection
    Semitones, // whole semitones from the minimum to the maximum
    Cents,     // fine tuning in cents from the minimum to the maximum (the engine takes semitones)
    CutoffHz,  // v times the maximum, at least the minimum
    Resonance, // filter Q (the engine takes its reciprocal, the damping)
};

struct ParameterInfo {
    Param param;
    const char *name;
    bool automatable;
    ParamScale scale;
    // The natural values of normalised 0 and 1, in the unit the display shows.
    float minimum;
    float maximum;
    // The natural value a fresh program holds: the factory bank's init programs are made of
    // these.
    float defaultValue;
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
    // The normalised value a fresh program holds.
    float normalisedDefault() const { return normalisedValue(defaultValue); }
    // Natural values are whole numbers: the selections and the transpositions.
    bool isStepped() const;
    // The entries of a selection (LFO target, wave), minimum to maximum; 0 for other scales.
    int choiceCount() const;
    // The entry of a selection that v selects.
    int choiceOf(float v) const { return static_cast<int>(naturalValue(v)); }
    // The normalised value a menu sends for its entry: entry / (choiceCount() - 1), the start of
    // the entry's interval, as the panel has always sent it to hosts. Programs hold the middle
    // (normalisedValue); both select the same entry.
    float entryValue(float entry) const;
    // The name of a selection's entry: an LFO target's, or the wave's from waveNames (the bank's
    // kBuiltinWaveCount names in order). Null outside the selection, or without waveNames.
    const char *choiceName(int entry, const char *const *waveNames) const;
    // The display text of v into text (kParamTextBytes at most). waveNames as for choiceName;
    // without it the wave selections show nothing.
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
