// plugin_speed_probe: the plug-in's two speed figures without a benchmark library, so that the
// same program runs on Linux and, built for Windows, under Wine: create-open-close through the
// entry point, and processReplacing on the heavy patch in blocks of 512 frames.
//
//   plugin_speed_probe PLUGIN
// Prints the median of several rounds for each figure.
//
//   plugin_speed_probe PLUGIN --count CASE FRAMES
// Only plays CASE for FRAMES frames in 256-frame blocks through processReplacing, for callgrind
// to count the instructions of playBlocks (bench/plugin/callgrind.sh). The cases: heavy (the
// heavy patch, one held note), plain (one sawtooth, kPlainPatch, one held note), saw (the same
// sawtooth through the filter its envelope sweeps, one held note), program0 (the
// factory bank's program 0, one held note) and silent (the heavy patch, chorus on, no note).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/plugin/heavy_patch.h"
#include "platform/shared_library.h"
#include "platform/utf8_main.h"
#include "plugin/vst/aeffectx.h"

using namespace brumvex;

namespace {

using Clock = std::chrono::steady_clock;

// The plain sawtooth through a resonant filter whose envelope moves the cutoff.
constexpr PatchValues kSawPatch = test_support::kPlainPatch.with({
    {Param::Attack, 0.05f},
    {Param::Decay, 0.3f},
    {Param::Sustain, 0.7f},
    {Param::FilterAttack, 0.1f},
    {Param::FilterDecay, 0.4f},
    {Param::FilterSustain, 0.4f},
    {Param::FilterEnvAmt, 0.5f},
    {Param::FilterFreq, 0.3f},
    {Param::FilterRes, 0.5f},
});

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

// Callgrind counts from here in (--toggle-collect): the audio thread's calls alone.
__attribute__((noinline)) void playBlocks(AEffect *effect, float **outputs, int block,
                                          long blocks) {
    for (long b = 0; b < blocks; ++b)
        effect->processReplacing(effect, nullptr, outputs, block);
}

int countCase(VstPluginMainProc entry, const std::string &name, long frames) {
    constexpr int kBlock = 256;
    AEffect *effect = nullptr;
    if (name == "heavy" || name == "silent") {
        effect = openHeavyNote(entry, true);
        if (name == "silent") {
            // The same patch without its note: an instance that plays nothing.
            effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
            effect = entry(versionOnlyHost);
            effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0.0f);
            effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);
            for (int i = 0; i < kNumParams; ++i)
                effect->setParameter(effect, i, kHeavyPatch.data()[i]);
        }
    } else if (name == "plain" || name == "saw" || name == "program0") {
        effect = entry(versionOnlyHost);
        effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0.0f);
        effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);
        if (name != "program0") {
            const PatchValues &patch = name == "plain" ? test_support::kPlainPatch : kSawPatch;
            for (int i = 0; i < kNumParams; ++i)
                effect->setParameter(effect, i, patch.data()[i]);
        } else {
            effect->dispatcher(effect, effSetProgram, 0, 0, nullptr, 0.0f);
        }
        queueNoteOn(effect, 60, 100);
    } else {
        std::fprintf(stderr, "plugin_speed_probe: no case %s\n", name.c_str());
        return 2;
    }
    std::vector<float> left(kBlock), right(kBlock);
    float *outputs[2] = {left.data(), right.data()};
    // The first block takes the patch and the note up; the idle loop a host runs meanwhile
    // publishes the shaper's curve once computed. Neither is counted.
    effect->processReplacing(effect, nullptr, outputs, kBlock);
    if (!idleUntilSettled(effect))
        std::fprintf(stderr, "plugin_speed_probe: the shaper's curves did not come\n");
    playBlocks(effect, outputs, kBlock, (frames + kBlock - 1) / kBlock);
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    return 0;
}

} // namespace

int utf8Main(int argc, char **argv) {
    const bool count = argc == 5 && std::string(argv[2]) == "--count";
    if (argc != 2 && !count) {
        std::fprintf(stderr, "usage: plugin_speed_probe PLUGIN [--count CASE FRAMES]\n");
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
    if (count) {
        const int status = countCase(entry, argv[3], std::atol(argv[4]));
        brumvex::unloadLibrary(library);
        return status;
    }
    std::printf("create-open-close: %.1f us\n", createOpenCloseMicroseconds(entry));
    std::printf("processReplacing, heavy patch, 512-frame blocks: %.2f ns per frame\n",
                heavyPatchNanosecondsPerFrame(entry));
    brumvex::unloadLibrary(library);
    return 0;
}
