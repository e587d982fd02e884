// The 34 parameters in one table: name, automation, conversion into the engine, display and unit.
#ifndef BRUMVEX_PARAMETER_TABLE_H
#define BRUMVEX_PARAMETER_TABLE_H

#include <cstddef>

#include "plugin/program_record.h"

class SynthEngine;

// Host text buffers for names, labels and display texts hold this much, terminator included.
constexpr int kParamTextBytes = 15;

enum class ParamDisplay {
    Amount,    // the normalised value itself, two decimals
    TimeMs,    // envelope time in ms
    RateHz,    // LFO rate in Hz
    DelayMs,   // chorus base delay of line A in ms
    Target,    // LFO target name
    Wave,      // waveform name
    Semitones, // whole semitones
    Cents,     // fine tuning in cents
    CutoffHz,  // base cutoff in Hz
    Resonance, // filter Q
};

struct ParameterInfo {
    const char *name;
    bool automatable;
    ParamDisplay display;
    float scale; // time(v, scale) for TimeMs, ms or Hz per unit of v for DelayMs and RateHz
    const char *unit;
    void (*apply)(SynthEngine &engine, float v); // v already within 0..1
    // The unit builds its new state aside and publishes it whole, so the setting may be applied
    // on the calling thread; all others are applied by the audio thread.
    bool anyThread;
};

extern const ParameterInfo kParameterTable[kNumParams];

// The row's apply for a thread that must never wait, the audio thread: the same settings, but the
// shaper's curve is rebuilt only for a new amount and never while another thread builds one.
void applyWithoutWaiting(SynthEngine &engine, int index, float v);

// Values outside 0..1 would push LFO tables, delay lines and oscillator phases outside their
// storage; every value is brought into range before it reaches the engine.
float clampUnit(float v);

// The conversions, on 32-bit floats in the order given.
float convertTime(float v, float maxMs);
int convertTarget(float v);
int convertWave(float v, int waveCount);
float convertSemitones(float v);
float convertFine(float v);
float convertCutoff(float v);
float convertDamping(float v);

extern const char *const kLfoTargetNames[8];

// Writes the display text of parameter index at value v into text (kParamTextBytes at most).
// waveNames holds waveCount names, used for the wave selections.
void formatParameterDisplay(int index, float v, const char *const *waveNames, int waveCount,
                            char *text);

// Copies src into dst, at most dstBytes bytes including the terminator (dstBytes >= 1).
void copyText(char *dst, const char *src, size_t dstBytes);

#endif
