// Off-line wave tools: harmonic analysis, the wave builder, console prints, the generated-source
// emitter and the binary ".dat" waveform file. The plug-in never calls them.
#ifndef BRUMVEX_WAVEBANK_WAVE_TOOLS_H
#define BRUMVEX_WAVEBANK_WAVE_TOOLS_H

#include "wavebank/harmonics.h"
#include "wavebank/wave_builder.h"
#include "wavebank/wave_construction.h"
#include "wavebank/wave_file.h"
#include "wavebank/wave_print.h"
#include "wavebank/wave_source.h"

#endif
