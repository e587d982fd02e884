// Harmonic analysis of one sampled period: the HARMONICS record and its owning handle.
#ifndef BRUMVEX_WAVEBANK_HARMONICS_H
#define BRUMVEX_WAVEBANK_HARMONICS_H

#include <cstdint>
#include <memory>
#include <vector>

namespace brumvex {

// Harmonic content of one period. Both arrays hold count/2 + 1 entries (at least 1); numHarm of
// them are in use. Entry 0 is the DC term.
struct HARMONICS {
    int32_t numHarm;
    double *harmVolume; // largest harmonic 1.0; entry 0 is minus the DC magnitude on that scale
    double *harmPhase;  // in units of pi; 0 for DC and for harmonics too weak to have a phase
};

// Unnormalised magnitude below which a harmonic has no phase and counts as absent: the harmonics
// that are exactly zero in a source show only rounding noise.
constexpr double kAbsentMagnitude = 1e-5;

// Releases both arrays and the record.
void free_harmonics(HARMONICS *h);

struct HarmonicsDeleter {
    void operator()(HARMONICS *h) const { free_harmonics(h); }
};
using HarmonicsPtr = std::unique_ptr<HARMONICS, HarmonicsDeleter>;

// Direct Fourier analysis of one period of count samples (an odd last sample is ignored).
// Fewer than two samples, or a period without harmonic content, gives numHarm 1 and all
// entries 0.
HarmonicsPtr analyse_harmonics(const float *samples, int count);

// analyse_harmonics, also giving the unnormalised magnitude of every bin (count/2 + 1 entries),
// which tells an absent harmonic from a weak one.
HarmonicsPtr analyse_harmonics_measured(const float *samples, int count,
                                        std::vector<double> &magnitude);

} // namespace brumvex

#endif
