// One table of cases for the parameter path: a parameter, a normalised value, the text the host
// is shown for it, and the setting the engine then holds.
#ifndef BRUMVEX_TESTS_PLUGIN_PARAMETER_CASES_H
#define BRUMVEX_TESTS_PLUGIN_PARAMETER_CASES_H

#include "engine/synth_engine.h"
#include "instrument/parameter_table.h"

using namespace brumvex;

// One check of the parameter path: value is set as the normalised value of param, display and
// label are the text and unit shown for it, and engine reads back from a SynthEngine the setting
// that should then equal engineValue.
struct ParameterCase {
    // Several rows share a parameter: ChorusRange and ChorusFreq each have two rows at 1.0 that
    // show the same text but read different parts of the chorus (delay A 51.67 and delay B 46.23,
    // LFO A 1.0 Hz and LFO B 0.87 Hz).
    Param param;
    // Normalised, from 0 to 1; stepped parameters land on steps, e.g. Osc1Range at 0.49 shows -1
    // semi and at 0.5 shows 0.
    float value;
    // The table tests match this against the display text of value after it goes to the
    // parameter's natural unit and back.
    const char *display;
    // Unit text shown beside the display; empty for unitless amounts and selections.
    const char *label;
    // Not always the displayed number: FilterRes shows 1.00 Q at 0 and 20.00 Q at 1 but the engine
    // holds 1.0 and 0.05, the reciprocal; Osc1Fine shows +25 cents and holds 0.25; ShaperAmount
    // holds 25 times the value (0.25 gives 6.25, 1.0 gives 25).
    float engineValue;
    // Where the engine holds it.
    float (*engine)(const SynthEngine &e);
};

// Bank index of oscillator osc's waveform, or -1.
inline float waveOf(const SynthEngine &e, int osc) {
    // Searches the engine's wave bank for the oscillator's current wave and answers the first
    // index whose entry compares equal, so a case names the wave by its bank position (sine 0,
    // sawtooth 3, square40 10).
    for (int i = 0; i < e.getWaveCount(); ++i)
        if (e.getOsc(osc).getWave() == e.getWave(i))
            return static_cast<float>(i);
    // No bank entry matched; -1 fails every wave case, since their expected positions are all 0 or
    // more.
    return -1.0f;
}

