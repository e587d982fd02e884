// Time per stereo frame of SynthEngine::render for a one-oscillator patch, a heavy patch, and the
// heavy patch with no note at all (an idle instance, chorus on). With --frames PATCH N it only
// renders N frames of PATCH (saw, heavy or silent), for instruction counting (callgrind.sh).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <benchmark/benchmark.h>

#include "engine/synth_engine.h"
#include "examples/patch_setters.h"

using namespace brumvex;

namespace {

constexpr int kBlock = 256;
constexpr int kNoteEvery = 11025; // a new note four times a second

// One sawtooth with amplitude and filter envelopes; chorus, shaper, FM and LFOs off.
void sawPatch(SynthEngine &e) {
    setOscillator(e, 0, 3, 1.0f, 0.0f, 0.0f);
    setEnvelope(e, EnvelopeId::Amp, 5.0f, 200.0f, 0.7f, 300.0f);
    setEnvelope(e, EnvelopeId::Filter, 10.0f, 300.0f, 0.4f, 300.0f);
    setFilter(e, 0.5f, 800.0f, 0.5f);
    e.setChorusDepth(0.0f);
}

// Three oscillators with different waves, FM, both LFOs on pitch, shaper, filter envelope, chorus.
void heavyPatch(SynthEngine &e) {
    sawPatch(e);
    e.setOscillatorVolume(0, 0.7f);
    setOscillator(e, 1, 2, 0.5f, -12.0f, 0.0f);
    setOscillator(e, 2, 8, 0.4f, 0.0f, 0.1f);
    e.setFmAmount(0.4f);
    setLfo(e, 0, kTargetOsc1Pitch, 0.8f, 0.7f);
    setLfo(e, 1, kTargetOsc2Pitch, 0.6f, 0.3f);
    e.setShaperAmount(0.3f);
    e.setChorusDepth(0.6f);
    e.setChorusRange(0.5f);
}

// Renders frames frames in host-sized blocks, with a note change every kNoteEvery frames when
// notes is set.
void play(SynthEngine &e, long frames, long &clock, bool notes = true) {
    static float left[kBlock], right[kBlock];
    static const unsigned char phrase[] = {45, 52, 57, 60, 64, 57, 52, 48};
    for (long done = 0; done < frames; done += kBlock) {
        const long at = clock % kNoteEvery;
        if (notes && (at + kBlock > kNoteEvery || at == 0)) {
            const int delta = static_cast<int>(at == 0 ? 0 : kNoteEvery - at);
            const unsigned char note = phrase[(clock / kNoteEvery) % 8];
            e.eventQueue.queueEvent(delta, 0x90, note, 100);
        }
        e.render(left, right, kBlock);
        clock += kBlock;
    }
    benchmark::DoNotOptimize(left[0]);
}

using PatchFn = void (*)(SynthEngine &);

void runPatch(benchmark::State &state, PatchFn patch, bool notes = true) {
    auto e = std::make_unique<SynthEngine>();
    patch(*e);
    long clock = 0;
    play(*e, 44100, clock, notes);
    for (auto _ : state)
        play(*e, kBlock, clock, notes);
    const double frames = static_cast<double>(state.iterations()) * kBlock;
    // Printed with an SI prefix: "22n" is 22 ns per stereo frame.
    state.counters["time_per_frame"] =
        benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_RenderSaw(benchmark::State &state) {
    runPatch(state, sawPatch);
}
void BM_RenderHeavy(benchmark::State &state) {
    runPatch(state, heavyPatch);
}

// An instance in a project that plays nothing: no note, every tail at zero.
void BM_RenderSilent(benchmark::State &state) {
    runPatch(state, heavyPatch, false);
}

BENCHMARK(BM_RenderSaw)->MinTime(1.0);
BENCHMARK(BM_RenderHeavy)->MinTime(1.0);
BENCHMARK(BM_RenderSilent)->MinTime(1.0);

} // namespace

int main(int argc, char **argv) {
    if (argc == 4 && std::strcmp(argv[1], "--frames") == 0) {
        const bool silent = std::strcmp(argv[2], "silent") == 0;
        const PatchFn patch = std::strcmp(argv[2], "heavy") == 0 || silent ? heavyPatch : sawPatch;
        auto e = std::make_unique<SynthEngine>();
        patch(*e);
        long clock = 0;
        play(*e, std::atol(argv[3]), clock, !silent);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
