// The one routine that turns a harmonic spectrum into a band-limited WAVEDATA, shared by the
// built-in waveforms and build_wave.
#ifndef BRUMVEX_WAVEBANK_WAVE_CONSTRUCTION_H
#define BRUMVEX_WAVEBANK_WAVE_CONSTRUCTION_H

#include "wavebank/wavedata.h"

#include <memory>

namespace brumvex {

// Bounds on what a waveform may declare; they keep a corrupt file or a wrong call from asking
// for gigabytes.
constexpr int kMaxWaveHarmonics = 1 << 16;
constexpr int kMaxWaveTableSize = 1 << 20;

// How the tables of a waveform are laid out.
struct WaveOptions {
    int topHarm = 0;   // 0: the last table holds maxHarm harmonics; else it holds topHarm
    int tableSize = 0; // 0: each table has max(32, 2 x lfHarm) samples; else all have tableSize
};

// Releases a record made by construct_wave, build_wave or read_wave_file (not a built-in one,
// whose arrays are constant data: those go with BuiltinWavePtr).
void free_wave(WAVEDATA *wd);

struct WaveDeleter {
    void operator()(WAVEDATA *wd) const { free_wave(wd); }
};
// Owns a record whose tables and arrays were all allocated for it.
using WavePtr = std::unique_ptr<WAVEDATA, WaveDeleter>;

// Builds a waveform with numTables tables from amplitude[k] and phase[k] (radians),
// k = 0..maxHarm; entry 0 (DC) is ignored and an amplitude of exactly 0 marks an absent harmonic.
// numTables must lie in 1..min(kMaxWaveTables, maxHarm); options.topHarm, when set, must lie
// above the second-last table's boundary and at most maxHarm; options.tableSize, when set, must
// hold the last table's harmonics. Returns null when any of that fails. The record owns every
// array it points to.
WavePtr construct_wave(const char *name, const double *amplitude, const double *phase, int maxHarm,
                       int numTables, const WaveOptions &options = {});

} // namespace brumvex

#endif
