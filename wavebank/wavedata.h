// Records that describe a band-limited waveform: a family of single-period tables, each in two
// versions (fewer and more harmonics), and the lookup that picks a table by harmonic room.
// Generated waveform sources include this header by this name; the build compiles them inside
// namespace brumvex.
#ifndef BRUMVEX_WAVEBANK_WAVEDATA_H
#define BRUMVEX_WAVEBANK_WAVEDATA_H

#include <cstdint>

namespace brumvex {

// One band-limited period in two versions. Each data array holds size + 3 values: one period
// continued by its first three elements, so a four-point read from any element 0..size-1
// stays inside the array.
struct WAVETABLE {
    int32_t size;   // samples in one period
    int32_t hfHarm; // harmonics in hfData (top of this table's pitch range)
    int32_t lfHarm; // harmonics in lfData (bottom of the range); at least hfHarm
    float *lfData;
    float *hfData;
};

constexpr int kMaxWaveTables = 1024;

// One waveform. table[0..numTables-1] are in use, by increasing harmonic count.
struct WAVEDATA {
    char waveName[64]; // zero-terminated
    int32_t numTables; // 1..kMaxWaveTables
    int32_t maxHarm;   // highest harmonic; the length of lookup
    int *lookup;       // lookup[k-1]: table to play when k harmonics fit below Nyquist
    WAVETABLE *table[kMaxWaveTables];
};

} // namespace brumvex

#endif
