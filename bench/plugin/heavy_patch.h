// The heavy patch the plug-in's speed figures play, and an effect opened on it through the entry
// point. Headers only: plugin_speed_probe builds without Google Benchmark and without the
// instrument, for Windows too.
#ifndef BRUMVEX_BENCH_PLUGIN_HEAVY_PATCH_H
#define BRUMVEX_BENCH_PLUGIN_HEAVY_PATCH_H

#include <cstdint>

#include "plugin/vst/aeffectx.h"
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
    VstMidiEvent on{};
    on.type = kVstMidiType;
    on.byteSize = sizeof on;
    on.midiData[0] = static_cast<char>(0x90);
    on.midiData[1] = static_cast<char>(key);
    on.midiData[2] = static_cast<char>(velocity);
    VstEvents events{};
    events.numEvents = 1;
    events.events[0] = reinterpret_cast<VstEvent *>(&on);
    effect->dispatcher(effect, effProcessEvents, 0, 0, &events, 0.0f);
}

// Creates and opens an effect through the entry point, resumes it when asked, sets the heavy
// patch, renders one frame and makes an idle call, and queues a note-on.
inline AEffect *openHeavyNote(VstPluginMainProc entry, bool resume) {
    AEffect *effect = entry(versionOnlyHost);
    effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0.0f);
    if (resume)
        effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);
    for (int i = 0; i < kNumParams; ++i)
        effect->setParameter(effect, i, kHeavyPatch.data()[i]);
    // One frame takes the patch up; the idle call a host makes soon after builds the shaper's
    // curve, which the audio thread meanwhile computes entry by entry.
    float frame[2][1];
    float *outputs[2] = {frame[0], frame[1]};
    effect->processReplacing(effect, nullptr, outputs, 1);
    effect->dispatcher(effect, effIdle, 0, 0, nullptr, 0.0f);
    queueNoteOn(effect, 48, 100);
    return effect;
}

} // namespace brumvex

#endif
