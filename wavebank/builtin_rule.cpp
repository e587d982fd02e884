// Source periods and double-precision spectra of the eleven built-in waveforms.
#include "wavebank/builtin_rule.h"

#include "wavebank/harmonics.h"
#include "wavebank/math_constants.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace brumvex {

namespace {

// Gives -1 for the first lowFraction of the period and +1 for the rest. With 0.1, the limit is 256
// × 0.1 = 25.6, so samples 0 to 25 are -1.
double pulse(int j, double lowFraction) {
    return j < kBuiltinSourceSize * lowFraction ? -1.0 : 1.0;
}

} // namespace

// Each row gives name, numTables, maxHarm and options {topHarm, tableSize}. Row i must match case
// i of builtin_source, because both are read by the same index.
const BuiltinWaveRule kBuiltinWaveRules[kBuiltinRuleCount] = {
    {"sine", 1, 1, {0, 512}},       {"triangle", 50, 128, {127, 0}}, {"square", 70, 127, {}},
    {"sawtooth", 70, 128, {}},      {"abs_sine", 60, 128, {}},       {"half_sine", 60, 128, {}},
    {"half_triangle", 60, 128, {}}, {"square10", 60, 128, {}},       {"square20", 60, 127, {}},
    {"square30", 60, 128, {}},      {"square40", 60, 128, {}},
};

// A null name returns -1, the same as an unknown name.
int find_builtin_wave(const char *name) {
    if (name == nullptr)
        return -1;
    for (int i = 0; i < kBuiltinRuleCount; ++i)
        if (std::strcmp(kBuiltinWaveRules[i].name, name) == 0)
            return i;
    return -1;
}

// An index outside 0..10 hits the default case and fills the period with zeros.
void builtin_source(int index, double *source) {
    for (int j = 0; j < kBuiltinSourceSize; ++j) {
        const double sine = std::sin(2.0 * kPi * j / kBuiltinSourceSize);
        double s = 0.0;
        switch (index) {
        case 0:
            s = sine;
            break;
        case 1:
            // The triangle peaks at 1 at j = 128 and falls to -1 at j = 0. For example, j = 64
            // gives 1 - 64/64 = 0.
            s = 1.0 - std::abs(j - 128) / 64.0;
            break;
        case 2:
            s = j < 128 ? -1.0 : 1.0;
            break;
        case 3:
            // The ramp runs from -1 at j = 0 up to 127/128 at j = 255.
            s = (j - 128) / 128.0;
            break;
        case 4:
            s = std::fabs(sine);
            break;
        case 5:
            s = j < 128 ? 0.0 : sine;
            break;
        case 6:
            // Zero in the first half, then 1 at j = 128 falling to 1 - 127/64 ≈ -0.98 at j = 255.
            s = j < 128 ? 0.0 : 1.0 - (j - 128) / 64.0;
            break;
        case 7:
            s = pulse(j, 0.1);
            break;
        case 8:
            s = pulse(j, 0.2);
            break;
        case 9:
            s = pulse(j, 0.3);
            break;
        case 10:
            s = pulse(j, 0.4);
            break;
        default:
            break;
        }
        source[j] = s;
    }
}

WavePtr make_builtin_wave(int index) {
    if (index < 0 || index >= kBuiltinRuleCount)
        return nullptr;
    const BuiltinWaveRule &rule = kBuiltinWaveRules[index];
    std::vector<double> source(kBuiltinSourceSize);
    builtin_source(index, source.data());

    std::vector<double> amplitude(rule.maxHarm + 1, 0.0);
    std::vector<double> phase(rule.maxHarm + 1, 0.0);
    // Only bins 1..maxHarm are computed. Entry 0 (DC) stays 0, and construct_wave ignores it.
    for (int k = 1; k <= rule.maxHarm; ++k) {
        double re = 0.0;
        double im = 0.0;
        for (int j = 0; j < kBuiltinSourceSize; ++j) {
            // j x k reduced modulo the period keeps every angle exact.
            const double angle = 2.0 * kPi * ((j * k) % kBuiltinSourceSize) / kBuiltinSourceSize;
            re += source[j] * std::cos(angle);
            im -= source[j] * std::sin(angle);
        }
        const double magnitude = std::sqrt(re * re + im * im);
        // A bin below kAbsentMagnitude keeps amplitude 0, which construct_wave treats as an absent
        // harmonic. Its phase also stays 0.
        if (magnitude >= kAbsentMagnitude) {
            amplitude[k] = magnitude;
            phase[k] = std::atan2(im, re);
        }
    }
    // The magnitudes are passed unnormalised. make_version scales each table version by its own
    // peak.
    return construct_wave(rule.name, amplitude.data(), phase.data(), rule.maxHarm, rule.numTables,
                          rule.options);
}

} // namespace brumvex
