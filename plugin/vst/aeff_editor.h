// The editor side of a plug-in as the host-interface layer sees it: window opcodes and the
// parameter path from the effect to the controls.
#ifndef BRUMVEX_PLUGIN_VST_AEFF_EDITOR_H
#define BRUMVEX_PLUGIN_VST_AEFF_EDITOR_H

#include "plugin/vst/aeffectx.h"

namespace brumvex {

class AEffEditor {
public:
    AEffEditor() = default;
    AEffEditor(const AEffEditor &) = delete;
    AEffEditor &operator=(const AEffEditor &) = delete;
    virtual ~AEffEditor() = default;

    // Answered before the window exists: hosts size their frame first.
    virtual bool getRect(ERect **rect) = 0;
    virtual bool open(void *parentWindow) = 0;
    virtual void close() = 0;
    virtual void idle() {}

    // Any thread: the effect reports a parameter change; the controls follow at the next idle.
    virtual void setParameter(int32_t index, float value) {
        (void)index;
        (void)value;
    }
    virtual void postUpdate() {}
    virtual bool isOpen() const { return false; }

    // effEditKeyDown and effEditKeyUp: a key the host passes on while the editor's window has
    // the keyboard; character in ASCII, virtualKey a VstVirtualKey or 0, modifiers
    // VstModifierKeys. True when the editor used the key; otherwise the host does.
    virtual bool onKeyDown(int32_t character, intptr_t virtualKey, float modifiers) {
        (void)character;
        (void)virtualKey;
        (void)modifiers;
        return false;
    }
    virtual bool onKeyUp(int32_t character, intptr_t virtualKey, float modifiers) {
        (void)character;
        (void)virtualKey;
        (void)modifiers;
        return false;
    }
};

} // namespace brumvex

#endif
