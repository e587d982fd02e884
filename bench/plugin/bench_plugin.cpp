// Create-open-close cycles through the entry point, and the shell's cost over the engine.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <dlfcn.h>

#include <benchmark/benchmark.h>

#include "bench/plugin/heavy_patch.h"
#include "engine/synth_engine.h"
#include "plugin/parameter_table.h"
#include "plugin/vst/aeffectx.h"
#include "plugin/vst/denormal_guard.h"

using namespace brumvex;

namespace {

// The built library, copied into a folder of its own so its bank file lands there.
struct LoadedPlugin {
    std::string folder;
    void *handle = nullptr;
    VstPluginMainProc entry = nullptr;
    LoadedPlugin() {
        char pattern[] = "/tmp/brumvex-bench-XXXXXX";
        folder = std::string(mkdtemp(pattern)) + "/";
        std::ifstream in(BRUMVEX_PLUGIN_PATH, std::ios::binary);
        std::ofstream out(folder + "brumvex.so", std::ios::binary);
        out << in.rdbuf();
        out.close();
        handle = dlopen((folder + "brumvex.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle)
            entry = reinterpret_cast<VstPluginMainProc>(dlsym(handle, "VSTPluginMain"));
    }
    ~LoadedPlugin() {
        if (handle)
            dlclose(handle);
        std::system(("rm -rf '" + folder + "'").c_str());
    }
};

LoadedPlugin &plugin() {
    static LoadedPlugin loaded;
    return loaded;
}

void BM_CreateOpenClose(benchmark::State &state) {
    VstPluginMainProc entry = plugin().entry;
    if (entry == nullptr) {
        state.SkipWithError("brumvex.so did not load");
        return;
    }
    for (auto _ : state) {
        AEffect *effect = entry(versionOnlyHost);
        effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0.0f);
        effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
        benchmark::DoNotOptimize(effect);
    }
}
BENCHMARK(BM_CreateOpenClose)->Unit(benchmark::kMicrosecond);

void BM_PluginProcessReplacing(benchmark::State &state) {
    VstPluginMainProc entry = plugin().entry;
    if (entry == nullptr) {
        state.SkipWithError("brumvex.so did not load");
        return;
    }
    const int frames = static_cast<int>(state.range(0));
    AEffect *effect = openHeavyNote(entry, true);
    std::vector<float> left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames));
    float *outputs[2] = {left.data(), right.data()};
    for (auto _ : state) {
        effect->processReplacing(effect, nullptr, outputs, frames);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * frames);
    state.counters["ns_per_frame"] =
        benchmark::Counter(static_cast<double>(state.iterations() * frames),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
}
BENCHMARK(BM_PluginProcessReplacing)->Arg(32)->Arg(512);

void BM_EngineRender(benchmark::State &state) {
    const int frames = static_cast<int>(state.range(0));
    std::unique_ptr<SynthEngine> engine(new SynthEngine());
    for (int i = 0; i < 34; ++i)
        kParameterTable[i].apply(*engine, kHeavyPatch[i]);
    engine->eventQueue.queueEvent(0, 0x90, 48, 100);
    std::vector<float> left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames));
    for (auto _ : state) {
        engine->render(left.data(), right.data(), frames);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * frames);
    state.counters["ns_per_frame"] =
        benchmark::Counter(static_cast<double>(state.iterations() * frames),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_EngineRender)->Arg(32)->Arg(512);

// Plug-in and engine blocks interleaved in one loop, so that load from elsewhere on the machine
// falls on both alike: overhead_pct is the shell's share over the engine's own cost.
void BM_ShellOverhead(benchmark::State &state) {
    VstPluginMainProc entry = plugin().entry;
    if (entry == nullptr) {
        state.SkipWithError("brumvex.so did not load");
        return;
    }
    const int frames = static_cast<int>(state.range(0));
    AEffect *effect = openHeavyNote(entry, false);

    std::unique_ptr<SynthEngine> engine(new SynthEngine());
    for (int i = 0; i < 34; ++i)
        kParameterTable[i].apply(*engine, kHeavyPatch[i]);
    engine->eventQueue.queueEvent(0, 0x90, 48, 100);

    std::vector<float> left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames));
    float *outputs[2] = {left.data(), right.data()};
    using Clock = std::chrono::steady_clock;
    Clock::duration pluginTime{}, engineTime{};
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        effect->processReplacing(effect, nullptr, outputs, frames);
        benchmark::ClobberMemory();
        const Clock::time_point t1 = Clock::now();
        {
            DenormalGuard guard; // the same float state the plug-in runs under
            engine->render(left.data(), right.data(), frames);
        }
        benchmark::ClobberMemory();
        const Clock::time_point t2 = Clock::now();
        pluginTime += t1 - t0;
        engineTime += t2 - t1;
    }
    const double totalFrames = static_cast<double>(state.iterations()) * frames;
    const double pluginNs = std::chrono::duration<double, std::nano>(pluginTime).count();
    const double engineNs = std::chrono::duration<double, std::nano>(engineTime).count();
    state.counters["plugin_ns_per_frame"] = pluginNs / totalFrames;
    state.counters["engine_ns_per_frame"] = engineNs / totalFrames;
    state.counters["overhead_pct"] = 100.0 * (pluginNs - engineNs) / engineNs;
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
}
BENCHMARK(BM_ShellOverhead)->Arg(32)->Arg(512);

} // namespace

BENCHMARK_MAIN();
