// Linear-segment ADSR envelope with a gently curved output, one tick per sample.
#pragma once

enum class EnvStage : int { Idle = 0, Attack = 1, Decay = 2, Sustain = 3, Release = 4 };

class Envelope {
public:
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

    Envelope() { init(44100); }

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
    bool isActive() const { return stage != EnvStage::Idle; }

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

private:
    float samplesIn(float ms) const { return ms * sampleRate / 1000.0f; }
};
