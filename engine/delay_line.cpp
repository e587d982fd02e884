// Delay line set-up.
#include "engine/delay_line.h"

namespace brumvex {

void DelayLine::init(int rate) {
    restart(rate);
    clear();
}

void DelayLine::restart(int rate) {
    writeIndex = 0;
    readIndex = 0;
    weightCurrent = 0.0f;
    weightNext = 1.0f;
    setSampleRate(rate);
}

void DelayLine::clear() {
    for (int i = 0; i < kSize; ++i)
        buffer[i] = 0.0f;
}

void DelayLine::setSampleRate(int rate) {
    samplesPerMs = static_cast<float>(rate) / 1000.0f;
}

} // namespace brumvex
