// Base of a VST 2 effect: owns the descriptor, routes host opcodes to virtual operations and
// wraps the host callback.
#ifndef BRUMVEX_PLUGIN_VST_AUDIO_EFFECT_H
#define BRUMVEX_PLUGIN_VST_AUDIO_EFFECT_H

#include <atomic>

#include "plugin/vst/aeff_editor.h"
#include "plugin/vst/aeffectx.h"

namespace brumvex {

class AudioEffect {
public:
    AudioEffect(audioMasterCallback audioMaster, int32_t numPrograms, int32_t numParams);
    AudioEffect(const AudioEffect &) = delete;
    AudioEffect &operator=(const AudioEffect &) = delete;
    virtual ~AudioEffect();

    AEffect *getAeffect() { return &cEffect; }

    // The object behind a descriptor, or null when the descriptor is not one of ours.
    static AudioEffect *fromAeffect(AEffect *effect);

    virtual intptr_t dispatcher(int32_t opcode, int32_t index, intptr_t value, void *ptr,
                                float opt);

    virtual void open() {}
    virtual void close() {}
    virtual void suspend() {}
    virtual void resume() {}
    // The host's idle loop (effEditIdle, after the editor's own idle, and effIdle): a thread other
    // than the audio thread, from which the host may safely be called back. Returns whether the
    // effect wants further idle calls (effIdle answers it: 1 keeps them coming).
    virtual bool hostIdle() { return false; }

    virtual void setParameter(int32_t index, float value);
    virtual float getParameter(int32_t index);
    virtual void setParameterAutomated(int32_t index, float value);

    // outputs hold numOutputs buffers of sampleFrames floats; process adds, processReplacing
    // overwrites.
    virtual void process(float **inputs, float **outputs, int32_t sampleFrames);
    virtual void processReplacing(float **inputs, float **outputs, int32_t sampleFrames);

    virtual int32_t getProgram() { return curProgram.load(std::memory_order_relaxed); }
    // Only called with 0 <= program < numPrograms.
    virtual void setProgram(int32_t program) {
        curProgram.store(program, std::memory_order_relaxed);
    }
    // text is never null below; buffers are as large as the host's promise for the opcode.
    virtual void setProgramName(const char *name) { (void)name; }
    virtual void getProgramName(char *name) { name[0] = 0; }
    virtual void getParameterLabel(int32_t index, char *label);
    virtual void getParameterDisplay(int32_t index, char *text);
    virtual void getParameterName(int32_t index, char *text);

    // Program chunks (with programsAreChunks): the bank, or the current program when isPreset.
    // getChunk points data at the chunk and returns its length in bytes (0 for none); the memory
    // stays valid until the next getChunk or the effect's close. setChunk returns 1 when it took
    // the chunk, 0 when it refused it.
    virtual int32_t getChunk(void **data, bool isPreset) {
        (void)isPreset;
        *data = nullptr;
        return 0;
    }
    virtual int32_t setChunk(void *data, int32_t byteSize, bool isPreset) {
        (void)data;
        (void)byteSize;
        (void)isPreset;
        return 0;
    }

    virtual void setSampleRate(float rate) { sampleRate.store(rate, std::memory_order_relaxed); }
    virtual void setBlockSize(int32_t frames) {
        blockSize.store(frames, std::memory_order_relaxed);
    }
    float getSampleRate() const { return sampleRate.load(std::memory_order_relaxed); }
    int32_t getBlockSize() const { return blockSize.load(std::memory_order_relaxed); }

    virtual int32_t getVstVersion() { return 2200; }
    virtual int32_t getVendorVersion() { return 1; }

    // Settings made by a derived constructor, before the host sees the descriptor.
    void setUniqueID(int32_t id) { cEffect.uniqueID = id; }
    void setNumInputs(int32_t inputs) { cEffect.numInputs = inputs; }
    void setNumOutputs(int32_t outputs) { cEffect.numOutputs = outputs; }
    void setInitialDelay(int32_t frames) { cEffect.initialDelay = frames; }
    void canProcessReplacing(bool state = true) { setFlag(effFlagsCanReplacing, state); }
    void programsAreChunks(bool state = true) { setFlag(effFlagsProgramChunks, state); }
    // Takes ownership; a null editor clears effFlagsHasEditor.
    void setEditor(AEffEditor *newEditor);
    AEffEditor *getEditor() const { return editor; }

    intptr_t callHost(int32_t opcode, int32_t index, intptr_t value, void *ptr, float opt);

protected:
    void setFlag(int32_t flag, bool state);

    AEffect cEffect;
    audioMasterCallback audioMaster;
    AEffEditor *editor = nullptr;
    std::atomic<float> sampleRate{44100.0f};
    std::atomic<int32_t> blockSize{1024};
    std::atomic<int32_t> curProgram{0};
    int32_t numPrograms;
    int32_t numParams;

private:
    static intptr_t VSTCALLBACK dispatchTrampoline(AEffect *effect, int32_t opcode, int32_t index,
                                                   intptr_t value, void *ptr, float opt);
    static void VSTCALLBACK processTrampoline(AEffect *effect, float **inputs, float **outputs,
                                              int32_t sampleFrames);
    static void VSTCALLBACK processReplacingTrampoline(AEffect *effect, float **inputs,
                                                       float **outputs, int32_t sampleFrames);
    static void VSTCALLBACK processDoubleTrampoline(AEffect *effect, double **inputs,
                                                    double **outputs, int32_t sampleFrames);
    static void VSTCALLBACK setParameterTrampoline(AEffect *effect, int32_t index, float value);
    static float VSTCALLBACK getParameterTrampoline(AEffect *effect, int32_t index);
};

} // namespace brumvex

#endif
