// The preset bank file's bytes and a readable listing of a bank, for tools and tests.
#include "tools/render/bank_file.h"

#include <cstdio>
#include <cstring>

#include "plugin/parameter_table.h"
#include "wavebank/builtin_waves.h"

namespace {

// The waveform names the wave selections show, in bank order.
struct WaveNames {
    // Each name gets a fixed 64-byte buffer, and list points into these buffers, so list stays
    // valid as long as the object does.
    char names[kBuiltinWaveCount][64];
    const char *list[kBuiltinWaveCount];
    WaveNames() {
        for (int i = 0; i < kBuiltinWaveCount; ++i) {
            const BuiltinWavePtr wave = builtin_wave(i);
            // Copies all 64 bytes, then forces the last to 0, so a name that fills the buffer
            // still ends inside it.
            std::memcpy(names[i], wave->waveName, sizeof names[i]);
            names[i][sizeof names[i] - 1] = 0;
            list[i] = names[i];
        }
    }
};

} // namespace

std::vector<std::uint8_t> encodeBank(const ProgramRecord *programs) {
    std::vector<std::uint8_t> bytes;
    // The exact final size: kNumPrograms records, each the name bytes followed by 4 bytes per
    // parameter.
    bytes.reserve(kBankFileBytes);
    for (int p = 0; p < kNumPrograms; ++p) {
        const ProgramRecord &r = programs[p];
        // The name goes in as raw bytes, all kBankNameBytes of them, with no terminator added.
        bytes.insert(bytes.end(), r.name, r.name + kBankNameBytes);
        for (int i = 0; i < kNumParams; ++i) {
            std::uint32_t bits = 0;
            // memcpy takes the float's bit pattern as an integer; the loop writes the low byte
            // first, so the file is little-endian on any host. Example: 1.0f has bits 0x3F800000
            // and is written 00 00 80 3F.
            std::memcpy(&bits, &r.values[i], 4);
            for (int b = 0; b < 4; ++b)
                bytes.push_back(std::uint8_t(bits >> (8 * b)));
        }
    }
    return bytes;
}

std::string describeBank(const ProgramRecord *programs) {
    // Built once, on the first call, and kept for the rest of the program.
    static const WaveNames waves;
    std::string text = "# Brumvex factory bank: " + std::to_string(kNumPrograms) +
                       " programs, written by write_factory_bank.\n"
                       "# Each program lists its 34 normalised parameter values (0..1) and what "
                       "they mean.\n";
    for (int p = 0; p < kNumPrograms; ++p) {
        const ProgramRecord &r = programs[p];
        // One extra zeroed byte, so a name that uses all 32 bytes still ends.
        char name[kBankNameBytes + 1] = {};
        std::memcpy(name, r.name, kBankNameBytes);
        text += "\nprogram " + std::to_string(p) + " \"" + name + "\"\n";
        for (int i = 0; i < kNumParams; ++i) {
            const ParameterInfo &info = kParameterTable[i];
            char display[kParamTextBytes];
            // The value is clamped to 0..1 only for the display text; the number column prints the
            // stored value as it is.
            formatParameterDisplay(i, clampUnit(r.values[i]), waves.list, kBuiltinWaveCount,
                                   display);
            char line[160];
            // Nine significant digits are enough to read a float back to the same bits; the unit
            // gets a leading space only when it is not empty.
            std::snprintf(line, sizeof line, "  %2d %-15s %-11.9g %s%s%s\n", i, info.name,
                          double(r.values[i]), display, *info.unit ? " " : "", info.unit);
            text += line;
        }
    }
    return text;
}
