// Envelope set-up: every division of the envelope happens here, never per sample.
#include "engine/envelope.h"

namespace {
float atLeast(float value, float bound) {
    return value > bound ? value : bound;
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
    decayLevel = peak - sustain;
    decayStep = decayLevel / samplesIn(ms);
}

void Envelope::setRelease(float ms) {
    ms = atLeast(ms, 1.0f);
    releaseMs = ms;
    releaseLevel = sustain;
    releaseStep = releaseLevel / samplesIn(ms);
}

void Envelope::setSustain(float s) {
    s = atLeast(s, 0.01f);
    sustain = s;
    decayMs = atLeast(decayMs, 1.0f);
    releaseMs = atLeast(releaseMs, 1.0f);
    decayLevel = peak - s;
    decayStep = decayLevel / samplesIn(decayMs);
    releaseLevel = s;
    releaseStep = releaseLevel / samplesIn(releaseMs);
}
