// Loaders of the eleven built-in waveforms, generated at build time by wavegen, in bank order.
#ifndef BRUMVEX_WAVEBANK_BUILTIN_WAVES_H
#define BRUMVEX_WAVEBANK_BUILTIN_WAVES_H

#include "wavebank/wavedata.h"

#include <memory>

namespace brumvex {

constexpr int kBuiltinWaveCount = 11;
// A bank holds at most this many waveforms: the engine's, and the names the instrument keeps of
// them.
constexpr int kMaxBankWaves = 32;
static_assert(kBuiltinWaveCount <= kMaxBankWaves, "the built-in waveforms fit a bank");

// Bank indices, the order the wave selections and the editor's menus use.
enum BuiltinWave : int {
    kWaveSine,
    kWaveTriangle,
    kWaveSquare,
    kWaveSawtooth,
    kWaveAbsSine,
    kWaveHalfSine,
    kWaveHalfTriangle,
    kWaveSquare10,
    kWaveSquare20,
    kWaveSquare30,
    kWaveSquare40,
};
static_assert(kWaveSquare40 + 1 == kBuiltinWaveCount, "one index per built-in waveform");

// A built-in record's table[0..numTables-1] are each a `new WAVETABLE`; lookup, lfData and
// hfData point into constant arrays of the program and must never be freed. Entries of table[]
// from numTables on are not initialised. BuiltinWaveDeleter releases a record so: it deletes
// every table in use, then the record; the arrays stay.
struct BuiltinWaveDeleter {
    void operator()(WAVEDATA *wd) const {
        for (int t = 0; t < wd->numTables; ++t)
            delete wd->table[t];
        delete wd;
    }
};
using BuiltinWavePtr = std::unique_ptr<WAVEDATA, BuiltinWaveDeleter>;

// Built-in waveform index (0..kBuiltinWaveCount-1, else null: "sine" to "square40", in bank
// order) loaded into its owning handle.
BuiltinWavePtr builtin_wave(int index);

// The same waveform as builtin_wave loads, but loaded once per process, at the first call from
// any thread, and shared by every caller: read-only, and kept until the process (or the library)
// ends. Null outside 0..kBuiltinWaveCount-1.
const WAVEDATA *shared_builtin_wave(int index);

} // namespace brumvex

#endif
