// The construction rule of the eleven built-in waveforms: source period, table count and
// harmonic count per waveform, in bank order.
#ifndef BRUMVEX_WAVEBANK_BUILTIN_RULE_H
#define BRUMVEX_WAVEBANK_BUILTIN_RULE_H

#include "wavebank/wave_construction.h"

namespace brumvex {

constexpr int kBuiltinRuleCount = 11;
constexpr int kBuiltinSourceSize = 256;

struct BuiltinWaveRule {
    const char *name;
    int numTables;
    int maxHarm;
    WaveOptions options;
};

// In bank order: index i here is bank index i.
extern const BuiltinWaveRule kBuiltinWaveRules[kBuiltinRuleCount];

// Bank index of the built-in waveform called name, or -1.
int find_builtin_wave(const char *name);

// Fills source[0..kBuiltinSourceSize-1] with the source period of built-in waveform index.
void builtin_source(int index, double *source);

// Computes built-in waveform index from its rule, with the spectrum in double precision.
// Returns null for an index outside 0..kBuiltinRuleCount-1.
WavePtr make_builtin_wave(int index);

} // namespace brumvex

#endif
