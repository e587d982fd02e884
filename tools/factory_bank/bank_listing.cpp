// The readable bank listing, from the plug-in's parameter table.
#include "tools/factory_bank/bank_listing.h"

#include <cstdio>
#include <cstring>

#include "instrument/parameter_table.h"
#include "instrument/preset_bank.h"
#include "wavebank/builtin_waves.h"

namespace brumvex {

namespace {

// The waveform names the wave selections show, in bank order.
struct WaveNames {
    // Each name is copied as a fixed 64 bytes and then its last byte is forced to zero, so every
    // entry ends in a terminator even when the copied name fills all 64 bytes.
    char names[kBuiltinWaveCount][64];
    // Pointers into names, indexed by wave number, which is the form formatDisplay takes for the
    // wave list.
    const char *list[kBuiltinWaveCount];
    WaveNames() {
        for (int i = 0; i < kBuiltinWaveCount; ++i) {
            const BuiltinWavePtr wave = builtin_wave(i);
            std::memcpy(names[i], wave->waveName, sizeof names[i]);
            names[i][sizeof names[i] - 1] = 0;
            list[i] = names[i];
        }
    }
};

} // namespace

std::string describeBank(const ProgramRecord *programs) {
    // Static, so the names are gathered from the built-in waves on the first call only and reused
    // by every later call.
    static const WaveNames waves;
    std::string text = "# Brumvex factory bank: " + std::to_string(kNumPrograms) +
                       " programs, written by write_factory_bank.\n"
                       "# Each program lists its 34 normalised parameter values (0..1) and what "
                       "they mean.\n";
    for (int p = 0; p < kNumPrograms; ++p) {
        const ProgramRecord &r = programs[p];
        // One byte longer than the stored name and zeroed, so a name that uses all kBankNameBytes
        // still ends in a terminator.
        char name[kBankNameBytes + 1] = {};
        std::memcpy(name, r.name, kBankNameBytes);
        text += "\nprogram " + std::to_string(p) + " \"" + name + "\"\n";
        for (int i = 0; i < kNumParams; ++i) {
            const ParameterInfo &info = kParameterTable[i];
            char display[kParamTextBytes];
            info.formatDisplay(r.values[i], waves.list, display);
            char line[160];
            // Nine significant digits are enough to read a float back to the same bits; the unit
            // follows after a space only when it is not empty.
            std::snprintf(line, sizeof line, "  %2d %-15s %-11.9g %s%s%s\n", i, info.name,
                          double(r.values[i]), display, *info.unit ? " " : "", info.unit);
            text += line;
        }
    }
    return text;
}

} // namespace brumvex
