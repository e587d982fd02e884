// A patch of 34 normalised values set on a voice with the designed conversions written out by
// hand, independently of the plug-in's parameter table: the engine tests' and the plug-in tests'
// oracle for what the parameter path sets.
#ifndef BRUMVEX_TESTS_ENGINE_PATCH_BY_HAND_H
#define BRUMVEX_TESTS_ENGINE_PATCH_BY_HAND_H

#include <cmath>

#include "engine/math.h"
#include "engine/synth_engine.h"

using namespace brumvex;

// Envelope time: v squared (in double, stored as a float) times k ms, at least 2.5 ms.
inline float timeByHand(float v, float k) {
    const float t = static_cast<float>(std::pow(static_cast<double>(v), 2.0)) * k;
    return t < 2.5f ? 2.5f : t;
}

// Voice is SynthEngine or any voice with the same setters; v holds parameter i at index i.
template <typename Voice> void setPatchByHand(Voice &e, const float *v) {
    e.setChorusDepth(v[0]);
    e.setChorusRange(v[1]);
    e.setChorusRate(v[2]);
    e.setLfoTarget(0, static_cast<int>(std::floor(lerp(0.0f, 7.0f, v[3]))));
    e.setLfoAmount(0, v[4]);
    e.setLfoRate(0, v[5]);
    e.setLfoTarget(1, static_cast<int>(std::floor(lerp(0.0f, 7.0f, v[6]))));
    e.setLfoAmount(1, v[7]);
    e.setLfoRate(1, v[8]);
    e.setAttack(EnvelopeId::Amp, timeByHand(v[9], 1000.0f));
    e.setDecay(EnvelopeId::Amp, timeByHand(v[10], 1000.0f));
    e.setSustain(EnvelopeId::Amp, v[11]);
    e.setRelease(EnvelopeId::Amp, timeByHand(v[12], 2000.0f));
    e.setAttack(EnvelopeId::Filter, timeByHand(v[13], 1500.0f));
    e.setDecay(EnvelopeId::Filter, timeByHand(v[14], 1500.0f));
    e.setSustain(EnvelopeId::Filter, v[15]);
    e.setRelease(EnvelopeId::Filter, timeByHand(v[16], 1500.0f));
    e.setFilterEnvAmount(v[17]);
    e.setFilterResonance((1.0f - v[18]) * 0.95f + 0.05f);
    const float cutoff = v[19] * 18000.0f;
    e.setBaseCutoff(cutoff >= 50.0f ? cutoff : 50.0f);
    for (int k = 0; k < 3; ++k) {
        const int base = k == 0 ? 20 : k == 1 ? 25 : 29;
        e.setOscillatorVolume(k, v[base]);
        e.setWave(k, static_cast<int>(std::floor(lerp(0.0f, 10.0f, v[base + 1]))));
        e.setOscillatorRange(k, std::floor(lerp(-12.0f, 12.0f, v[base + 2])));
        e.setOscillatorFine(k, lerp(-1.0f, 1.0f, v[base + 3]) * 0.5f);
    }
    e.setFmAmount(v[24]);
    e.setShaperAmount(v[33]);
}

#endif
