// plugin_speed_probe: the plug-in's two speed figures without a benchmark library, so that the
// same program runs on Linux and, built for Windows, under Wine: create-open-close through the
// entry point, and processReplacing on the heavy patch in blocks of 512 frames.
//
//   plugin_speed_probe PLUGIN
// Prints the median of several rounds for each figure.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/shared_library.h"
#include "platform/utf8_main.h"
#include "plugin/vst/aeffectx.h"

using namespace brumvex;

namespace {

// Every unit at work: three oscillators, FM, shaper, filter envelope, both LFOs, chorus (the
// heavy patch of bench_plugin).
const float kHeavyPatch[34] = {0.6f,  0.5f, 0.4f, 5.0f / 7, 0.3f,  0.5f,  2.0f / 7, 0.4f, 0.3f,
                               0.1f,  0.4f, 0.6f, 0.5f,     0.2f,  0.5f,  0.4f,     0.5f, 0.7f,
                               0.6f,  0.3f, 0.8f, 0.3f,     0.5f,  0.6f,  0.5f,     0.7f, 0.1f,
                               0.75f, 0.4f, 0.6f, 0.8f,     0.25f, 0.55f, 0.3f};

intptr_t VSTCALLBACK host(AEffect *, int32_t opcode, int32_t, intptr_t, void *, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

using Clock = std::chrono::steady_clock;

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double createOpenCloseMicroseconds(VstPluginMainProc entry) {
    constexpr int kCycles = 50;
    std::vector<double> rounds;
    for (int round = 0; round < 9; ++round) {
        const auto start = Clock::now();
        for (int i = 0; i < kCycles; ++i) {
            AEffect *effect = entry(host);
            effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0.0f);
            effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
        }
        rounds.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count() /
                         kCycles);
    }
    return median(rounds);
}

double heavyPatchNanosecondsPerFrame(VstPluginMainProc entry) {
    constexpr int kFrames = 512;
    constexpr int kBlocks = 2000;
    AEffect *effect = entry(host);
    effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0.0f);
    effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);
    for (int i = 0; i < 34; ++i)
        effect->setParameter(effect, i, kHeavyPatch[i]);
    VstMidiEvent on{};
    on.type = kVstMidiType;
    on.byteSize = sizeof on;
    on.midiData[0] = static_cast<char>(0x90);
    on.midiData[1] = 48;
    on.midiData[2] = 100;
    VstEvents events{};
    events.numEvents = 1;
    events.events[0] = reinterpret_cast<VstEvent *>(&on);
    effect->dispatcher(effect, effProcessEvents, 0, 0, &events, 0.0f);
    std::vector<float> left(kFrames), right(kFrames);
    float *outputs[2] = {left.data(), right.data()};
    std::vector<double> rounds;
    for (int round = 0; round < 9; ++round) {
        const auto start = Clock::now();
        for (int b = 0; b < kBlocks; ++b)
            effect->processReplacing(effect, nullptr, outputs, kFrames);
        rounds.push_back(std::chrono::duration<double, std::nano>(Clock::now() - start).count() /
                         (static_cast<double>(kBlocks) * kFrames));
    }
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    return median(rounds);
}

} // namespace

int utf8Main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: plugin_speed_probe PLUGIN\n");
        return 2;
    }
    std::string error;
    void *library = brumvex::loadLibrary(argv[1], error);
    if (library == nullptr) {
        std::fprintf(stderr, "plugin_speed_probe: %s\n", error.c_str());
        return 1;
    }
    auto entry = reinterpret_cast<VstPluginMainProc>(brumvex::findSymbol(library, "VSTPluginMain"));
    if (entry == nullptr) {
        std::fprintf(stderr, "plugin_speed_probe: no VSTPluginMain\n");
        return 1;
    }
    std::printf("create-open-close: %.1f us\n", createOpenCloseMicroseconds(entry));
    std::printf("processReplacing, heavy patch, 512-frame blocks: %.2f ns per frame\n",
                heavyPatchNanosecondsPerFrame(entry));
    brumvex::unloadLibrary(library);
    return 0;
}
