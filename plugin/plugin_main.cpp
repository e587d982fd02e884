// The library's entry points: hosts look for VSTPluginMain, older ones for main.
#include <new>

#include "editor/window/editor_window.h"
#include "plugin/synth_effect.h"
#include "plugin/vst_editor.h"

namespace brumvex {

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
        new VstEditor(effect, createPlatformWindow);
    } catch (...) {
        effect->setEditor(nullptr);
    }
    return effect->getAeffect();
}

} // namespace

} // namespace brumvex

// The entry points keep their C names outside the namespace.
extern "C" {

__attribute__((visibility("default"))) brumvex::AEffect *
VSTPluginMain(brumvex::audioMasterCallback audioMaster) {
    return brumvex::createEffect(audioMaster);
}

// A C++ function cannot be called main with this signature; the assembler name gives the symbol.
__attribute__((visibility("default"))) brumvex::AEffect *
brumvexMainEntry(brumvex::audioMasterCallback audioMaster) __asm__("main");
brumvex::AEffect *brumvexMainEntry(brumvex::audioMasterCallback audioMaster) {
    return brumvex::createEffect(audioMaster);
}
}
