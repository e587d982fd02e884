// A patch's normalised values set on a voice with the designed conversions written out by hand,
// independently of the plug-in's parameter table (which only names the positions): the engine
// tests' and the plug-in tests' oracle for what the parameter path sets.
#ifndef BRUMVEX_TESTS_ENGINE_PATCH_BY_HAND_H
#define BRUMVEX_TESTS_ENGINE_PATCH_BY_HAND_H

#include <cmath>

#include "engine/math.h"
#include "engine/synth_engine.h"
#include "instrument/patch_values.h"

using namespace brumvex;

// Envelope time: v squared (in double, stored as a float) times k ms, at least 2.5 ms.
inline float timeByHand(float v, float k) {
    const float t = static_cast<float>(std::pow(static_cast<double>(v), 2.0)) * k;
    return t < 2.5f ? 2.5f : t;
}

// Voice is SynthEngine or any voice with the same setters.
template <typename Voice> void setPatchByHand(Voice &e, const PatchValues &v) {
    e.setChorusDepth(v[Param::ChorusDepth]);
    e.setChorusRange(v[Param::ChorusRange]);
    e.setChorusRate(v[Param::ChorusFreq]);
    e.setLfoTarget(0, static_cast<int>(std::floor(lerp(0.0f, 7.0f, v[Param::Lfo1Target]))));
    e.setLfoAmount(0, v[Param::Lfo1Amount]);
    e.setLfoRate(0, v[Param::Lfo1Freq]);
    e.setLfoTarget(1, static_cast<int>(std::floor(lerp(0.0f, 7.0f, v[Param::Lfo2Target]))));
    e.setLfoAmount(1, v[Param::Lfo2Amount]);
    e.setLfoRate(1, v[Param::Lfo2Freq]);
    e.setAttack(EnvelopeId::Amp, timeByHand(v[Param::Attack], 1000.0f));
    e.setDecay(EnvelopeId::Amp, timeByHand(v[Param::Decay], 1000.0f));
    e.setSustain(EnvelopeId::Amp, v[Param::Sustain]);
    e.setRelease(EnvelopeId::Amp, timeByHand(v[Param::Release], 2000.0f));
    e.setAttack(EnvelopeId::Filter, timeByHand(v[Param::FilterAttack], 1500.0f));
    e.setDecay(EnvelopeId::Filter, timeByHand(v[Param::FilterDecay], 1500.0f));
    e.setSustain(EnvelopeId::Filter, v[Param::FilterSustain]);
    e.setRelease(EnvelopeId::Filter, timeByHand(v[Param::FilterRelease], 1500.0f));
    e.setFilterEnvAmount(v[Param::FilterEnvAmt]);
    e.setFilterResonance((1.0f - v[Param::FilterRes]) * 0.95f + 0.05f);
    const float cutoff = v[Param::FilterFreq] * 18000.0f;
    e.setBaseCutoff(cutoff >= 50.0f ? cutoff : 50.0f);
    for (int k = 0; k < 3; ++k) {
        const OscillatorParams &osc = kOscillatorParams[k];
        e.setOscillatorVolume(k, v[osc.volume]);
        e.setWave(k, static_cast<int>(std::floor(lerp(0.0f, 10.0f, v[osc.wave]))));
        e.setOscillatorRange(k, std::floor(lerp(-12.0f, 12.0f, v[osc.range])));
        e.setOscillatorFine(k, lerp(-1.0f, 1.0f, v[osc.fine]) * 0.5f);
    }
    e.setFmAmount(v[Param::Osc1FmAmount]);
    e.setShaperAmount(v[Param::ShaperAmount]);
}

#endif
