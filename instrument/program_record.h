// One program of the plug-in: a name and the 34 normalised parameter values.
#ifndef BRUMVEX_INSTRUMENT_PROGRAM_RECORD_H
#define BRUMVEX_INSTRUMENT_PROGRAM_RECORD_H

namespace brumvex {

constexpr int kNumParams = 34;
constexpr int kNumPrograms = 128;

struct ProgramRecord {
    char name[64];            // zero-terminated; the bank file keeps the first 32 bytes
    float values[kNumParams]; // element i is parameter i, normalised 0..1
};

} // namespace brumvex

#endif
