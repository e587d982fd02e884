// Routing of the 2.x host opcodes of the effect base.
#include "plugin/vst/audio_effect_x.h"

#include "plugin/vst/denormal_guard.h"

namespace brumvex {

AudioEffectX::AudioEffectX(audioMasterCallback audioMaster, int32_t numPrograms, int32_t numParams)
    : AudioEffect(audioMaster, numPrograms, numParams) {}

// Answers kPlugCategSynth only while effFlagsIsSynth is set (as isSynth sets it); any other effect
// reports kPlugCategUnknown, so a derived class overrides this for a finer category.
int32_t AudioEffectX::getPlugCategory() {
    return (cEffect.flags & effFlagsIsSynth) ? kPlugCategSynth : kPlugCategUnknown;
}

// Only the 2.x opcodes are answered here; every other opcode, including the 1.x ones, falls
// through to AudioEffect::dispatcher.
intptr_t AudioEffectX::dispatcher(int32_t opcode, int32_t index, intptr_t value, void *ptr,
                                  float opt) {
    // Host buffer for the string opcodes; it may be null, so each string answer checks it before
    // calling the virtual and returns 0 without a buffer.
    char *text = static_cast<char *>(ptr);
    switch (opcode) {
    case effProcessEvents: {
        // Null block: nothing to queue, but more events are still welcome.
        if (ptr == nullptr)
            return 1;
        // Events are handled with denormals flushed; the guard puts back the host's floating-point
        // state when the case returns.
        DenormalGuard guard;
        return processEvents(static_cast<VstEvents *>(ptr));
    }
    case effCanBeAutomated:
        return canParameterBeAutomated(index) ? 1 : 0;
    case effGetProgramNameIndexed:
        // Argument order swaps: the host's value is the category and its index the program.
        return (text && getProgramNameIndexed(static_cast<int32_t>(value), index, text)) ? 1 : 0;
    case effGetEffectName:
        return (text && getEffectName(text)) ? 1 : 0;
    case effGetVendorString:
        return (text && getVendorString(text)) ? 1 : 0;
    case effGetProductString:
        return (text && getProductString(text)) ? 1 : 0;
    case effGetVendorVersion:
        return getVendorVersion();
    case effCanDo:
        return canDo(text);
    case effGetPlugCategory:
        return getPlugCategory();
    case effGetTailSize:
        return getTailSize();
    case effIdle:
        return hostIdle() ? 1 : 0;
    default:
        return AudioEffect::dispatcher(opcode, index, value, ptr, opt);
    }
}

} // namespace brumvex
