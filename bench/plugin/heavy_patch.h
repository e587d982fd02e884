// The heavy patch the plug-in's speed figures play, and an effect opened on it through the entry
// point. Headers only: plugin_speed_probe builds without Google Benchmark and without the
// instrument, for Windows too.
#ifndef BRUMVEX_BENCH_PLUGIN_HEAVY_PATCH_H
#define BRUMVEX_BENCH_PLUGIN_HEAVY_PATCH_H

#include <chrono>
#include <cstdint>
#include <thread>

#include "plugin/vst/aeffectx.h"
#include "tests/support/midi_event.h"
#include "tests/support/patches.h"

namespace brumvex {

using test_support::kHeavyPatch;

// A host that answers its version and nothing else.
inline intptr_t VSTCALLBACK versionOnlyHost(AEffect *, int32_t opcode, int32_t, intptr_t, void *,
                                            float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

// Hands the effect a note-on at the start of its next block, as a host's event list.
inline void queueNoteOn(AEffect *effect, int key, int velocity) {
    test_support::OneMidiEvent on(0x90, key, velocity);
    effect->dispatcher(effect, effProcessEvents, 0, 0, on.list(), 0.0f);
}

// A host's idle loop until the plug-in wants no more idle calls (effIdle answers 0: every shaper
// curve it asked its worker for has come and been handed over), or ten seconds pass. A figure
// that should read the curves waits for this first.
inline bool idleUntilSettled(AEffect *effect) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (effect->dispatcher(effect, effIdle, 0, 0, nullptr, 0.0f) != 0) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// Creates and opens an effect through the entry point, resumes it when asked, sets the heavy
// patch, renders one frame and runs the idle loop until it settles, and queues a note-on.
inline AEffect *openHeavyNote(VstPluginMainProc entry, bool resume) {
    AEffect *effect = entry(versionOnlyHost);
    effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0.0f);
    if (resume)
        effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);
    for (int i = 0; i < kNumParams; ++i)
        effect->setParameter(effect, i, kHeavyPatch.data()[i]);
    // One frame takes the patch up; the idle loop then publishes the shaper's curve once the
    // plug-in's worker has computed it, which the audio thread meanwhile computes entry by entry.
    float frame[2][1];
    float *outputs[2] = {frame[0], frame[1]};
    effect->processReplacing(effect, nullptr, outputs, 1);
    idleUntilSettled(effect);
    queueNoteOn(effect, 48, 100);
    return effect;
}

} // namespace brumvex

#endif
