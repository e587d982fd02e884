// Envelope set-up: every division of the envelope happens here, never per sample.
#include "engine/envelope.h"

namespace brumvex {

namespace {
float atLeast(float value, float bound) {
    return value > bound ? value : bound;
}

// The level the decay stage falls through. A soft last note leaves the peak below the sustain;
// the difference would then make the decay rise and stick at full level for every later note,
// whatever its velocity, so the step falls back to the span of a full-velocity note.
float decaySpan(float peak, float sustain) {
    const float span = peak - sustain;
    return span > 0.0f ? span : 1.0f - sustain;
}
} // namespace

void Envelope::init(int rate) {
    sampleRate = static_cast<float>(rate);
    level = 0.0f;
    stage = EnvStage::Idle;
    peak = 1.0f;
    sustain = 0.5f;
    decayTarget = 0.0f;
    attackMs = 10.0f;
    decayMs = 20.0f;
    releaseMs = 30.0f;
    attackLevel = 1.0f;
    decayLevel = 0.5f;
    releaseLevel = 0.5f;
    setSampleRate(rate);
}

void Envelope::setSampleRate(int rate) {
    sampleRate = static_cast<float>(rate);
    attackStep = attackLevel / samplesIn(attackMs);
    decayStep = decayLevel / samplesIn(decayMs);
    releaseStep = releaseLevel / samplesIn(releaseMs);
}

void Envelope::setAttack(float ms) {
    ms = atLeast(ms, 1.0f);
    attackMs = ms;
    attackLevel = peak;
    attackStep = attackLevel / samplesIn(ms);
}

void Envelope::setDecay(float ms) {
    ms = atLeast(ms, 1.0f);
    decayMs = ms;
    decayLevel = decaySpan(peak, sustain);
    decayStep = decayLevel / samplesIn(ms);
}

void Envelope::setRelease(float ms) {
    ms = atLeast(ms, 1.0f);
    releaseMs = ms;
    releaseLevel = sustain;
    releaseStep = releaseLevel / samplesIn(ms);
}

// The decay and release steps both depend on the sustain: recomputed from the stored times.
void Envelope::setSustain(float s) {
    sustain = atLeast(s, 0.01f);
    setDecay(decayMs);
    setRelease(releaseMs);
}

} // namespace brumvex
