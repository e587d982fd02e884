// The plug-in object a host sees: identity, parameters, programs, MIDI input and audio blocks.
#ifndef BRUMVEX_SYNTH_EFFECT_H
#define BRUMVEX_SYNTH_EFFECT_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "plugin/program_record.h"
#include "plugin/vst/audio_effect_x.h"

namespace brumvex {

class SynthEngine;

// Threads: setParameter, setProgram, the program-name operations, the chunk operations and
// setSampleRate may come from any thread while the audio thread renders. They write the program
// table (single 32-bit stores) and atomic flags; the audio thread applies the flagged parameters
// and a new sample rate to the engine at the start of each block, without waiting or building
// anything (the idle loop builds the shaper's curves). A stored program changes only through an
// edit of that program (setParameter, setProgramName, setChunk); selecting a program, from the
// host or from the MIDI stream on the audio thread, only reads it. getChunk and setChunk take a
// lock between themselves, never one the audio thread takes.
class SynthEffect : public AudioEffectX {
public:
    static constexpr int32_t kUniqueID = vstFourCC('w', 'm', 'x', 'q');
    static constexpr int kProgramNameBytes = kVstMaxProgNameLen;
    static constexpr int kMaxProgramNameChars = 63;
    static constexpr int kMinSampleRate = 1000;
    static constexpr int kMaxSampleRate = 768000;

    explicit SynthEffect(audioMasterCallback audioMaster);
    ~SynthEffect() override;

    void setParameter(int32_t index, float value) override;
    float getParameter(int32_t index) override;
    void process(float **inputs, float **outputs, int32_t sampleFrames) override;
    void processReplacing(float **inputs, float **outputs, int32_t sampleFrames) override;
    int32_t getProgram() override;
    void setProgram(int32_t program) override;
    void setProgramName(const char *name) override;
    void getProgramName(char *name) override;
    void getParameterLabel(int32_t index, char *label) override;
    void getParameterDisplay(int32_t index, char *text) override;
    void getParameterName(int32_t index, char *text) override;
    void setSampleRate(float rate) override;
    void suspend() override;
    void resume() override;
    void hostIdle() override;
    int32_t processEvents(VstEvents *events) override;
    bool canParameterBeAutomated(int32_t index) override;
    bool getProgramNameIndexed(int32_t category, int32_t index, char *text) override;
    int32_t getChunk(void **data, bool isPreset) override;
    int32_t setChunk(void *data, int32_t byteSize, bool isPreset) override;
    bool getEffectName(char *name) override;
    bool getVendorString(char *text) override;
    bool getProductString(char *text) override;
    int32_t canDo(const char *text) override;

    const std::string &getBankPath() const { return bankPath; }
    // Tests read the stored record; the name may change meanwhile when other threads write it.
    const ProgramRecord &getProgramRecord(int index) const { return programs[index]; }
    // For the audio thread and for tests; see the thread note above.
    SynthEngine &getEngine() { return *engine; }
    // The names of the engine's waveforms in bank order, for the editor's menus.
    const char *const *getWaveNames() const { return waveNames; }
    int getWaveCount() const;

private:
    static constexpr int kScratchFrames = 256;

    void requestMidiOnce();
    void notifyEditor(int32_t index, float value);
    // Marks every parameter for the audio thread to take from program, and tells the editor.
    void applyProgram(int32_t program);
    // Audio thread: renders frames samples, each program change of the MIDI stream applied at
    // its own sample.
    void renderBlock(float *left, float *right, int32_t frames);
    // Audio thread: the program change to program, as setProgram would make it but applied to
    // the engine at once, without waiting, allocating or file access; the host hears of it from
    // the idle loop.
    void selectProgramFromMidi(int32_t program);
    // Idle thread: keeps the shaper's curves for the bank's programs ready, one build per call,
    // so that a program change in the MIDI stream copies its curve instead of building it on
    // the audio thread.
    void prepareShaperCurves();
    // Audio thread: brings the engine up to date with the flagged parameters and the rate.
    void syncEngine();
    // Audio thread: once after each suspend, drops the waiting events and silences the voice.
    void restartAfterSuspend();

    // Copies out and stores the program table a value and a character at a time (relaxed atomic
    // accesses), as the other threads do.
    void snapshotProgram(int index, ProgramRecord &out) const;
    void storeProgram(int index, const ProgramRecord &in);

    ProgramRecord programs[kNumPrograms];
    // The chunks handed to the host by getChunk: one per thread and kind, kept until that thread
    // asks again for that kind or the close.
    struct HandedChunk {
        std::thread::id thread;
        bool isPreset = false;
        uint64_t lastRequest = 0;
        std::vector<unsigned char> bytes;
    };
    static constexpr size_t kMaxHandedChunks = 16;
    std::mutex chunkLock;
    std::vector<HandedChunk> handedChunks; // under chunkLock
    uint64_t chunkRequests = 0;            // under chunkLock
    // Serialises setChunk with itself and with getChunk's copy of the table.
    std::mutex stateLock;
    std::string pluginDirectory;
    std::string bankPath;
    std::unique_ptr<SynthEngine> engine;
    std::atomic<uint64_t> dirtyParameters{0};
    std::atomic<int32_t> pendingSampleRate{0};
    int32_t engineSampleRate;
    std::atomic<bool> midiRequestPending{true};
    // Set by a program change on the audio thread; the host is told from its idle loop.
    std::atomic<bool> programChangeUntold{false};
    // Set by suspend on whichever thread calls it; the engine is the audio thread's.
    std::atomic<bool> restartPending{false};
    std::atomic<bool> ready{false};
    // The bank's waveform names by index, for the wave selections' display; null past its end.
    static constexpr int kWaveNameSlots = 32;
    const char *waveNames[kWaveNameSlots] = {};
    float scratch[2][kScratchFrames];
};

} // namespace brumvex

#endif
