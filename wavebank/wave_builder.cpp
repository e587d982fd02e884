// build_wave: the harmonic analysis of a source period fed to the construction rule.
#include "wavebank/wave_builder.h"

#include "wavebank/harmonics.h"
#include "wavebank/math_constants.h"

#include <algorithm>
#include <vector>

namespace brumvex {

namespace {

constexpr int kSourceSize = 256;

} // namespace

WavePtr build_wave(const char *name, const float *samples, int numTables,
                   const WaveOptions &options) {
    if (name == nullptr || samples == nullptr || numTables < 1 || numTables > kMaxWaveTables)
        return nullptr;
    std::vector<double> magnitude;
    const HarmonicsPtr h = analyse_harmonics_measured(samples, kSourceSize, magnitude);
    const int maxHarm = h->numHarm - 1;
    std::vector<double> amplitude(maxHarm + 1, 0.0);
    std::vector<double> phase(maxHarm + 1, 0.0);
    bool anyHarmonic = false;
    for (int k = 1; k <= maxHarm; ++k) {
        if (magnitude[k] >= kAbsentMagnitude) {
            amplitude[k] = h->harmVolume[k];
            // The analysis gives phases in units of its single-precision pi.
            phase[k] = static_cast<double>(kPiF) * h->harmPhase[k];
            anyHarmonic = true;
        }
    }
    if (!anyHarmonic)
        return nullptr;
    return construct_wave(name, amplitude.data(), phase.data(), maxHarm,
                          std::min(numTables, maxHarm), options);
}

} // namespace brumvex