// An inline variable, so every translation unit that includes this header shares one array; the
// lambdas capture nothing and so convert to the engine function pointer.
inline const ParameterCase kParameterCases[] = {
    {Param::ChorusDepth, 0.3f, "0.30", "", 0.3f,
     [](const SynthEngine &e) { return e.getChorus().getDepth(); }},
    {Param::ChorusDepth, 0.4f, "0.40", "", 0.4f,
     [](const SynthEngine &e) { return e.getChorus().getDepth(); }},
    {Param::ChorusRange, 1.0f, "51.7", "ms", 51.67f,
     [](const SynthEngine &e) { return e.getChorus().getDelayA(); }},
    {Param::ChorusRange, 1.0f, "51.7", "ms", 46.23f,
     [](const SynthEngine &e) { return e.getChorus().getDelayB(); }},
    {Param::ChorusFreq, 1.0f, "1.00", "Hz", 1.0f,
     [](const SynthEngine &e) { return e.getChorus().getLfoA().getRateHz(); }},
    {Param::ChorusFreq, 1.0f, "1.00", "Hz", 0.87f,
     [](const SynthEngine &e) { return e.getChorus().getLfoB().getRateHz(); }},
    {Param::Lfo1Target, 0.0f, "off", "", 0.0f,
     [](const SynthEngine &e) { return float(e.getLfoTarget(0)); }},
    {Param::Lfo1Target, 0.99f, "osc 2 pitch", "", 6.0f,
     [](const SynthEngine &e) { return float(e.getLfoTarget(0)); }},
    {Param::Lfo1Target, 1.0f, "osc 3 pitch", "", 7.0f,
     [](const SynthEngine &e) { return float(e.getLfoTarget(0)); }},
    {Param::Lfo2Target, 3.0f / 7, "osc 2 vol", "", 3.0f,
     [](const SynthEngine &e) { return float(e.getLfoTarget(1)); }},
    {Param::Lfo2Target, 1.0f, "osc 3 pitch", "", 7.0f,
     [](const SynthEngine &e) { return float(e.getLfoTarget(1)); }},
    {Param::Lfo1Amount, 0.6f, "0.60", "", 0.6f,
     [](const SynthEngine &e) { return e.getLfoAmount(0); }},
    {Param::Lfo1Freq, 0.2f, "0.20", "Hz", 0.2f,
     [](const SynthEngine &e) { return e.getLfo(0).getRateHz(); }},
    {Param::Lfo2Freq, 0.5f, "0.50", "Hz", 0.5f,
     [](const SynthEngine &e) { return e.getLfo(1).getRateHz(); }},
    {Param::Attack, 0.5f, "250.0", "ms", 250.0f,
     [](const SynthEngine &e) { return e.getEnvelope(EnvelopeId::Amp).getAttackMs(); }},
    {Param::Attack, 0.0f, "2.5", "ms", 2.5f,
     [](const SynthEngine &e) { return e.getEnvelope(EnvelopeId::Amp).getAttackMs(); }},
    {Param::Release, 1.0f, "2000.0", "ms", 2000.0f,
     [](const SynthEngine &e) { return e.getEnvelope(EnvelopeId::Amp).getReleaseMs(); }},
    {Param::Sustain, 0.0f, "0.00", "", 0.01f, // the envelope raises it to its floor
     [](const SynthEngine &e) { return e.getEnvelope(EnvelopeId::Amp).getSustain(); }},
    {Param::Sustain, 1.0f, "1.00", "", 1.0f,
     [](const SynthEngine &e) { return e.getEnvelope(EnvelopeId::Amp).getSustain(); }},
    {Param::FilterDecay, 0.5f, "375.0", "ms", 375.0f,
     [](const SynthEngine &e) { return e.getEnvelope(EnvelopeId::Filter).getDecayMs(); }},
    {Param::FilterEnvAmt, 0.4f, "0.40", "", 0.4f,
     [](const SynthEngine &e) { return e.getFilterEnvAmount(); }},
    {Param::FilterRes, 0.0f, "1.00", "Q", 1.0f,
     [](const SynthEngine &e) { return e.getFilter().getResonance(); }},
    {Param::FilterRes, 1.0f, "20.00", "Q", 0.05f,
     [](const SynthEngine &e) { return e.getFilter().getResonance(); }},
    {Param::FilterFreq, 0.0f, "50", "Hz", 50.0f,
     [](const SynthEngine &e) { return e.getBaseCutoff(); }},
    {Param::FilterFreq, 1.0f, "18000", "Hz", 18000.0f,
     [](const SynthEngine &e) { return e.getBaseCutoff(); }},
    {Param::Osc1Wave, 0.0f, "sine", "", 0.0f, [](const SynthEngine &e) { return waveOf(e, 0); }},
    {Param::Osc1Wave, 0.3f, "sawtooth", "", 3.0f,
     [](const SynthEngine &e) { return waveOf(e, 0); }},
    {Param::Osc2Wave, 0.7f, "square10", "", 7.0f,
     [](const SynthEngine &e) { return waveOf(e, 1); }},
    {Param::Osc3Wave, 1.0f, "square40", "", 10.0f,
     [](const SynthEngine &e) { return waveOf(e, 2); }},
    {Param::Osc1Range, 0.0f, "-12", "semi", -12.0f,
     [](const SynthEngine &e) { return e.getOsc(0).getRange(); }},
    {Param::Osc1Range, 0.49f, "-1", "semi", -1.0f,
     [](const SynthEngine &e) { return e.getOsc(0).getRange(); }},
    {Param::Osc1Range, 0.5f, "0", "semi", 0.0f,
     [](const SynthEngine &e) { return e.getOsc(0).getRange(); }},
    {Param::Osc2Range, 0.0f, "-12", "semi", -12.0f,
     [](const SynthEngine &e) { return e.getOsc(1).getRange(); }},
    {Param::Osc2Range, 0.5f, "0", "semi", 0.0f,
     [](const SynthEngine &e) { return e.getOsc(1).getRange(); }},
    {Param::Osc3Range, 1.0f, "+12", "semi", 12.0f,
     [](const SynthEngine &e) { return e.getOsc(2).getRange(); }},
    {Param::Osc1Fine, 0.75f, "+25", "cents", 0.25f,
     [](const SynthEngine &e) { return e.getOsc(0).getFine(); }},
    {Param::Osc2Fine, 0.0f, "-50", "cents", -0.5f,
     [](const SynthEngine &e) { return e.getOsc(1).getFine(); }},
    {Param::Osc3Fine, 0.0f, "-50", "cents", -0.5f,
     [](const SynthEngine &e) { return e.getOsc(2).getFine(); }},
    {Param::Osc1FmAmount, 1.0f, "1.00", "", 0.05f,
     [](const SynthEngine &e) { return e.getFmAmount(); }},
    {Param::ShaperAmount, 0.0f, "0.00", "", 0.0f,
     [](const SynthEngine &e) { return e.getShaperAmount(); }},
    {Param::ShaperAmount, 0.25f, "0.25", "", 6.25f,
     [](const SynthEngine &e) { return e.getShaperAmount(); }},
    {Param::ShaperAmount, 1.0f, "1.00", "", 25.0f,
     [](const SynthEngine &e) { return e.getShaperAmount(); }},
};

#endif
