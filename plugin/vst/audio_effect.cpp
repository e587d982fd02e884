// Descriptor set-up, host-opcode routing and the C trampolines of the effect base.
#include "plugin/vst/audio_effect.h"

#include <cstdint>
#include <cstring>

#include "plugin/vst/denormal_guard.h"

namespace brumvex {

// Zeroes the whole descriptor, then fills in what every effect shares: the trampolines, the
// program and parameter counts, and a default of one input and two outputs. `object` points back
// at this effect, so each trampoline can find its C++ object again from the bare AEffect the host
// passes in.
AudioEffect::AudioEffect(audioMasterCallback audioMaster, int32_t numPrograms, int32_t numParams)
    : audioMaster(audioMaster), numPrograms(numPrograms), numParams(numParams) {
    // The zeroing leaves flags, uniqueID, the reserved fields and `future` at 0. setFlag then only
    // sets or clears single bits on top of that known start.
    std::memset(&cEffect, 0, sizeof(cEffect));
    cEffect.magic = kEffectMagic;
    cEffect.dispatcher = dispatchTrampoline;
    cEffect.process = processTrampoline;
    cEffect.setParameter = setParameterTrampoline;
    cEffect.getParameter = getParameterTrampoline;
    cEffect.numPrograms = numPrograms;
    cEffect.numParams = numParams;
    cEffect.numInputs = 1;
    cEffect.numOutputs = 2;
    cEffect.ioRatio = 1.0f;
    cEffect.object = this;
    cEffect.version = 1;
    cEffect.processReplacing = processReplacingTrampoline;
    cEffect.processDoubleReplacing = processDoubleTrampoline;
}

AudioEffect::~AudioEffect() {
    // The effect owns its editor. Deleting a null editor does nothing.
    delete editor;
    cEffect.object = nullptr;
    cEffect.magic = 0;
}

// Every trampoline comes through here. A null descriptor, or one whose magic is not kEffectMagic,
// yields null, and the trampoline then returns without calling into the object.
AudioEffect *AudioEffect::fromAeffect(AEffect *effect) {
    if (effect == nullptr || effect->magic != kEffectMagic)
        return nullptr;
    return static_cast<AudioEffect *>(effect->object);
}

// Works on one bit at a time. For example, flags 0x110 (CanReplacing | IsSynth) become 0x111 after
// setFlag(effFlagsHasEditor, true), and go back to 0x110 after setting it false.
void AudioEffect::setFlag(int32_t flag, bool state) {
    if (state)
        cEffect.flags |= flag;
    else
        cEffect.flags &= ~flag;
}

// Takes ownership of newEditor and deletes the one it replaces. Passing the current editor again
// keeps it alive. Passing null deletes it and clears effFlagsHasEditor, so the host stops offering
// a window.
void AudioEffect::setEditor(AEffEditor *newEditor) {
    if (newEditor != editor)
        delete editor;
    editor = newEditor;
    setFlag(effFlagsHasEditor, editor != nullptr);
}

intptr_t AudioEffect::callHost(int32_t opcode, int32_t index, intptr_t value, void *ptr,
                               float opt) {
    // Without a host callback, every host request answers 0.
    return audioMaster ? audioMaster(&cEffect, opcode, index, value, ptr, opt) : 0;
}

void AudioEffect::setParameter(int32_t index, float value) {
    (void)index;
    (void)value;
}

float AudioEffect::getParameter(int32_t index) {
    (void)index;
    return 0.0f;
}

// The effect takes the value before the host hears of it. The value travels in opt, as
// audioMasterAutomate expects.
void AudioEffect::setParameterAutomated(int32_t index, float value) {
    setParameter(index, value);
    callHost(audioMasterAutomate, index, 0, nullptr, value);
}

void AudioEffect::process(float **inputs, float **outputs, int32_t sampleFrames) {
    (void)inputs;
    (void)outputs;
    (void)sampleFrames;
}

void AudioEffect::processReplacing(float **inputs, float **outputs, int32_t sampleFrames) {
    (void)inputs;
    (void)outputs;
    (void)sampleFrames;
}

void AudioEffect::getParameterLabel(int32_t index, char *label) {
    (void)index;
    label[0] = 0;
}

void AudioEffect::getParameterDisplay(int32_t index, char *text) {
    (void)index;
    text[0] = 0;
}

void AudioEffect::getParameterName(int32_t index, char *text) {
    (void)index;
    text[0] = 0;
}

intptr_t AudioEffect::dispatcher(int32_t opcode, int32_t index, intptr_t value, void *ptr,
                                 float opt) {
    // The text-buffer opcodes share this one cast. Each case checks it for null before use.
    char *text = static_cast<char *>(ptr);
    switch (opcode) {
    case effOpen:
        open();
        return 0;
    case effClose:
        // A host may close the effect with its window still open: the window goes first.
        if (editor)
            editor->close();
        close();
        return 0;
    case effSetProgram:
        // A program index outside [0, numPrograms) is dropped. With 128 programs, for example,
        // value 128 never reaches setProgram.
        if (value >= 0 && value < numPrograms)
            setProgram(static_cast<int32_t>(value));
        return 0;
    case effGetProgram:
        return getProgram();
    case effSetProgramName:
        if (text)
            setProgramName(text);
        return 0;
    case effGetProgramName:
        if (text)
            getProgramName(text);
        return 0;
    case effGetParamLabel:
        if (text)
            getParameterLabel(index, text);
        return 0;
    case effGetParamDisplay:
        if (text)
            getParameterDisplay(index, text);
        return 0;
    case effGetParamName:
        if (text)
            getParameterName(index, text);
        return 0;
    case effGetChunk:
        // index 0: the bank, 1: one program; ptr: where the chunk's address goes.
        return ptr ? getChunk(static_cast<void **>(ptr), index != 0) : 0;
    case effSetChunk:
        // value: the chunk's length in bytes.
        if (ptr == nullptr || value <= 0 || value > INT32_MAX)
            return 0;
        return setChunk(ptr, static_cast<int32_t>(value), index != 0);
    case effSetSampleRate:
        setSampleRate(opt);
        return 0;
    case effSetBlockSize:
        setBlockSize(static_cast<int32_t>(value));
        return 0;
    case effMainsChanged:
        // Only 0 suspends; any other value resumes.
        if (value == 0)
            suspend();
        else
            resume();
        return 0;
    case effEditGetRect:
        return (editor && ptr) ? editor->getRect(static_cast<ERect **>(ptr)) : 0;
    case effEditOpen:
        return editor ? editor->open(ptr) : 0;
    case effEditClose:
        if (editor)
            editor->close();
        return 0;
    case effEditIdle:
        if (editor)
            editor->idle();
        // hostIdle runs on every effEditIdle, whether or not there is an editor.
        hostIdle();
        return 0;
    case effEditKeyDown:
        // The host's index carries the character, value the virtual key and opt the modifiers. 1
        // tells the host the editor used the key.
        return editor && editor->onKeyDown(index, value, opt) ? 1 : 0;
    case effEditKeyUp:
        return editor && editor->onKeyUp(index, value, opt) ? 1 : 0;
    case effGetVstVersion:
        return getVstVersion();
    default:
        return 0;
    }
}

intptr_t VSTCALLBACK AudioEffect::dispatchTrampoline(AEffect *effect, int32_t opcode, int32_t index,
                                                     intptr_t value, void *ptr, float opt) {
    AudioEffect *self = fromAeffect(effect);
    if (self == nullptr)
        return 0;
    // Dispatch runs first, so close() sees a live object. On effClose the effect is then deleted,
    // and the descriptor with it, since cEffect is a member. The result is 1 whatever the
    // dispatcher returned.
    intptr_t result = self->dispatcher(opcode, index, value, ptr, opt);
    if (opcode == effClose) {
        delete self;
        return 1;
    }
    return result;
}

void VSTCALLBACK AudioEffect::processTrampoline(AEffect *effect, float **inputs, float **outputs,
                                                int32_t sampleFrames) {
    AudioEffect *self = fromAeffect(effect);
    // Some hosts send empty or negative blocks, or no buffers at all.
    if (self == nullptr || outputs == nullptr || sampleFrames <= 0)
        return;
    // The guard is scoped to this one processing call.
    DenormalGuard guard;
    self->process(inputs, outputs, sampleFrames);
}

void VSTCALLBACK AudioEffect::processReplacingTrampoline(AEffect *effect, float **inputs,
                                                         float **outputs, int32_t sampleFrames) {
    AudioEffect *self = fromAeffect(effect);
    if (self == nullptr || outputs == nullptr || sampleFrames <= 0)
        return;
    DenormalGuard guard;
    self->processReplacing(inputs, outputs, sampleFrames);
}

void VSTCALLBACK AudioEffect::processDoubleTrampoline(AEffect *effect, double **inputs,
                                                      double **outputs, int32_t sampleFrames) {
    (void)inputs;
    AudioEffect *self = fromAeffect(effect);
    // Double precision is not offered; a host that calls anyway gets silence, not garbage.
    if (self == nullptr || outputs == nullptr || sampleFrames <= 0)
        return;
    // Clears each of numOutputs channels whose buffer is not null. For example, 256 frames clear
    // 2048 bytes per channel.
    for (int32_t channel = 0; channel < self->cEffect.numOutputs; ++channel) {
        if (outputs[channel])
            std::memset(outputs[channel], 0, sizeof(double) * static_cast<size_t>(sampleFrames));
    }
}

void VSTCALLBACK AudioEffect::setParameterTrampoline(AEffect *effect, int32_t index, float value) {
    AudioEffect *self = fromAeffect(effect);
    if (self == nullptr)
        return;
    DenormalGuard guard;
    self->setParameter(index, value);
}

float VSTCALLBACK AudioEffect::getParameterTrampoline(AEffect *effect, int32_t index) {
    AudioEffect *self = fromAeffect(effect);
    // A descriptor that fromAeffect rejects reads as 0.0f.
    return self ? self->getParameter(index) : 0.0f;
}

} // namespace brumvex
