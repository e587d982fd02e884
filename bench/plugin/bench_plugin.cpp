// Create-open-close cycles through the entry point, and the shell's cost over the engine.
#include <algorithm>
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
#include "instrument/parameter_table.h"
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

// The engine alone with the heavy patch, converted as the plug-in converts it, and a note-on
// queued: what openHeavyNote sets up behind the plug-in's interface.
std::unique_ptr<SynthEngine> heavyNoteOnEngine() {
    std::unique_ptr<SynthEngine> engine(new SynthEngine());
    for (const ParameterInfo &row : kParameterTable)
        row.apply(*engine, kHeavyPatch[row.param]);
    engine->buildShaperCurve(); // as the plug-in's idle loop does
    engine->eventQueue.queueEvent(0, 0x90, 48, 100);
    return engine;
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

// What a host waits for when it adds an instance: the entry point's call and effOpen, timed alone
// (the close, between the timed pairs, is not). Instances before the first (in other rounds) have
// built what the process shares.
void BM_CreateOpen(benchmark::State &state) {
    VstPluginMainProc entry = plugin().entry;
    if (entry == nullptr) {
        state.SkipWithError("brumvex.so did not load");
        return;
    }
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        AEffect *effect = entry(versionOnlyHost);
        effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0.0f);
        const Clock::time_point end = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    }
}
BENCHMARK(BM_CreateOpen)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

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
    std::unique_ptr<SynthEngine> engine = heavyNoteOnEngine();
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

    std::unique_ptr<SynthEngine> engine = heavyNoteOnEngine();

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

// Shaper-amount automation that the host delivers on the audio thread, before each 64-frame block
// (most hosts do): the time per block of setParameter and processReplacing together, with no
// idle calls in between, against a budget of 1451 us per block at 44.1 kHz.
void BM_ShaperAutomationOnTheAudioThread(benchmark::State &state) {
    VstPluginMainProc entry = plugin().entry;
    if (entry == nullptr) {
        state.SkipWithError("brumvex.so did not load");
        return;
    }
    constexpr int kFrames = 64;
    constexpr int kShaper = static_cast<int>(Param::ShaperAmount);
    AEffect *effect = openHeavyNote(entry, true);
    std::vector<float> left(kFrames), right(kFrames);
    float *outputs[2] = {left.data(), right.data()};
    int block = 0;
    for (auto _ : state) {
        effect->setParameter(effect, kShaper, 0.2f + 0.01f * static_cast<float>(block++ % 50));
        effect->processReplacing(effect, nullptr, outputs, kFrames);
        benchmark::ClobberMemory();
    }
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
}
BENCHMARK(BM_ShaperAutomationOnTheAudioThread)->Unit(benchmark::kMicrosecond);

// A host's idle loop while the shaper amount is automated: a new amount before every idle call,
// taken up by a block of 64 frames (not timed), then effIdle timed alone. The idle work must never
// compute the amount's curve on the host's thread.
void BM_IdleWhileShaperAmountChanges(benchmark::State &state) {
    VstPluginMainProc entry = plugin().entry;
    if (entry == nullptr) {
        state.SkipWithError("brumvex.so did not load");
        return;
    }
    constexpr int kFrames = 64;
    constexpr int kShaper = static_cast<int>(Param::ShaperAmount);
    AEffect *effect = openHeavyNote(entry, true);
    std::vector<float> left(kFrames), right(kFrames);
    float *outputs[2] = {left.data(), right.data()};
    using Clock = std::chrono::steady_clock;
    long call = 0;
    for (auto _ : state) {
        // Another amount every call, none of them met before in this run.
        effect->setParameter(effect, kShaper, 0.2f + 1e-5f * static_cast<float>(call++ % 60000));
        effect->processReplacing(effect, nullptr, outputs, kFrames);
        const Clock::time_point start = Clock::now();
        effect->dispatcher(effect, effIdle, 0, 0, nullptr, 0.0f);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
}
BENCHMARK(BM_IdleWhileShaperAmountChanges)->UseManualTime()->Unit(benchmark::kMicrosecond);

// A block of 64 frames with 24 MIDI program changes at one sample, to programs of 24 distinct
// shaper amounts (more than the idle loop keeps prepared), then a note.
void BM_ProgramChangeBurst(benchmark::State &state) {
    VstPluginMainProc entry = plugin().entry;
    if (entry == nullptr) {
        state.SkipWithError("brumvex.so did not load");
        return;
    }
    constexpr int kFrames = 64;
    constexpr int kChanges = 24;
    constexpr int kShaper = static_cast<int>(Param::ShaperAmount);
    AEffect *effect = openHeavyNote(entry, true);
    for (int p = 0; p < kChanges * 2; ++p) {
        effect->dispatcher(effect, effSetProgram, 0, p, nullptr, 0.0f);
        effect->setParameter(effect, kShaper, 0.02f + 0.02f * static_cast<float>(p));
    }
    idleUntilSettled(effect);
    std::vector<VstMidiEvent> midi(kChanges + 1);
    VstEvent *pointers[kChanges + 1];
    for (int i = 0; i <= kChanges; ++i) {
        midi[static_cast<size_t>(i)].type = kVstMidiType;
        midi[static_cast<size_t>(i)].byteSize = sizeof(VstMidiEvent);
        midi[static_cast<size_t>(i)].deltaFrames = 10;
        pointers[i] = reinterpret_cast<VstEvent *>(&midi[static_cast<size_t>(i)]);
    }
    midi[kChanges].midiData[0] = static_cast<char>(0x90);
    midi[kChanges].midiData[1] = 50;
    midi[kChanges].midiData[2] = 100;
    std::vector<unsigned char> storage(sizeof(VstEvents) + sizeof pointers);
    VstEvents *events = reinterpret_cast<VstEvents *>(storage.data());
    events->numEvents = kChanges + 1;
    std::copy(pointers, pointers + kChanges + 1, events->events);
    std::vector<float> left(kFrames), right(kFrames);
    float *outputs[2] = {left.data(), right.data()};
    int round = 0;
    for (auto _ : state) {
        // Every round another 24 of the 48 programs, so that their curves are never the ones
        // built last.
        for (int i = 0; i < kChanges; ++i) {
            midi[static_cast<size_t>(i)].midiData[0] = static_cast<char>(0xC0);
            midi[static_cast<size_t>(i)].midiData[1] =
                static_cast<char>((round % 2) * kChanges + i);
        }
        ++round;
        effect->dispatcher(effect, effProcessEvents, 0, 0, events, 0.0f);
        effect->processReplacing(effect, nullptr, outputs, kFrames);
        benchmark::ClobberMemory();
    }
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
}
BENCHMARK(BM_ProgramChangeBurst)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
