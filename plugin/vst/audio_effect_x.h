// Base of a VST 2 instrument or effect with the 2.x extensions: events, identity strings,
// program names by index, capabilities.
#ifndef BRUMVEX_PLUGIN_VST_AUDIO_EFFECT_X_H
#define BRUMVEX_PLUGIN_VST_AUDIO_EFFECT_X_H

#include "plugin/vst/audio_effect.h"

namespace brumvex {

class AudioEffectX : public AudioEffect {
public:
    AudioEffectX(audioMasterCallback audioMaster, int32_t numPrograms, int32_t numParams);

    intptr_t dispatcher(int32_t opcode, int32_t index, intptr_t value, void *ptr,
                        float opt) override;

    // events is never null below. Returns 1: more events welcome.
    virtual int32_t processEvents(VstEvents *events) {
        (void)events;
        return 0;
    }
    virtual bool canParameterBeAutomated(int32_t index) {
        (void)index;
        return false;
    }
    virtual bool getProgramNameIndexed(int32_t category, int32_t index, char *text) {
        (void)category;
        (void)index;
        (void)text;
        return false;
    }
    virtual bool getEffectName(char *name) {
        (void)name;
        return false;
    }
    virtual bool getVendorString(char *text) {
        (void)text;
        return false;
    }
    virtual bool getProductString(char *text) {
        (void)text;
        return false;
    }
    // 1 can do, -1 cannot, 0 don't know; text may be null.
    virtual int32_t canDo(const char *text) {
        (void)text;
        return 0;
    }
    virtual int32_t getPlugCategory();
    virtual int32_t getTailSize() { return 0; }

    void isSynth(bool state = true) { setFlag(effFlagsIsSynth, state); }
    void noTail(bool state = true) { setFlag(effFlagsNoSoundInStop, state); }
    // Asks the host to deliver MIDI through processEvents.
    void wantEvents(int32_t filter = 1) { callHost(audioMasterWantMidi, 0, filter, nullptr, 0.0f); }
    // Asks the host for effIdle calls from its idle loop.
    void needIdle() { callHost(audioMasterNeedIdle, 0, 0, nullptr, 0.0f); }
    // Tells the host that the program, program names or parameters changed.
    void updateDisplay() { callHost(audioMasterUpdateDisplay, 0, 0, nullptr, 0.0f); }
};

} // namespace brumvex

#endif
