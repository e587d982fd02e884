// Stereo chorus: two delay lines swept in opposite directions by their own LFOs.
#pragma once

#include "engine/delay_line.h"
#include "engine/lfo.h"

class Chorus {
public:
    static constexpr int kUpdateInterval = 20;

    Lfo lfoA, lfoB;
    DelayLine lineA, lineB;
    float depth = 0.4f;
    float delayA = 23.45f;
    float delayB = 12.34f;
    int updateCounter = 0;
    float output[2] = {0.0f, 0.0f};

    Chorus() { init(44100); }
    Chorus(const Chorus &) = delete;
    Chorus &operator=(const Chorus &) = delete;

    // Precondition for both: rate > 0.
    void init(int rate);
    // Keeps depth, delays, LFO rates and phases, and the lines' contents.
    void setSampleRate(int rate);

    // Returns output[0] (line A) and output[1] (line B), valid until the next call.
    const float *process(float x) {
        if (++updateCounter >= kUpdateInterval) {
            const float a = lfoA.tick();
            lineA.setDelay((a * depth + 1.0f) * delayA);
            const float b = lfoB.tick();
            lineB.setDelay((1.0f - b * depth) * delayB);
            updateCounter = 0;
        }
        output[0] = lineA.process(x) * depth + x;
        output[1] = lineB.process(x) * depth + x;
        return output;
    }
};
