// The synthesizer as every plug-in format sees it: programs, parameters, state, MIDI at its
// sample, audio blocks with program changes at their sample, suspend, and idle work. Each format's
// shell maps its host interface onto this class and hears back through InstrumentHost.
#ifndef BRUMVEX_INSTRUMENT_INSTRUMENT_H
#define BRUMVEX_INSTRUMENT_INSTRUMENT_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/wave_shaper.h"
#include "instrument/program_record.h"
#include "instrument/shaper_curve_worker.h"
#include "wavebank/builtin_waves.h"

namespace brumvex {

class SynthEngine;

// Shaper curves prepared off the audio thread for the amounts of the bank's programs, so that a
// program change in the MIDI stream finds its curve ready: the idle work hands it to the shaper
// instead of computing it again. Kept by the shaper's own amount (clamped, as
// SynthEngine::shaperCurveAmount gives it). The curves are the process's shared ones
// (WaveShaper::sharedCurve): instances that want the same amounts hold the same curves, computed
// once. One thread at a time: the instrument's idle work.
class ShaperCurveCache final : public PreparedShaperCurves {
public:
    static constexpr int kSlots = ShaperCurveRequests::kMaxWanted - 1;

    ShaperCurveCache() = default;
    ShaperCurveCache(const ShaperCurveCache &) = delete;
    ShaperCurveCache &operator=(const ShaperCurveCache &) = delete;

    // Prepares the first of the wanted amounts that has no curve yet, in a slot that is empty or
    // holds an amount not wanted, and returns whether it prepared one. Only the first kSlots
    // wanted amounts can be kept. Without from, the curve is the process's shared one, computed
    // here if no one holds it (about a millisecond); with from, only amounts that from holds are
    // prepared, taken from it, and nothing is computed. Call it again until it returns false.
    bool prepareOne(const float *wanted, int count, const PreparedShaperCurves *from = nullptr);
    bool isPrepared(float k) const { return find(k) != nullptr; }
    SharedCurve find(float k) const override;
    // How many curves have been prepared in all (computed here, found computed for another
    // holder, or taken from a prepareOne's from), for tests.
    int curvesComputed() const { return computed; }

private:
    static constexpr float kNoCurve = -1.0f;

    int slotOf(float k) const;

    SharedCurve curves[kSlots];
    float amounts[kSlots] = {kNoCurve, kNoCurve, kNoCurve, kNoCurve,
                             kNoCurve, kNoCurve, kNoCurve, kNoCurve};
    int computed = 0;
};

// What the instrument tells the shell that hosts it.
class InstrumentHost {
public:
    virtual ~InstrumentHost() = default;
    // A parameter's stored value changed (an edit, a program applied, a state restored) or a
    // program change in the MIDI stream applied it. Any thread, the audio thread included: it
    // must neither wait nor allocate.
    virtual void parameterChanged(int32_t index, float value) {
        (void)index;
        (void)value;
    }
    // From idle: a program change in the MIDI stream selected another program; the host may be
    // told now, and may call back.
    virtual void programChanged() {}
};

// Threads:
// - setParameter, setProgram, setProgramName, getState, setState, setSampleRate and suspend may
//   come from any thread while the audio thread renders. They write the program table (single
//   32-bit stores) and atomic flags; the audio thread applies the flagged parameters and a new
//   sample rate to the engine at the start of each block, without waiting or building anything.
// - A stored program changes only through an edit of that program (setParameter,
//   setProgramName, setState); selecting a program, by setProgram or by a program change in the
//   MIDI stream, only reads it.
// - getState and setState take a lock between themselves, never one the audio thread takes.
// - queueMidi and render belong to the audio thread, one after the other.
// - idle belongs to a thread other than the audio thread (the host's idle loop), any one or
//   several: it asks the process's curve worker (ShaperCurveRequests) for the shaper curves
//   wanted, hands those finished to the shaper and to the prepared curves, and tells the host of
//   program changes made on the audio thread. It never computes a curve itself, so it costs
//   microseconds.
class Instrument {
public:
    static constexpr int kMaxProgramNameChars = 63;
    static constexpr int kMinSampleRate = 1000;
    static constexpr int kMaxSampleRate = 768000;

    enum class Output { Replace, Add };

    // Reads the programs from the bank file at bankPath, creating it from the factory programs
    // when it is missing; an empty path, or a file that can neither be read nor created, leaves
    // the factory programs in memory. Then applies program 0. host may be null.
    Instrument(const std::string &bankPath, InstrumentHost *host);
    ~Instrument();
    Instrument(const Instrument &) = delete;
    Instrument &operator=(const Instrument &) = delete;

    // An edit of the program current when it arrives; values outside 0..1 are stored clamped,
    // non-finite ones and indices outside 0..kNumParams-1 are ignored.
    void setParameter(int32_t index, float value);
    // 0 for an index outside 0..kNumParams-1.
    float getParameter(int32_t index) const;
    // The parameter's name, display text of its stored value, and unit, each into bytes bytes
    // (at least 1); empty for an index outside the table.
    void getParameterName(int32_t index, char *text, size_t bytes) const;
    void getParameterDisplay(int32_t index, char *text, size_t bytes) const;
    void getParameterLabel(int32_t index, char *text, size_t bytes) const;

    int32_t getProgram() const { return curProgram.load(std::memory_order_relaxed); }
    // Makes program current (ignored outside 0..kNumPrograms-1) and applies its values.
    void setProgram(int32_t program);
    // Renames the current program, or program (ignored outside 0..kNumPrograms-1), cut to
    // kMaxProgramNameChars characters.
    void setProgramName(const char *name);
    void setProgramName(int32_t program, const char *name);
    // A program's name into bytes bytes (at least 1); false outside 0..kNumPrograms-1.
    bool getProgramName(int32_t program, char *text, size_t bytes) const;

