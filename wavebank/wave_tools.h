// Off-line wave tools: harmonic analysis, the wave builder, console prints, the generated-source
// emitter and the binary ".dat" waveform file. The plug-in never calls them.
#ifndef BRUMVEX_WAVE_TOOLS_H
#define BRUMVEX_WAVE_TOOLS_H

#include "wavebank/wave_construction.h"
#include "wavebank/wavedata.h"

#include <cstdint>
#include <cstdio>
#include <string>

// Harmonic content of one period. Both arrays hold count/2 + 1 entries (at least 1); numHarm of
// them are in use. Entry 0 is the DC term.
struct HARMONICS {
    int32_t numHarm;
    double *harmVolume; // largest harmonic 1.0; entry 0 is minus the DC magnitude on that scale
    double *harmPhase;  // in units of pi; 0 for DC and for harmonics too weak to have a phase
};

// Direct Fourier analysis of one period of count samples (an odd last sample is ignored).
// Fewer than two samples, or a period without harmonic content, gives numHarm 1 and all
// entries 0. Release with free_harmonics.
HARMONICS *analyse_harmonics(const float *samples, int count);
void free_harmonics(HARMONICS *h);
void print_harmonics(const HARMONICS *h, FILE *out = stdout);

// Builds a waveform from a 256-sample source period with numTables tables (at most as many as
// the source has harmonics; more are reduced to that). Returns nullptr for a missing name or
// samples, a name of 64 characters or more, numTables below 1 or above kMaxWaveTables, a source
// without harmonic content, or options the tables cannot meet. Release with free_wave.
WAVEDATA *build_wave(const char *name, const float *samples, int numTables,
                     const WaveOptions &options = {});

// Prints name, counts, tables and lookup. When standard input is a terminal it waits for a key
// after each of the three sections; otherwise it does not wait.
void print_wave_info(const WAVEDATA *wd, FILE *out = stdout);

// True when name can name generated source: a C identifier.
bool is_source_name(const char *name);

// Write waveName.cpp and waveName.h (generated source), or waveName.dat, into dir (nullptr: the
// current directory). A waveName that is not a C identifier is refused. Return false when the
// record is unusable (including a NaN or infinite table value) or a file could not be created or
// completely written; a partly written file is removed.
bool write_wave_source(const WAVEDATA *wd, const char *dir = nullptr);
bool write_wave_file(const WAVEDATA *wd, const char *dir = nullptr);

// Reads a ".dat" file. Returns nullptr, with a reason in *error when error is given, for a file
// that cannot be opened, ends early, carries data after its last table, or declares counts out
// of bounds (name without terminating zero, maxHarm outside 1..kMaxWaveHarmonics, numTables
// outside 1..kMaxWaveTables, a lookup entry outside 0..numTables-1, size outside
// 1..kMaxWaveTableSize, hfHarm below 1 or lfHarm below hfHarm), or holds a table value that is
// NaN or infinite. Release with free_wave.
WAVEDATA *read_wave_file(const char *path, std::string *error = nullptr);

#endif
