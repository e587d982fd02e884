// Sine LFO read from a 2048-step table with linear interpolation.
#pragma once

#include "engine/math.h"

class Lfo {
public:
    static constexpr int kTableSize = 2048;

    // One full period plus the closing entry sin(2 pi) for interpolation.
    float sineTable[kTableSize + 1];
    float position = 0.0f;
    float step = 0.0f;
    float stepPerHz = 0.0f;
    // The rate as last set, kept so that a new sample rate can re-derive the step.
    float rateHz = 0.0f;

    Lfo() { init(44100); }
    Lfo(const Lfo &) = delete;
    Lfo &operator=(const Lfo &) = delete;

    // Precondition for both: rate > 0.
    void init(int rate);
    // Keeps the rate in Hz and the phase.
    void setSampleRate(int rate);
    void setRate(float hz);

    float tick() {
        // The interval is chosen before the step and the fraction measured after it.
        const int i = fastFloor(position);
        position = position + step;
        const float frac = position - static_cast<float>(i);
        if (position >= static_cast<float>(kTableSize))
            position -= static_cast<float>(kTableSize);
        return (1.0f - frac) * sineTable[i] + frac * sineTable[i + 1];
    }
};
