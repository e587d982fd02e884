// Chorus set-up.
#include "engine/chorus.h"

void Chorus::init(int rate) {
    delayA = 23.45f;
    delayB = 12.34f;
    depth = 0.4f;
    lineA.init(rate);
    lineB.init(rate);
    lfoA.init(rate);
    lfoA.setRate(0.12f);
    lfoB.init(rate);
    lfoB.setRate(0.322f);
    updateCounter = 0;
    output[0] = 0.0f;
    output[1] = 0.0f;
}

void Chorus::setSampleRate(int rate) {
    lineA.setSampleRate(rate);
    lineB.setSampleRate(rate);
    lfoA.setSampleRate(rate);
    lfoB.setSampleRate(rate);
}
