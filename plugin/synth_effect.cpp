// The plug-in object: construction, identity, the parameter path, programs, MIDI and rendering.
#include "plugin/synth_effect.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/synth_engine.h"
#include "plugin/factory_bank.h"
#include "plugin/parameter_table.h"
#include "plugin/plugin_directory.h"
#include "plugin/preset_bank.h"
#include "plugin/program_chunk.h"

namespace brumvex {

namespace {

constexpr uint64_t kAllParameters = (uint64_t{1} << kNumParams) - 1;

// The factory bank is the same for every instance: computed once per process.
const ProgramRecord *factoryPrograms() {
    static const struct Bank {
        ProgramRecord programs[kNumPrograms];
        Bank() {
            std::memset(programs, 0, sizeof programs);
            fillFactoryBank(programs);
        }
    } bank;
    return bank.programs;
}

// The program table is shared between threads: relaxed atomic accesses keep every read whole.
float loadValue(const float &value) {
    float result;
    __atomic_load(&value, &result, __ATOMIC_RELAXED);
    return result;
}

void storeValue(float &value, float v) {
    __atomic_store(&value, &v, __ATOMIC_RELAXED);
}

// Copies a program name out, cut to bytes including the terminator; a name changed meanwhile by
// another thread may come out mixed but always terminated.
void loadName(const char *name, char *text, int bytes) {
    int n = 0;
    for (; n + 1 < bytes; ++n) {
        const char c = __atomic_load_n(&name[n], __ATOMIC_RELAXED);
        if (c == 0)
            break;
        text[n] = c;
    }
    text[n] = 0;
}

} // namespace

SynthEffect::SynthEffect(audioMasterCallback audioMaster)
    : AudioEffectX(audioMaster, kNumPrograms, kNumParams),
      engineSampleRate(SynthEngine::kSampleRate) {
    isSynth();
    pluginDirectory = findPluginDirectory();
    bankPath = bankPathIn(pluginDirectory);
    // The factory bank is what a missing bank file is created from, and what stays when the
    // file can neither be read nor created.
    std::memcpy(programs, factoryPrograms(), sizeof programs);
    loadBank(bankPath, programs);
    midiRequestPending = true;
    ready = false;
    setNumInputs(0);
    setNumOutputs(2);
    canProcessReplacing();
    // Hosts keep the whole table, names and all, in their projects (getChunk, setChunk); those that
    // keep parameter values instead still can.
    programsAreChunks();
    setUniqueID(kUniqueID);
    std::memset(scratch, 0, sizeof scratch);
    // Handed-out buffers never move: their vectors are moved, not copied, when the list grows,
    // and it never grows past this.
    handedChunks.reserve(kMaxHandedChunks);
    engine.reset(new SynthEngine());
    for (int i = 0; i < kWaveNameSlots; ++i) {
        if (const WAVEDATA *wave = engine->getWave(i))
            waveNames[i] = wave->waveName;
    }
    curProgram = 0;
    applyProgram(0);
    syncEngine();
    setEditor(nullptr);
    ready = true;
}

SynthEffect::~SynthEffect() = default;

int SynthEffect::getWaveCount() const {
    return engine->getWaveCount() < kWaveNameSlots ? engine->getWaveCount() : kWaveNameSlots;
}

// An edit of the program current when it arrives: that program alone is written, whatever
// program another thread selects meanwhile.
void SynthEffect::setParameter(int32_t index, float value) {
    if (index < 0 || index >= kNumParams || !std::isfinite(value))
        return;
    // Stored clamped, so that hosts and the editor never read back a value outside 0..1.
    value = clampUnit(value);
    storeValue(programs[curProgram.load(std::memory_order_relaxed)].values[index], value);
    dirtyParameters.fetch_or(uint64_t{1} << index, std::memory_order_release);
    notifyEditor(index, value);
}

// Applying a program only reads it: the audio thread takes the values up at its next block.
void SynthEffect::applyProgram(int32_t program) {
    dirtyParameters.fetch_or(kAllParameters, std::memory_order_release);
    for (int32_t i = 0; i < kNumParams; ++i)
        notifyEditor(i, clampUnit(loadValue(programs[program].values[i])));
}

void SynthEffect::notifyEditor(int32_t index, float value) {
    if (ready.load(std::memory_order_acquire) && editor != nullptr && editor->isOpen()) {
        editor->setParameter(index, value);
        editor->postUpdate();
    }
}

float SynthEffect::getParameter(int32_t index) {
    if (index < 0 || index >= kNumParams)
        return 0.0f;
    return loadValue(programs[curProgram.load(std::memory_order_relaxed)].values[index]);
}

void SynthEffect::syncEngine() {
    // Plain loads first: most blocks have nothing to apply and skip the locked exchanges.
    if (pendingSampleRate.load(std::memory_order_relaxed) != 0) {
        const int32_t rate = pendingSampleRate.exchange(0, std::memory_order_acquire);
        if (rate != 0 && rate != engineSampleRate) {
            engine->setSampleRate(rate);
            engineSampleRate = rate;
        }
    }
    if (dirtyParameters.load(std::memory_order_relaxed) == 0)
        return;
    uint64_t dirty = dirtyParameters.exchange(0, std::memory_order_acquire);
    // Rising index order, as a whole program is applied: each envelope's release and decay
    // steps end up computed with its new sustain.
    const ProgramRecord &program = programs[curProgram.load(std::memory_order_relaxed)];
    for (int i = 0; dirty != 0; ++i, dirty >>= 1) {
        if (dirty & 1)
            kParameterTable[i].apply(*engine, clampUnit(loadValue(program.values[i])));
    }
}

void SynthEffect::restartAfterSuspend() {
    if (restartPending.load(std::memory_order_relaxed) &&
        restartPending.exchange(false, std::memory_order_acquire))
        engine->restart();
}

void SynthEffect::renderBlock(float *left, float *right, int32_t frames) {
    for (int32_t done = 0; done < frames;) {
        done += engine->renderUntilProgramChange(left + done, right + done, frames - done);
        const int program = engine->takeProgramChange();
        if (program >= 0)
            selectProgramFromMidi(program);
    }
}

void SynthEffect::selectProgramFromMidi(int32_t program) {
    if (program < 0 || program >= kNumPrograms)
        return;
    curProgram.store(program, std::memory_order_relaxed);
    // Rising index order, as setProgram applies a program.
    const ProgramRecord &record = programs[program];
    for (int32_t i = 0; i < kNumParams; ++i) {
        const float value = clampUnit(loadValue(record.values[i]));
        kParameterTable[i].apply(*engine, value);
        notifyEditor(i, value);
    }
    programChangeUntold.store(true, std::memory_order_release);
}

// Some hosts answer audioMasterUpdateDisplay on the thread that sends it, by calling back into
// the plug-in's editor: from the audio thread that would be unsafe, so the audio thread only
// leaves a note here.
void SynthEffect::hostIdle() {
    if (programChangeUntold.load(std::memory_order_relaxed) &&
        programChangeUntold.exchange(false, std::memory_order_acquire))
        updateDisplay();
    prepareShaperCurves();
}

// The curve of the amount playing comes first: until it is built, the shaper computes every
// sample's entry.
void SynthEffect::prepareShaperCurves() {
    if (engine->buildShaperCurve())
        return;
    constexpr int kShaper = static_cast<int>(Param::ShaperAmount);
    float amounts[WaveShaper::kPreparedCurves];
    int n = 0;
    for (int p = 0; p < kNumPrograms && n < WaveShaper::kPreparedCurves; ++p) {
        const float v =
            kParameterTable[kShaper].engineValue(clampUnit(loadValue(programs[p].values[kShaper])));
        if (v != 0.0f && std::find(amounts, amounts + n, v) == amounts + n)
            amounts[n++] = v;
    }
    engine->prepareShaperAmounts(amounts, n);
}

// A block's events fire within it; any set beyond its end wait no longer than the next block's
// first sample (MidiEventQueue::endBlock), so one bad offset never holds back later events.
void SynthEffect::processReplacing(float **inputs, float **outputs, int32_t sampleFrames) {
    (void)inputs;
    restartAfterSuspend();
    if (outputs == nullptr || outputs[0] == nullptr || outputs[1] == nullptr || sampleFrames <= 0)
        return;
    syncEngine();
    renderBlock(outputs[0], outputs[1], sampleFrames);
    engine->eventQueue.endBlock();
}

void SynthEffect::process(float **inputs, float **outputs, int32_t sampleFrames) {
    (void)inputs;
    restartAfterSuspend();
    if (outputs == nullptr || outputs[0] == nullptr || outputs[1] == nullptr || sampleFrames <= 0)
        return;
    syncEngine();
    float *left = outputs[0];
    float *right = outputs[1];
    for (int32_t done = 0; done < sampleFrames;) {
        const int32_t n =
            sampleFrames - done < kScratchFrames ? sampleFrames - done : kScratchFrames;
        renderBlock(scratch[0], scratch[1], n);
        for (int32_t i = 0; i < n; ++i) {
            left[done + i] += scratch[0][i];
            right[done + i] += scratch[1][i];
        }
        done += n;
    }
    // After the whole host block, not after each piece of it.
    engine->eventQueue.endBlock();
}

int32_t SynthEffect::getProgram() {
    return curProgram.load(std::memory_order_relaxed);
}

void SynthEffect::setProgram(int32_t program) {
    if (program < 0 || program >= kNumPrograms)
        return;
    curProgram.store(program, std::memory_order_relaxed);
    // Re-applied even for the current program: a host that restores 34 values and then the
    // same program index gets exactly those values, which are what the program holds.
    applyProgram(program);
}

void SynthEffect::setProgramName(const char *name) {
    char *field = programs[curProgram.load(std::memory_order_relaxed)].name;
    int n = 0;
    for (; n < kMaxProgramNameChars && name[n] != 0; ++n)
        __atomic_store_n(&field[n], name[n], __ATOMIC_RELAXED);
    for (; n < static_cast<int>(sizeof programs[0].name); ++n)
        __atomic_store_n(&field[n], char{0}, __ATOMIC_RELAXED);
}

void SynthEffect::getProgramName(char *name) {
    loadName(programs[curProgram.load(std::memory_order_relaxed)].name, name, kProgramNameBytes);
}

bool SynthEffect::getProgramNameIndexed(int32_t category, int32_t index, char *text) {
    (void)category;
    if (index < 0 || index >= kNumPrograms)
        return false;
    loadName(programs[index].name, text, kProgramNameBytes);
    return true;
}

void SynthEffect::snapshotProgram(int index, ProgramRecord &out) const {
    loadName(programs[index].name, out.name, sizeof out.name);
    for (int i = 0; i < kNumParams; ++i)
        out.values[i] = loadValue(programs[index].values[i]);
}

void SynthEffect::storeProgram(int index, const ProgramRecord &in) {
    for (size_t n = 0; n < sizeof in.name; ++n)
        __atomic_store_n(&programs[index].name[n], in.name[n], __ATOMIC_RELAXED);
    for (int i = 0; i < kNumParams; ++i)
        storeValue(programs[index].values[i], in.values[i]);
}

// Hosts ask for chunks from more than one thread at once (a save beside an autosave or an undo
// snapshot): each thread gets a buffer of its own, kept until that thread asks again for the
// same kind, or the close. Of threads that have not asked for a long while, the least recent
// gives its buffer up once kMaxHandedChunks are out.
int32_t SynthEffect::getChunk(void **data, bool isPreset) {
    if (data == nullptr)
        return 0;
    std::vector<ProgramRecord> table(isPreset ? 1 : kNumPrograms);
    int current = 0;
    {
        // A whole table: never half of a bank that setChunk is storing.
        std::lock_guard<std::mutex> guard(stateLock);
        current = curProgram.load(std::memory_order_relaxed);
        for (size_t i = 0; i < table.size(); ++i)
            snapshotProgram(isPreset ? current : static_cast<int>(i), table[i]);
    }
    std::vector<unsigned char> bytes;
    writeChunk(isPreset ? ChunkKind::Program : ChunkKind::Bank, table.data(), current, bytes);

    std::lock_guard<std::mutex> guard(chunkLock);
    const std::thread::id thread = std::this_thread::get_id();
    HandedChunk *slot = nullptr;
    for (HandedChunk &handed : handedChunks) {
        if (handed.thread == thread && handed.isPreset == isPreset)
            slot = &handed;
    }
    if (slot == nullptr && handedChunks.size() < kMaxHandedChunks) {
        handedChunks.emplace_back();
        slot = &handedChunks.back();
    }
    if (slot == nullptr) {
        slot = &handedChunks.front();
        for (HandedChunk &handed : handedChunks) {
            if (handed.lastRequest < slot->lastRequest)
                slot = &handed;
        }
    }
    slot->thread = thread;
    slot->isPreset = isPreset;
    slot->lastRequest = ++chunkRequests;
    slot->bytes.swap(bytes);
    *data = slot->bytes.data();
    return static_cast<int32_t>(slot->bytes.size());
}

// A chunk is taken whole or not at all; then the current program is applied as setProgram
// applies it. Concurrent calls take turns, so that one whole bank or the other stays. The bank
// file is not touched.
int32_t SynthEffect::setChunk(void *data, int32_t byteSize, bool isPreset) {
    std::vector<ProgramRecord> table(isPreset ? 1 : kNumPrograms);
    int current = 0;
    if (data == nullptr || byteSize <= 0 ||
        !readChunk(data, static_cast<size_t>(byteSize),
                   isPreset ? ChunkKind::Program : ChunkKind::Bank, table.data(), &current))
        return 0;
    std::lock_guard<std::mutex> guard(stateLock);
    if (isPreset) {
        current = curProgram.load(std::memory_order_relaxed);
        storeProgram(current, table[0]);
    } else {
        for (int p = 0; p < kNumPrograms; ++p)
            storeProgram(p, table[static_cast<size_t>(p)]);
    }
    setProgram(current);
    return 1;
}

void SynthEffect::getParameterName(int32_t index, char *text) {
    if (index < 0 || index >= kNumParams)
        return;
    copyText(text, kParameterTable[index].name, kParamTextBytes);
}

void SynthEffect::getParameterLabel(int32_t index, char *label) {
    if (index < 0 || index >= kNumParams) {
        label[0] = 0;
        return;
    }
    copyText(label, kParameterTable[index].unit, kParamTextBytes);
}

void SynthEffect::getParameterDisplay(int32_t index, char *text) {
    if (index < 0 || index >= kNumParams) {
        text[0] = 0;
        return;
    }
    kParameterTable[index].formatDisplay(getParameter(index), waveNames, text);
}

bool SynthEffect::canParameterBeAutomated(int32_t index) {
    return index >= 0 && index < kNumParams && kParameterTable[index].automatable;
}

void SynthEffect::setSampleRate(float rate) {
    AudioEffectX::setSampleRate(rate);
    // Rates no real device runs at are ignored; the engine keeps the rate it has.
    if (!(rate >= static_cast<float>(kMinSampleRate) && rate <= static_cast<float>(kMaxSampleRate)))
        return;
    pendingSampleRate.store(static_cast<int32_t>(std::lround(rate)), std::memory_order_release);
}

void SynthEffect::requestMidiOnce() {
    if (midiRequestPending.exchange(false)) {
        wantEvents(1);
        // Idle calls from the host's loop, so that a program change from MIDI reaches the host
        // even while the editor is closed.
        needIdle();
    }
}

// Suspending breaks the stream: events still waiting belong to a block that will not come, and
// no note-off will ever reach a note held across it. Processing after it starts afresh.
void SynthEffect::suspend() {
    requestMidiOnce();
    restartPending.store(true, std::memory_order_release);
}

void SynthEffect::resume() {
    requestMidiOnce();
}

int32_t SynthEffect::processEvents(VstEvents *events) {
    restartAfterSuspend();
    if (events == nullptr)
        return 1;
    MidiEventQueue &queue = engine->eventQueue;
    for (int32_t i = 0; i < events->numEvents; ++i) {
        const VstEvent *event = events->events[i];
        if (event == nullptr || event->type != kVstMidiType)
            continue;
        const VstMidiEvent *midi = reinterpret_cast<const VstMidiEvent *>(event);
        queue.queueEvent(midi->deltaFrames, static_cast<unsigned char>(midi->midiData[0]),
                         static_cast<unsigned char>(midi->midiData[1]),
                         static_cast<unsigned char>(midi->midiData[2]));
    }
    return 1;
}

bool SynthEffect::getEffectName(char *name) {
    copyText(name, "Brumvax", kVstMaxEffectNameLen);
    return true;
}

bool SynthEffect::getVendorString(char *text) {
    copyText(text, "Quenfell Studios", kVstMaxVendorStrLen);
    return true;
}

bool SynthEffect::getProductString(char *text) {
    copyText(text, "QFL Brumvax VSTi", kVstMaxProductStrLen);
    return true;
}

int32_t SynthEffect::canDo(const char *text) {
    if (text == nullptr)
        return -1;
    static const char *const kCanDo[] = {"plugAsChannelInsert", "receiveVstEvents",
                                         "receiveVstMidiEvent"};
    for (const char *can : kCanDo) {
        if (std::strcmp(text, can) == 0)
            return 1;
    }
    return -1;
}

} // namespace brumvex
