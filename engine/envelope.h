// Linear-segment ADSR envelope with a gently curved output, one tick per sample.
#ifndef BRUMVEX_ENGINE_ENVELOPE_H
#define BRUMVEX_ENGINE_ENVELOPE_H

#include <xmmintrin.h>

#include "engine/constants.h"

namespace brumvex {

enum class EnvStage : int { Idle = 0, Attack = 1, Decay = 2, Sustain = 3, Release = 4 };

class Envelope {
public:
    Envelope() { init(kReferenceSampleRate); }

    void init(int rate);
    // Keeps times, sustain, level and stage; only the per-sample steps follow the new rate.
    void setSampleRate(int rate);

    void setAttack(float ms);
    void setDecay(float ms);
    void setRelease(float ms);
    void setSustain(float s);

    void gateOn(float velocity) {
        decayTarget = velocity * sustain;
        peak = velocity;
        stage = EnvStage::Attack;
    }
    void gateOff() { stage = EnvStage::Release; }
    // Silent at once: idle at level 0. Times, sustain and the last velocity stay.
    void silence() {
        level = 0.0f;
        stage = EnvStage::Idle;
    }
    bool isActive() const { return stage != EnvStage::Idle; }
    // Sustaining at a level within [0, 1]: every tick leaves the level as it is and returns
    // heldOutput() until a gate or setting moves it.
    bool isHolding() const { return stage == EnvStage::Sustain && level >= 0.0f && level <= 1.0f; }
    float heldOutput() const { return level * (level / 2.0f + 0.5f); }

    float getSampleRate() const { return sampleRate; }
    float getLevel() const { return level; }
    EnvStage getStage() const { return stage; }
    // The per-sample steps of the three moving stages.
    float getAttackStep() const { return attackStep; }
    float getDecayStep() const { return decayStep; }
    float getReleaseStep() const { return releaseStep; }
    float getSustain() const { return sustain; }
    // The level the decay stage ends at and the peak the attack stage ends at, both set by gateOn.
    float getDecayTarget() const { return decayTarget; }
    float getPeak() const { return peak; }
    float getAttackMs() const { return attackMs; }
    float getDecayMs() const { return decayMs; }
    float getReleaseMs() const { return releaseMs; }

    float tick() {
        switch (stage) {
        case EnvStage::Idle:
        case EnvStage::Sustain:
            // The level does not move here and the previous tick left it clamped.
            return level * (level / 2.0f + 0.5f);
        case EnvStage::Attack:
            level += attackStep;
            if (level >= peak) {
                stage = EnvStage::Decay;
                level = peak;
            }
            break;
        case EnvStage::Decay:
            level -= decayStep;
            if (level <= decayTarget) {
                stage = EnvStage::Sustain;
                level = decayTarget;
            }
            break;
        case EnvStage::Release:
            level -= releaseStep;
            if (level <= 0.0f) {
                level = 0.0f;
                stage = EnvStage::Idle;
            }
            break;
        }
        if (level < 0.0f)
            level = 0.0f;
        if (level > 1.0f)
            level = 1.0f;
        return level * (level / 2.0f + 0.5f);
    }

    // The outputs of up to n ticks into out[0..n-1], bit for bit those of tick; with stopAtIdle
    // it stops before a tick that would find the stage idle. Returns the number of ticks done.
    [[gnu::always_inline]] int tickRun(float *out, int n, bool stopAtIdle) {
        return ticks<true>(out, n, stopAtIdle);
    }
    // n ticks whose outputs are not needed; n >= 0.
    [[gnu::always_inline]] void advance(int n) { ticks<false>(nullptr, n, false); }

private:
    // Only the tests that start an envelope mid-stage.
    friend class EnvelopeProbe;

    float sampleRate = 0.0f;
    float level = 0.0f;
    float attackStep = 0.0f;
    float decayStep = 0.0f;
    float releaseStep = 0.0f;
    float sustain = 0.5f;
    float decayTarget = 0.0f;
    float peak = 1.0f;
    float attackMs = 10.0f;
    float decayMs = 20.0f;
    float releaseMs = 30.0f;
    EnvStage stage = EnvStage::Idle;

    // Numerators of the three steps as the setters last formed them (they depend on the peak and
    // sustain of that moment), so that a new sample rate re-derives exactly the steps those
    // setters would have given at that rate.
    float attackLevel = 1.0f;
    float decayLevel = 0.5f;
    float releaseLevel = 0.5f;

    float samplesIn(float ms) const { return ms * sampleRate / 1000.0f; }

    template <bool kOutput, bool kRising>
    static bool stageTicks(float &level, float step, float end, float *out, int &k, int n);
    template <bool kOutput> int ticks(float *out, int n, bool stopAtIdle);
};

// Ticks of one rising (attack) or falling (decay, release) stage from out[k] on, at most up to
// tick n. Returns true where the stage reached `end`. Leaving the loop at the stage's end keeps a
// select out of the level's chain.
template <bool kOutput, bool kRising>
inline bool Envelope::stageTicks(float &level, float step, float end, float *out, int &k, int n) {
    float l = level;
    int i = k;
    bool ended = false;
    while (i < n) {
        if (kRising)
            l += step;
        else
            l -= step;
        if (kRising ? l >= end : l <= end) {
            l = end;
            ended = true;
        }
        if (l < 0.0f)
            l = 0.0f;
        if (l > 1.0f)
            l = 1.0f;
        if (kOutput)
            out[i] = l * (l / 2.0f + 0.5f);
        ++i;
        if (ended)
            break;
    }
    level = l;
    k = i;
    return ended;
}

template <bool kOutput>
[[gnu::always_inline]] inline int Envelope::ticks(float *out, int n, bool stopAtIdle) {
    float l = level;
    int k = 0;
    while (k < n) {
        if (stage == EnvStage::Attack) {
            if (stageTicks<kOutput, true>(l, attackStep, peak, out, k, n))
                stage = EnvStage::Decay;
        } else if (stage == EnvStage::Decay) {
            if (stageTicks<kOutput, false>(l, decayStep, decayTarget, out, k, n))
                stage = EnvStage::Sustain;
        } else if (stage == EnvStage::Release) {
            if (stageTicks<kOutput, false>(l, releaseStep, 0.0f, out, k, n))
                stage = EnvStage::Idle;
        } else {
            if (stage == EnvStage::Idle && stopAtIdle)
                break;
            // Sustain or idle: the first tick clamps the level, later ticks change nothing.
            if (l < 0.0f)
                l = 0.0f;
            if (l > 1.0f)
                l = 1.0f;
            if (kOutput) {
                const float y = l * (l / 2.0f + 0.5f);
                const __m128 y4 = _mm_set1_ps(y);
                for (; k + 4 <= n; k += 4)
                    _mm_storeu_ps(out + k, y4);
                for (; k < n; ++k)
                    out[k] = y;
            }
            k = n;
        }
    }
    level = l;
    return k;
}

} // namespace brumvex

#endif
