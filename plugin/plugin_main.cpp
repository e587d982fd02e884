// The library's entry points: hosts look for VSTPluginMain, older ones for main.
#include <new>

#include "editor/platform/editor_window.h"
#include "editor/synth_editor.h"
#include "plugin/synth_effect.h"

namespace {

AEffect *createEffect(audioMasterCallback audioMaster) {
    if (audioMaster == nullptr ||
        audioMaster(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0)
        return nullptr;
    // Nothing may escape into the host: a failed construction is a null descriptor.
    SynthEffect *effect = nullptr;
    try {
        effect = new SynthEffect(audioMaster);
    } catch (...) {
        return nullptr;
    }
    // The window system comes in with the entry point, so the plug-in's core library stays free
    // of it. Without an editor the plug-in still plays, its window flag cleared.
    try {
        effect->setEditor(new brumvex::SynthEditor(
            effect, effect->getWaveNames(), effect->getWaveCount(), brumvex::createPlatformWindow));
    } catch (...) {
        effect->setEditor(nullptr);
    }
    return effect->getAeffect();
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
