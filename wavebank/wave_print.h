// Console prints of the wave tools: a harmonic analysis and a waveform's tables and lookup.
#ifndef BRUMVEX_WAVEBANK_WAVE_PRINT_H
#define BRUMVEX_WAVEBANK_WAVE_PRINT_H

#include "wavebank/harmonics.h"
#include "wavebank/wavedata.h"

#include <cstdio>

namespace brumvex {

void print_harmonics(const HARMONICS *h, FILE *out = stdout);

// Prints name and counts, the tables, then the lookup, calling pause (when given) with out
// after each of the three sections; a program on a terminal waits for a key there.
void print_wave_info(const WAVEDATA *wd, FILE *out = stdout, void (*pause)(FILE *out) = nullptr);

} // namespace brumvex

#endif
