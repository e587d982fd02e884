// Delay line set-up.
#include "engine/delay_line.h"

namespace brumvex {

void DelayLine::init(int rate) {
    writeIndex = 0;
    readIndex = 0;
    weightCurrent = 0.0f;
    weightNext = 1.0f;
    setSampleRate(rate);
    for (float &sample : buffer)
        sample = 0.0f;
}

void DelayLine::clear() {
    for (float &sample : buffer)
        sample = 0.0f;
}

void DelayLine::setSampleRate(int rate) {
    samplesPerMs = static_cast<float>(rate) / 1000.0f;
}

} // namespace brumvex