    // The whole bank with the current program, or the current program alone, as a chunk. The
    // chunk's bytes stay as they are until the same thread asks again for the same kind, or the
    // instrument is destroyed; returns its length, data pointing at it.
    size_t getState(bool oneProgram, const void **data);
    // Takes a chunk whole or refuses it (false, nothing changed); then applies the current
    // program. Concurrent calls take turns, so that one whole bank or the other stays.
    bool setState(const void *data, size_t bytes, bool oneProgram);

    // Rates outside kMinSampleRate..kMaxSampleRate are ignored; the engine keeps its rate.
    void setSampleRate(float rate);
    // The audio stream breaks: the next render or queueMidi drops the waiting events and
    // silences the voice first.
    void suspend();

    // Audio thread: one MIDI message at its sample offset within the next block rendered.
    void queueMidi(int32_t offset, unsigned char status, unsigned char data1, unsigned char data2);
    // Audio thread: frames samples into left and right (written or added to), each event and
    // each program change in the MIDI stream at its own sample. Null buffers or frames below 1
    // render nothing.
    void render(float *left, float *right, int32_t frames, Output output);

    // The host's idle loop; see the thread note above. Returns whether shaper curves it asked the
    // worker for are still to come, that is, whether later idle calls have work to hand over.
    bool idle();

    // The names of the engine's waveforms in bank order, for menus and displays.
    const char *const *getWaveNames() const { return waveNames; }
    int getWaveCount() const;
    const std::string &getBankPath() const { return bankPath; }
    // Tests read the stored record; the name may change meanwhile when other threads write it.
    const ProgramRecord &getProgramRecord(int index) const { return programs[index]; }
    // For the audio thread and for tests; see the thread note above.
    SynthEngine &getEngine() { return *engine; }
    // For tests, between idle calls: the curves prepared for the bank's programs.
    const ShaperCurveCache &getShaperCurves() const { return shaperCurves; }

private:
    static constexpr int kScratchFrames = 256;

    void notifyHost(int32_t index, float value);
    // Marks every parameter for the audio thread to take from program, and tells the host.
    void applyProgram(int32_t program);
    // Audio thread: renders frames samples, each program change of the MIDI stream applied at
    // its own sample.
    void renderBlock(float *left, float *right, int32_t frames);
    // Audio thread: the program change to program, applied to the engine at once, without
    // waiting, allocating or file access; the host hears of it from idle.
    void selectProgramFromMidi(int32_t program);
    // Idle thread: publishes the shaper's curve for the amount playing and takes up the curves
    // for the bank's programs, each once it is ready (prepared, finished by the worker, or held
    // elsewhere in the process), and asks the worker for those still missing, the amount playing
    // first; computes none. Returns whether any is still missing.
    bool prepareShaperCurves();
    // The shaper's own amounts of the bank's programs (0 left out, each once, in program order),
    // as many as the prepared curves keep, into amounts; returns how many.
    int bankShaperAmounts(float *amounts) const;
    // Audio thread: brings the engine up to date with the flagged parameters and the rate.
    void syncEngine();
    // Audio thread: once after each suspend, drops the waiting events and silences the voice.
    void restartAfterSuspend();

    // Copies out and stores the program table a value and a character at a time (relaxed atomic
    // accesses), as the other threads do.
    void snapshotProgram(int index, ProgramRecord &out) const;
    void storeProgram(int index, const ProgramRecord &in);

    InstrumentHost *host;
    ProgramRecord programs[kNumPrograms];
    std::atomic<int32_t> curProgram{0};
    std::string bankPath;
    std::unique_ptr<SynthEngine> engine;
    std::atomic<uint64_t> dirtyParameters{0};
    std::atomic<int32_t> pendingSampleRate{0};
    // Keeps the engine's preparation of a rate and its publication in pendingSampleRate in the
    // same order for callers on several threads; never taken on the audio thread.
    std::mutex sampleRateLock;
    int32_t engineSampleRate;
    // Set by a program change on the audio thread; the host is told from idle.
    std::atomic<bool> programChangeUntold{false};
    // Set by suspend on whichever thread calls it; the engine is the audio thread's.
    std::atomic<bool> restartPending{false};
    // False while the constructor runs: the host hears of nothing before it holds the instrument.
    std::atomic<bool> ready{false};
    const char *waveNames[kMaxBankWaves] = {}; // the engine's waveforms' names, in bank order
    // The idle work's alone: the audio thread never touches the cache nor takes the lock, which
    // keeps a curve from being rebuilt while the shaper copies it.
    std::mutex shaperCurvesLock;
    ShaperCurveCache shaperCurves;
    ShaperCurveRequests curveRequests;
    alignas(16) float scratch[2][kScratchFrames];

    // The chunks handed out by getState: one per thread and kind, kept until that thread asks
    // again for that kind or the destruction. Of threads that have not asked for a long while,
    // the least recent gives its buffer up once kMaxHandedChunks are out.
    struct HandedChunk {
        std::thread::id thread;
        bool oneProgram = false;
        uint64_t lastRequest = 0;
        std::vector<unsigned char> bytes;
    };
    static constexpr size_t kMaxHandedChunks = 16;
    std::mutex chunkLock;
    std::vector<HandedChunk> handedChunks; // under chunkLock
    uint64_t chunkRequests = 0;            // under chunkLock
    // Serialises setState with itself and with getState's copy of the table.
    std::mutex stateLock;
};

} // namespace brumvex

#endif
