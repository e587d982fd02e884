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

#include "bench/plugin/heavy_patch.h"
#include "platform/shared_library.h"
#include "platform/utf8_main.h"
#include "plugin/vst/aeffectx.h"

using namespace brumvex;

namespace {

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
            AEffect *effect = entry(versionOnlyHost);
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
    AEffect *effect = openHeavyNote(entry, true);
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
