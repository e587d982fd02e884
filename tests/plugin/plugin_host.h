// A minimal VST 2 host for tests and benchmarks: loads brumvex.so from a folder of its own and
// speaks to it only through the binary interface, checking every string buffer it hands over.
#ifndef BRUMVEX_TESTS_PLUGIN_PLUGIN_HOST_H
#define BRUMVEX_TESTS_PLUGIN_PLUGIN_HOST_H

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "plugin/vst/aeffectx.h"
#include "tests/support/patches.h"
#include "tests/support/temp_dir.h"

// What the plug-in asked of the host.
struct HostLog {
    std::atomic<int> versionQueries{0};
    std::atomic<int> wantMidi{0};
    std::atomic<int> automate{0};
    std::atomic<int> needIdle{0};
    std::atomic<int> updateDisplay{0};
    // Calls of any kind that came while the host was inside process or processReplacing.
    std::atomic<int> duringProcessing{0};
    std::atomic<bool> processing{false};
    std::atomic<intptr_t> versionAnswer{2400};
    void reset();
};
extern HostLog gHostLog;

intptr_t VSTCALLBACK testHostCallback(brumvex::AEffect *effect, int32_t opcode, int32_t index,
                                      intptr_t value, void *ptr, float opt);

// The built plug-in copied into a folder (a new temporary one by default) and loaded from there.
class PluginLibrary {
public:
    // folder is an existing folder's path without a trailing "/".
    explicit PluginLibrary(std::string folder = std::string());
    ~PluginLibrary();
    PluginLibrary(const PluginLibrary &) = delete;
    PluginLibrary &operator=(const PluginLibrary &) = delete;

    bool loaded() const { return handle != nullptr; }
    brumvex::VstPluginMainProc entry(const char *name = "VSTPluginMain") const;
    void *symbol(const char *name) const;
    const std::string &folder() const { return dir; }
    std::string bankPath() const;

private:
    std::unique_ptr<test_support::TempDir> ownDir;
    std::string dir;
    void *handle = nullptr;
};

// One plug-in instance, closed with effClose at destruction.
class PluginInstance {
public:
    explicit PluginInstance(const PluginLibrary &library, const char *entryName = "VSTPluginMain");
    ~PluginInstance();
    PluginInstance(const PluginInstance &) = delete;
    PluginInstance &operator=(const PluginInstance &) = delete;

    brumvex::AEffect *effect = nullptr;

    intptr_t dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void *ptr = nullptr,
                      float opt = 0.0f);
    // Calls opcode with a buffer of `limit` bytes between guard bytes; a test failure is
    // recorded when the plug-in writes outside the buffer or leaves no terminator in it.
    std::string getString(int32_t opcode, int32_t index, size_t limit, intptr_t value = 0,
                          intptr_t *result = nullptr);

    void setParameter(int32_t index, float value) { effect->setParameter(effect, index, value); }
    float getParameter(int32_t index) { return effect->getParameter(effect, index); }
    // The same by the parameter's name, at its host index.
    void setParameter(brumvex::Param p, float value) {
        setParameter(brumvex::paramIndex(p), value);
    }
    float getParameter(brumvex::Param p) { return getParameter(brumvex::paramIndex(p)); }
    void setProgram(int32_t program) { dispatch(brumvex::effSetProgram, 0, program); }
    // Calls effIdle, as a host's idle loop does, until it answers 0 (no shaper curve still to
    // come from the plug-in's worker) or twenty seconds pass; returns whether it did.
    bool idleUntilSettled();
    void resume() { dispatch(brumvex::effMainsChanged, 0, 1); }
    void suspend() { dispatch(brumvex::effMainsChanged, 0, 0); }
    void setSampleRate(float rate) { dispatch(brumvex::effSetSampleRate, 0, 0, nullptr, rate); }
    // Sets parameters 0 to kNumParams - 1 to values in host index order.
    void setAll(const float *values);
    void setAll(const brumvex::PatchValues &patch) { setAll(patch.data()); }

    // Renders with processReplacing into left/right (resized to frames).
    void render(std::vector<float> &left, std::vector<float> &right, int32_t frames);
    void processReplacing(float *left, float *right, int32_t frames);
    void process(float *left, float *right, int32_t frames);

    // Queues MIDI messages through effProcessEvents; each is {deltaFrames, status, data1, data2}.
    struct Midi {
        int32_t deltaFrames;
        unsigned char status, data1, data2;
    };
    intptr_t sendMidi(const std::vector<Midi> &messages);
};

using test_support::kHeavyPatch;
using test_support::kPlainPatch;

#endif
