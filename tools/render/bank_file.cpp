// The preset bank file's bytes and a readable listing of a bank, for tools and tests.
#include "tools/render/bank_file.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

const char *const kParamNames[kNumParams] = {
    "Chorus Depth",   "Chorus Range",   "Chorus Freq",    "LFO1 Target",    "LFO1 Amount",
    "LFO1 Freq",      "LFO2 Target",    "LFO2 Amount",    "LFO2 Freq",      "Attack",
    "Decay",          "Sustain",        "Release",        "Filter Attack",  "Filter Decay",
    "Filter Sustain", "Filter Release", "Filter Env Amt", "Filter Res",     "Filter Freq",
    "OSC1 Volume",    "OSC1 Wave",      "OSC1 Range",     "OSC1 Fine Tune", "OSC1 FM Amount",
    "OSC2 Volume",    "OSC2 Wave",      "OSC2 Range",     "OSC2 Fine Tune", "OSC3 Volume",
    "OSC3 Wave",      "OSC3 Range",     "OSC3 Fine Tune", "Shaper Amount"};

const char *const kWaveNames[11] = {"sine",     "triangle",  "square",        "sawtooth",
                                    "abs_sine", "half_sine", "half_triangle", "square10",
                                    "square20", "square30",  "square40"};

const char *const kTargetNames[8] = {"off",       "osc 1 fm",    "osc 1 vol",   "osc 2 vol",
                                     "osc 3 vol", "osc 1 pitch", "osc 2 pitch", "osc 3 pitch"};

std::string format(const char *pattern, double value) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

std::string timeText(float v, float fullScaleMs) {
    float ms = float(std::pow(double(v), 2.0)) * fullScaleMs;
    return format("%.1f ms", ms < 2.5f ? 2.5 : double(ms));
}

int choice(float v, int count) {
    int i = int(std::floor(float(count - 1) * v));
    return i < 0 ? 0 : (i > count - 1 ? count - 1 : i);
}

std::string meaning(int index, float v) {
    switch (index) {
    case 1:
        return format("%.2f ms", double(v) * 51.67) + format(" / %.2f ms", double(v) * 46.23);
    case 2:
    case 5:
    case 8:
        return format("%.3f Hz", double(v));
    case 3:
    case 6:
        return kTargetNames[choice(v, 8)];
    case 9:
    case 10:
        return timeText(v, 1000.0f);
    case 12:
        return timeText(v, 2000.0f);
    case 13:
    case 14:
    case 16:
        return timeText(v, 1500.0f);
    case 18:
        return format("Q %.2f", 1.0 / ((1.0 - double(v)) * 0.95 + 0.05));
    case 19:
        return format("%.0f Hz", double(v) * 18000.0 < 50.0 ? 50.0 : double(v) * 18000.0);
    case 21:
    case 26:
    case 30:
        return kWaveNames[choice(v, 11)];
    case 22:
    case 27:
    case 31:
        return format("%+.0f semitones", std::floor(-12.0f + 24.0f * v));
    case 23:
    case 28:
    case 32:
        return format("%+.1f cents", (double(v) * 2.0 - 1.0) * 50.0);
    case 24:
        return format("%.4f cycles/sample", double(v) / 20.0);
    case 33:
        return format("curve %.2f", double(v) * 25.0);
    default:
        return format("%.2f", double(v));
    }
}

} // namespace

std::vector<std::uint8_t> encodeBank(const ProgramRecord *programs) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(kBankFileBytes);
    for (int p = 0; p < kNumPrograms; ++p) {
        const ProgramRecord &r = programs[p];
        bytes.insert(bytes.end(), r.name, r.name + kBankNameBytes);
        for (int i = 0; i < kNumParams; ++i) {
            std::uint32_t bits = 0;
            std::memcpy(&bits, &r.values[i], 4);
            for (int b = 0; b < 4; ++b)
                bytes.push_back(std::uint8_t(bits >> (8 * b)));
        }
    }
    return bytes;
}

std::string describeBank(const ProgramRecord *programs) {
    std::string text = "# Brumvex factory bank: " + std::to_string(kNumPrograms) +
                       " programs, written by write_factory_bank.\n"
                       "# Each program lists its 34 normalised parameter values (0..1) and what "
                       "they mean.\n";
    for (int p = 0; p < kNumPrograms; ++p) {
        const ProgramRecord &r = programs[p];
        char name[kBankNameBytes + 1] = {};
        std::memcpy(name, r.name, kBankNameBytes);
        text += "\nprogram " + std::to_string(p) + " \"" + name + "\"\n";
        for (int i = 0; i < kNumParams; ++i) {
            char line[160];
            std::snprintf(line, sizeof line, "  %2d %-15s %-11.9g %s\n", i, kParamNames[i],
                          double(r.values[i]), meaning(i, r.values[i]).c_str());
            text += line;
        }
    }
    return text;
}
