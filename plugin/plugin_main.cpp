// The library's entry points: hosts look for VSTPluginMain, older ones for main.
#include <new>

#include "plugin/synth_effect.h"

namespace {

AEffect *createEffect(audioMasterCallback audioMaster) {
    if (audioMaster == nullptr ||
        audioMaster(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0)
        return nullptr;
    // Nothing may escape into the host: a failed construction is a null descriptor.
    try {
        SynthEffect *effect = new SynthEffect(audioMaster);
        return effect->getAeffect();
    } catch (...) {
        return nullptr;
    }
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) AEffect *VSTPluginMain(audioMasterCallback audioMaster) {
    return createEffect(audioMaster);
}

// A C++ function cannot be called main with this signature; the assembler name gives the symbol.
__attribute__((visibility("default"))) AEffect *
brumvexMainEntry(audioMasterCallback audioMaster) __asm__("main");
AEffect *brumvexMainEntry(audioMasterCallback audioMaster) {
    return createEffect(audioMaster);
}
}
