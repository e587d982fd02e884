// A voice's settings a group at a time, in the engine's own units: the example programs and the
// engine benchmark write their patches with these.
#ifndef BRUMVEX_EXAMPLES_PATCH_SETTERS_H
#define BRUMVEX_EXAMPLES_PATCH_SETTERS_H

#include "engine/synth_engine.h"

namespace brumvex {

// Bank waveform index, volume, and transposition and fine tuning in semitones.
inline void setOscillator(SynthEngine &e, int i, int wave, float volume, float range, float fine) {
    e.setWave(i, wave);
    e.setOscillatorVolume(i, volume);
    e.setOscillatorRange(i, range);
    e.setOscillatorFine(i, fine);
}

// Attack, decay and release in ms, sustain as a level.
inline void setEnvelope(SynthEngine &e, EnvelopeId env, float attack, float decay, float sustain,
                        float release) {
    e.setAttack(env, attack);
    e.setDecay(env, decay);
    e.setSustain(env, sustain);
    e.setRelease(env, release);
}

// The filter envelope's amount, the base cutoff in Hz and the damping.
inline void setFilter(SynthEngine &e, float envAmount, float cutoff, float damping) {
    e.setFilterEnvAmount(envAmount);
    e.setBaseCutoff(cutoff);
    e.setFilterResonance(damping);
}

// Modulation target (lfo_target.h), depth and rate in Hz.
inline void setLfo(SynthEngine &e, int lfo, int target, float amount, float hz) {
    e.setLfoTarget(lfo, target);
    e.setLfoAmount(lfo, amount);
    e.setLfoRate(lfo, hz);
}

} // namespace brumvex

#endif
