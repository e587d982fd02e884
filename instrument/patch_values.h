// A program's kNumParams normalised values written by parameter name, not by position: the
// patches of tests, benchmarks and examples. Header only, so that a program that loads the
// plug-in through its entry point and links nothing of the instrument can use it too.
#ifndef BRUMVEX_INSTRUMENT_PATCH_VALUES_H
#define BRUMVEX_INSTRUMENT_PATCH_VALUES_H

#include <initializer_list>

#include "instrument/parameter_table.h"

namespace brumvex {

class PatchValues {
public:
    struct Entry {
        Param param;
        float value; // normalised, as a program holds it
    };

    // Every value 0, then the entries in order.
    constexpr PatchValues(std::initializer_list<Entry> entries = {}) { set(entries); }

    constexpr PatchValues &set(Param p, float value) {
        values[paramIndex(p)] = value;
        return *this;
    }
    constexpr PatchValues &set(std::initializer_list<Entry> entries) {
        for (const Entry &e : entries)
            values[paramIndex(e.param)] = e.value;
        return *this;
    }
    // A copy with the entries changed.
    constexpr PatchValues with(std::initializer_list<Entry> entries) const {
        PatchValues changed = *this;
        changed.set(entries);
        return changed;
    }

    constexpr float &operator[](Param p) { return values[paramIndex(p)]; }
    constexpr float operator[](Param p) const { return values[paramIndex(p)]; }
    // The kNumParams values in host index order.
    constexpr float *data() { return values; }
    constexpr const float *data() const { return values; }

private:
    float values[kNumParams] = {};
};

} // namespace brumvex

#endif
