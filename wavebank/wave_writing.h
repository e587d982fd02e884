// What the source emitter and the ".dat" writer share: the record check, file paths and the
// all-or-nothing finish of a written file.
#ifndef BRUMVEX_WAVEBANK_WAVE_WRITING_H
#define BRUMVEX_WAVEBANK_WAVE_WRITING_H

#include "wavebank/wavedata.h"

#include <cstdio>
#include <string>

namespace brumvex {

constexpr int kWaveNameField = 64;

// Index of the first NaN or infinity among count values, or -1 when all are finite.
int first_non_finite(const float *data, int count);

// A record the writers can put out whole, and that read_wave_file would accept back.
bool writable_record(const WAVEDATA *wd);

// dir/name + extension; a null or empty dir is the current directory.
std::string output_path(const char *dir, const char *name, const char *extension);

// Closes file and keeps it only when every write and the close succeeded.
bool finish_file(FILE *file, const std::string &path, bool written);

} // namespace brumvex

#endif
