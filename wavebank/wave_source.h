// The source emitter: a waveform written as generated C++ source, the form in which the
// built-in waveforms reach the plug-in.
#ifndef BRUMVEX_WAVEBANK_WAVE_SOURCE_H
#define BRUMVEX_WAVEBANK_WAVE_SOURCE_H

#include "wavebank/wavedata.h"

namespace brumvex {

// True when name can name generated source: a C identifier.
bool is_source_name(const char *name);

// Writes waveName.cpp and waveName.h into dir (nullptr: the current directory). A waveName that
// is not a C identifier is refused. Returns false when the record is unusable (including a NaN
// or infinite table value) or a file could not be created or completely written; a partly
// written file is removed.
bool write_wave_source(const WAVEDATA *wd, const char *dir = nullptr);

} // namespace brumvex

#endif
