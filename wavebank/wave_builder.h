// The wave builder: a complete band-limited waveform from one sampled source period.
#ifndef BRUMVEX_WAVEBANK_WAVE_BUILDER_H
#define BRUMVEX_WAVEBANK_WAVE_BUILDER_H

#include "wavebank/wave_construction.h"
#include "wavebank/wavedata.h"

namespace brumvex {

// Builds a waveform from a 256-sample source period with numTables tables (at most as many as
// the source has harmonics; more are reduced to that). Returns nullptr for a missing name or
// samples, a name of 64 characters or more, numTables below 1 or above kMaxWaveTables, a source
// without harmonic content, or options the tables cannot meet.
WavePtr build_wave(const char *name, const float *samples, int numTables,
                   const WaveOptions &options = {});

} // namespace brumvex

#endif
