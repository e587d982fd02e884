// The direct Fourier transform of one period, turned into normalised magnitudes and phases.
#include "wavebank/harmonics.h"

#include <algorithm>
#include <cmath>

#include "wavebank/math_constants.h"

namespace brumvex {

namespace {

// Normalised magnitude below which the top harmonics are trimmed away.
constexpr double kTrimVolume = 1e-7;

HarmonicsPtr new_harmonics(int entries) {
    HarmonicsPtr h(new HARMONICS{entries, nullptr, nullptr});
    h->harmVolume = new double[entries]();
    h->harmPhase = new double[entries]();
    return h;
}

} // namespace

HarmonicsPtr analyse_harmonics_measured(const float *x, int count, std::vector<double> &magnitude) {
    if (x == nullptr || count < 0)
        count = 0;
    count -= count % 2;
    const int n = count / 2 + 1;
    HarmonicsPtr h = new_harmonics(n);
    magnitude.assign(n, 0.0);
    if (count < 2) {
        h->numHarm = 1;
        return h;
    }

    std::vector<double> &m = magnitude;
    std::vector<double> p(n);
    for (int i = 0; i < n; ++i) {
        double re = 0.0;
        double im = 0.0;
        for (int j = 0; j < count; ++j) {
            // Formed in float (kTwoPiF), in this order: the rounding is part of the result.
            const float a =
                static_cast<float>(j) * static_cast<float>(i) * kTwoPiF / static_cast<float>(count);
            re += x[j] * std::cos(static_cast<double>(a));
            im += -x[j] * std::sin(static_cast<double>(a));
        }
        m[i] = std::sqrt(re * re + im * im);
        const double divisor = re == 0.0 ? 1e-20 : re;
        double phase = std::atan(im / divisor);
        if (re < 0.0)
            phase += im < 0.0 ? -static_cast<double>(kPiF) : static_cast<double>(kPiF);
        p[i] = phase;
    }

    // A jump is corrected only once it reaches a full turn.
    std::vector<double> u(n);
    u[0] = 0.0;
    for (int i = 1; i < n; ++i) {
        const double turns = std::trunc((u[i - 1] - p[i]) / static_cast<double>(kTwoPiF));
        u[i] = p[i] + static_cast<double>(kTwoPiF) * turns;
    }
    for (int i = 1; i < n; ++i)
        h->harmPhase[i] = m[i] >= kAbsentMagnitude ? u[i] / static_cast<double>(kPiF) : 0.0;

    double scale = 0.0;
    for (int i = 1; i < n; ++i)
        scale = std::max(scale, m[i]);
    const double inverse = scale > 0.0 ? 1.0 / scale : 0.0;
    if (!(scale > 0.0) || !std::isfinite(inverse)) {
        // No harmonic content: nothing to normalise against.
        std::fill(h->harmPhase, h->harmPhase + n, 0.0);
        h->numHarm = 1;
        return h;
    }
    for (int i = 0; i < n; ++i)
        h->harmVolume[i] = m[i] * inverse;
    h->harmVolume[0] = -h->harmVolume[0];

    while (h->numHarm > 1 && h->harmVolume[h->numHarm - 1] < kTrimVolume)
        --h->numHarm;
    return h;
}

HarmonicsPtr analyse_harmonics(const float *samples, int count) {
    std::vector<double> magnitude;
    return analyse_harmonics_measured(samples, count, magnitude);
}

void free_harmonics(HARMONICS *h) {
    if (h == nullptr)
        return;
    delete[] h->harmVolume;
    delete[] h->harmPhase;
    delete h;
}

} // namespace brumvex
