// A minimal VST 2 host: loads a plug-in library through its entry point and drives it.
#ifndef BRUMVEX_TOOLS_RENDER_PLUGIN_HOST_H
#define BRUMVEX_TOOLS_RENDER_PLUGIN_HOST_H

#include "plugin/vst/aeffectx.h"

#include <cstdint>
#include <string>
#include <vector>

namespace brumvex {

// The version this host reports to the plug-in's version query.
constexpr intptr_t kHostVstVersion = 2400;

// One plug-in instance. Neither copyable nor movable: the descriptor's user field points at this
// object, and the library handle and the descriptor belong to exactly one owner.
class PluginHost {
public:
    PluginHost() = default;
    ~PluginHost();
    PluginHost(const PluginHost &) = delete;
    PluginHost &operator=(const PluginHost &) = delete;

    // dlopens `path`, calls VSTPluginMain (else main), checks the descriptor and sends effOpen.
    // On failure returns false with a one-line reason; the library is unloaded again.
    bool load(const std::string &path, std::string &error);

    // effSetSampleRate and effSetBlockSize; sizes the buffers for blocks of up to `blockSize`.
    void configure(int sampleRate, int blockSize);
    // effMainsChanged 1 and effStartProcess.
    void resume();
    // configure(), then resume().
    void start(int sampleRate, int blockSize);
    // effStopProcess and effMainsChanged 0; safe to call when not started.
    void stop();
    // stop(), effClose and dlclose; safe to call at any time.
    void unload();

    void setProgram(int program);
    int program();
    void setParameter(int index, float value);
    float getParameter(int index);
    std::string programName(int index);
    std::string effectName();

    // Hands `count` three-byte MIDI messages to the plug-in with their frame offsets.
    struct Message {
        int32_t deltaFrames;
        std::uint8_t bytes[3];
    };
    void sendMidi(const Message *messages, int count);

    // Renders `frames` (at most the started block size) into left and right.
    void render(float *left, float *right, int frames);

    AEffect *effect() const { return fx; }
    bool wantsMidi() const { return midiRequested; }

    // The host callback; public so that tests can hand it to an entry point themselves.
    static intptr_t VSTCALLBACK callback(AEffect *effect, int32_t opcode, int32_t index,
                                         intptr_t value, void *ptr, float opt);

private:
    intptr_t dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void *ptr = nullptr,
                      float opt = 0.0f);

    void *library = nullptr;
    AEffect *fx = nullptr;
    bool running = false;
    bool midiRequested = false;
    int blockSize = 0;
    float rate = 44100.0f;
    std::vector<float> scratch;          // extra outputs and silent inputs
    std::vector<float *> inputPointers;  // numInputs silent buffers
    std::vector<float *> outputPointers; // numOutputs buffers, the first two are the caller's
    std::vector<VstMidiEvent> midiEvents;
    std::vector<unsigned char> eventBlock; // a VstEvents with room for midiEvents.size() pointers
};

} // namespace brumvex

#endif
