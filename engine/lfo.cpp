// LFO set-up: the sine table and the per-sample step.
#include "engine/lfo.h"

#include "engine/float_math.h"

namespace brumvex {

const float *Lfo::sharedSineTable() {
    struct Table {
        float entries[kTableSize + 1];
        Table() {
            // The angle is a float product; the sine is the double one rounded to float.
            for (int i = 0; i <= kTableSize; ++i) {
                const float angle = static_cast<float>(i) * 0.0030679617f;
                entries[i] = floatSin(angle);
            }
        }
    };
    static const Table table;
    return table.entries;
}

void Lfo::init(int rate) {
    position = 0.0f;
    stepPerHz = static_cast<float>(kTableSize) / static_cast<float>(rate);
    setRate(rateHz);
}

void Lfo::setSampleRate(int rate) {
    stepPerHz = static_cast<float>(kTableSize) / static_cast<float>(rate);
    setRate(rateHz);
}

void Lfo::setRate(float hz) {
    rateHz = hz;
    float s = hz * stepPerHz;
    // Keeps every table read in range: one wrap per tick handles any step in [0, size); a
    // negative or NaN step would walk the position below 0.
    if (!(s >= 0.0f))
        s = 0.0f;
    if (s > static_cast<float>(kTableSize / 2))
        s = static_cast<float>(kTableSize / 2);
    step = s;
}

} // namespace brumvex
