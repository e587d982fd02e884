// Our plug-in beside another small mono synth in one process: Nekobi (the DISTRHO plug-ins' VST 2
// build, Debian's dpf-plugins-vst, installed by `tools/install-deps.sh --bench`). Each holds one
// note, ours on factory program 0, Nekobi on its defaults; rounds of blocks of one and of the
// other take turns, so that load from elsewhere on the machine falls on both alike. Reports the
// median over rounds of each one's nanoseconds per frame, and ours over Nekobi's.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <dlfcn.h>

#include <benchmark/benchmark.h>

#include "bench/plugin/heavy_patch.h"
#include "plugin/vst/aeffectx.h"

using namespace brumvex;

namespace {

constexpr float kRate = 44100.0f;
constexpr int kFrames = 512;
constexpr int kBlocksPerRound = 40;
constexpr const char *kNekobiPath = "/usr/lib/vst/Nekobi-vst.so";

// The little a host must answer: its version, the rate and the block size.
intptr_t VSTCALLBACK benchHost(AEffect *, int32_t opcode, int32_t, intptr_t, void *, float) {
    switch (opcode) {
    case audioMasterVersion:
        return 2400;
    case audioMasterGetSampleRate:
        return static_cast<intptr_t>(kRate);
    case audioMasterGetBlockSize:
        return kFrames;
    default:
        return 0;
    }
}

struct Library {
    std::string folder; // ours is copied into a folder of its own, for its bank file
    void *handle = nullptr;
    VstPluginMainProc entry = nullptr;
    explicit Library(const std::string &path, bool copy) {
        std::string loaded = path;
        if (copy) {
            char pattern[] = "/tmp/brumvex-bench-XXXXXX";
            folder = std::string(mkdtemp(pattern)) + "/";
            loaded = folder + "brumvex.so";
            std::ifstream in(path, std::ios::binary);
            std::ofstream out(loaded, std::ios::binary);
            out << in.rdbuf();
        }
        handle = dlopen(loaded.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
            return;
        // Nekobi's build exports only the older name.
        void *symbol = dlsym(handle, "VSTPluginMain");
        if (symbol == nullptr)
            symbol = dlsym(handle, "main");
        entry = reinterpret_cast<VstPluginMainProc>(symbol);
    }
    ~Library() {
        if (handle != nullptr)
            dlclose(handle);
        if (!folder.empty())
            std::system(("rm -rf '" + folder + "'").c_str());
    }
};

// An instance opened as a host opens one, resumed, holding a note.
AEffect *openWithNote(VstPluginMainProc entry) {
    AEffect *effect = entry(benchHost);
    if (effect == nullptr)
        return nullptr;
    effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0.0f);
    effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, kRate);
    effect->dispatcher(effect, effSetBlockSize, 0, kFrames, nullptr, 0.0f);
    effect->dispatcher(effect, effSetProgram, 0, 0, nullptr, 0.0f);
    effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);
    queueNoteOn(effect, 48, 100);
    return effect;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void BM_BrumvexBesideNekobi(benchmark::State &state) {
    Library ours(BRUMVEX_PLUGIN_PATH, true);
    Library nekobi(kNekobiPath, false);
    if (ours.entry == nullptr || nekobi.entry == nullptr) {
        state.SkipWithError(ours.entry == nullptr ? "brumvex.so did not load"
                                                  : "no Nekobi (tools/install-deps.sh --bench)");
        return;
    }
    AEffect *effects[2] = {openWithNote(ours.entry), openWithNote(nekobi.entry)};
    if (effects[0] == nullptr || effects[1] == nullptr) {
        state.SkipWithError("an instance was not created");
        return;
    }
    // Room for as many outputs as either has.
    std::vector<std::vector<float>> channels(8, std::vector<float>(kFrames));
    float *outputs[8];
    for (int c = 0; c < 8; ++c)
        outputs[c] = channels[static_cast<size_t>(c)].data();
    std::vector<double> perFrame[2];
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        for (int which = 0; which < 2; ++which) {
            AEffect *effect = effects[which];
            const Clock::time_point start = Clock::now();
            for (int b = 0; b < kBlocksPerRound; ++b)
                effect->processReplacing(effect, nullptr, outputs, kFrames);
            benchmark::ClobberMemory();
            const double ns =
                std::chrono::duration<double, std::nano>(Clock::now() - start).count();
            perFrame[which].push_back(ns / (kBlocksPerRound * kFrames));
        }
    }
    const double brumvex = median(perFrame[0]);
    const double other = median(perFrame[1]);
    state.counters["brumvex_ns_per_frame"] = brumvex;
    state.counters["nekobi_ns_per_frame"] = other;
    state.counters["ratio"] = brumvex / other;
    for (AEffect *effect : effects)
        effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
}
BENCHMARK(BM_BrumvexBesideNekobi)->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace

BENCHMARK_MAIN();
