// The built-in waveforms by bank index, each handed out in its owning handle.
#include "wavebank/builtin_waves.h"

namespace brumvex {

// The loaders wavegen generates (compiled inside this namespace). Each returns a record made with
// `new WAVEDATA`, laid out as BuiltinWaveDeleter releases it; only builtin_wave calls them, so
// that no record leaves this file without its owner.
WAVEDATA *load_sine_wave();
WAVEDATA *load_triangle_wave();
WAVEDATA *load_square_wave();
WAVEDATA *load_sawtooth_wave();
WAVEDATA *load_abs_sine_wave();
WAVEDATA *load_half_sine_wave();
WAVEDATA *load_half_triangle_wave();
WAVEDATA *load_square10_wave();
WAVEDATA *load_square20_wave();
WAVEDATA *load_square30_wave();
WAVEDATA *load_square40_wave();

namespace {

// By bank index.
WAVEDATA *(*const kLoaders[kBuiltinWaveCount])() = {
    load_sine_wave,     load_triangle_wave,  load_square_wave,        load_sawtooth_wave,
    load_abs_sine_wave, load_half_sine_wave, load_half_triangle_wave, load_square10_wave,
    load_square20_wave, load_square30_wave,  load_square40_wave};

} // namespace

BuiltinWavePtr builtin_wave(int index) {
    if (index < 0 || index >= kBuiltinWaveCount)
        return nullptr;
    return BuiltinWavePtr(kLoaders[index]());
}

const WAVEDATA *shared_builtin_wave(int index) {
    // A function's static: built whole by the first caller while any other waits for it.
    static const struct Bank {
        BuiltinWavePtr waves[kBuiltinWaveCount];
        Bank() {
            for (int i = 0; i < kBuiltinWaveCount; ++i)
                waves[i] = builtin_wave(i);
        }
    } bank;
    if (index < 0 || index >= kBuiltinWaveCount)
        return nullptr;
    return bank.waves[index].get();
}

} // namespace brumvex
