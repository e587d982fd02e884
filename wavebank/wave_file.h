// The binary ".dat" waveform file: little-endian, no header; hfData before lfData per table.
#ifndef BRUMVEX_WAVEBANK_WAVE_FILE_H
#define BRUMVEX_WAVEBANK_WAVE_FILE_H

#include "wavebank/wave_construction.h"
#include "wavebank/wavedata.h"

#include <string>

namespace brumvex {

// Writes waveName.dat into dir (nullptr: the current directory). Returns false when the record
// is unusable (including a NaN or infinite table value) or the file could not be created or
// completely written; a partly written file is removed.
bool write_wave_file(const WAVEDATA *wd, const char *dir = nullptr);

// Reads a ".dat" file. Returns nullptr, with a reason in *error when error is given, for a file
// that cannot be opened, ends early, carries data after its last table, or declares counts out
// of bounds (name without terminating zero, maxHarm outside 1..kMaxWaveHarmonics, numTables
// outside 1..kMaxWaveTables, a lookup entry outside 0..numTables-1, size outside
// 1..kMaxWaveTableSize, hfHarm below 1 or lfHarm below hfHarm), or holds a table value that is
// NaN or infinite.
WavePtr read_wave_file(const char *path, std::string *error = nullptr);

} // namespace brumvex

#endif
