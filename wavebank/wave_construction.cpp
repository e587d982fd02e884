// Table boundaries, sizes, lookup and the windowed additive synthesis of every table version.
#include "wavebank/wave_construction.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "wavebank/math_constants.h"

namespace brumvex {

namespace {

// Rounds to the nearest multiple of 0.000001 through the same decimal text the source emitter
// prints, so a value compiled from generated source is bit for bit the value computed here.
float round_to_six_decimals(double x) {
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", x);
    return std::strtof(text, nullptr);
}

// One version with n harmonics: size values of one period, peak-normalised and rounded, then
// the three guard values copied from the start.
std::unique_ptr<float[]> make_version(int size, int n, const double *amplitude,
                                      const double *phase) {
    std::vector<double> x(size, 0.0);
    bool anyHarmonic = false;
    for (int k = 1; k <= n; ++k)
        anyHarmonic = anyHarmonic || amplitude[k] != 0.0;
    if (anyHarmonic) {
        std::vector<double> weight(n + 1);
        for (int k = 1; k <= n; ++k)
            weight[k] = amplitude[k] * ((1.0 + std::cos(kPi * (k - 1) / n)) / 2.0);
        for (int j = 0; j < size; ++j) {
            double sum = 0.0;
            for (int k = 1; k <= n; ++k) {
                if (amplitude[k] == 0.0)
                    continue;
                // k x j reduced modulo size keeps the angle exact for long tables.
                long long turn = (static_cast<long long>(k) * j) % size;
                sum +=
                    weight[k] * std::cos(2.0 * kPi * static_cast<double>(turn) / size + phase[k]);
            }
            x[j] = sum;
        }
    }
    double peak = 0.0;
    for (double v : x)
        peak = std::max(peak, std::fabs(v));
    if (peak == 0.0) {
        // No harmonic at all: a unit cosine at the fundamental stands in.
        for (int j = 0; j < size; ++j)
            x[j] = std::cos(2.0 * kPi * j / size);
        peak = 1.0;
    }
    std::unique_ptr<float[]> data(new float[size + 3]);
    for (int j = 0; j < size; ++j)
        data[j] = round_to_six_decimals(x[j] / peak);
    for (int j = 0; j < 3; ++j)
        data[size + j] = data[j % size];
    return data;
}

} // namespace

WavePtr construct_wave(const char *name, const double *amplitude, const double *phase, int maxHarm,
                       int numTables, const WaveOptions &options) {
    if (name == nullptr || amplitude == nullptr || phase == nullptr)
        return nullptr;
    if (std::strlen(name) >= sizeof(WAVEDATA::waveName))
        return nullptr;
    if (maxHarm < 1 || maxHarm > kMaxWaveHarmonics)
        return nullptr;
    if (numTables < 1 || numTables > kMaxWaveTables || numTables > maxHarm)
        return nullptr;

    const int last = numTables - 1;
    std::vector<int> hfHarm(numTables);
    hfHarm[0] = 1;
    for (int t = 1; t < numTables; ++t) {
        int rising = static_cast<int>(
            std::floor(std::pow(static_cast<double>(maxHarm), static_cast<double>(t) / last)));
        hfHarm[t] = std::max(hfHarm[t - 1] + 1, rising);
    }
    if (options.topHarm != 0) {
        if (options.topHarm > maxHarm || last == 0 || options.topHarm <= hfHarm[last - 1])
            return nullptr;
        hfHarm[last] = options.topHarm;
    }
    std::vector<int> lfHarm(numTables);
    for (int t = 0; t < numTables; ++t)
        lfHarm[t] = t < last ? hfHarm[t + 1] : hfHarm[t];
    if (options.tableSize != 0 &&
        (options.tableSize < 2 * lfHarm[last] || options.tableSize > kMaxWaveTableSize))
        return nullptr;

    WavePtr wd(new WAVEDATA());
    std::strcpy(wd->waveName, name);
    wd->maxHarm = maxHarm;
    wd->numTables = numTables;
    wd->lookup = new int[maxHarm];
    int t = 0;
    for (int k = 1; k < maxHarm; ++k) {
        while (t + 1 < last && hfHarm[t + 1] <= k)
            ++t;
        wd->lookup[k - 1] = t;
    }
    wd->lookup[maxHarm - 1] = last;

    for (int i = 0; i < numTables; ++i) {
        WAVETABLE *table = new WAVETABLE();
        wd->table[i] = table;
        table->size = options.tableSize != 0 ? options.tableSize : std::max(32, 2 * lfHarm[i]);
        table->hfHarm = hfHarm[i];
        table->lfHarm = lfHarm[i];
        // The record owns its arrays from here on; free_wave releases them.
        table->lfData = make_version(table->size, lfHarm[i], amplitude, phase).release();
        table->hfData = make_version(table->size, hfHarm[i], amplitude, phase).release();
    }
    return wd;
}

void free_wave(WAVEDATA *wd) {
    if (wd == nullptr)
        return;
    delete[] wd->lookup;
    const int numTables = std::min(wd->numTables, kMaxWaveTables);
    for (int t = 0; t < numTables; ++t) {
        WAVETABLE *table = wd->table[t];
        if (table == nullptr)
            continue;
        if (table->hfData != table->lfData)
            delete[] table->hfData;
        delete[] table->lfData;
        delete table;
    }
    delete wd;
}

} // namespace brumvex
