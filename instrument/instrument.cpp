// The instrument: programs, the parameter path, state, MIDI, rendering and idle work.
#include "instrument/instrument.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/synth_engine.h"
#include "instrument/factory_bank.h"
#include "instrument/parameter_table.h"
#include "instrument/preset_bank.h"
#include "instrument/program_chunk.h"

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
void loadName(const char *name, char *text, size_t bytes) {
    size_t n = 0;
    for (; n + 1 < bytes; ++n) {
        const char c = __atomic_load_n(&name[n], __ATOMIC_RELAXED);
        if (c == 0)
            break;
        text[n] = c;
    }
    text[n] = 0;
}

bool isParameter(int32_t index) {
    return index >= 0 && index < kNumParams;
}

} // namespace

Instrument::Instrument(const std::string &path, InstrumentHost *host)
    : host(host), bankPath(path), engineSampleRate(SynthEngine::kSampleRate) {
    // The factory bank is what a missing bank file is created from, and what stays when the
    // file can neither be read nor created.
    std::memcpy(programs, factoryPrograms(), sizeof programs);
    if (!bankPath.empty())
        loadBank(bankPath, programs);
    std::memset(scratch, 0, sizeof scratch);
    // Handed-out buffers never move: their vectors are moved, not copied, when the list grows,
    // and it never grows past this.
    handedChunks.reserve(kMaxHandedChunks);
    engine.reset(new SynthEngine());
    for (int i = 0; i < kMaxBankWaves; ++i) {
        if (const WAVEDATA *wave = engine->getWave(i))
            waveNames[i] = wave->waveName;
    }
    applyProgram(0);
    syncEngine();
    ready.store(true, std::memory_order_release);
}

Instrument::~Instrument() = default;

int Instrument::getWaveCount() const {
    return engine->getWaveCount();
}

void Instrument::setParameter(int32_t index, float value) {
    if (!isParameter(index) || !std::isfinite(value))
        return;
    // Stored clamped, so that hosts and the editor never read back a value outside 0..1.
    value = clampUnit(value);
    storeValue(programs[curProgram.load(std::memory_order_relaxed)].values[index], value);
    dirtyParameters.fetch_or(uint64_t{1} << index, std::memory_order_release);
    notifyHost(index, value);
}

float Instrument::getParameter(int32_t index) const {
    if (!isParameter(index))
        return 0.0f;
    return loadValue(programs[curProgram.load(std::memory_order_relaxed)].values[index]);
}

void Instrument::getParameterName(int32_t index, char *text, size_t bytes) const {
    copyText(text, isParameter(index) ? kParameterTable[index].name : "", bytes);
}

void Instrument::getParameterLabel(int32_t index, char *text, size_t bytes) const {
    copyText(text, isParameter(index) ? kParameterTable[index].unit : "", bytes);
}

void Instrument::getParameterDisplay(int32_t index, char *text, size_t bytes) const {
    char shown[kParamTextBytes] = {};
    if (isParameter(index))
        kParameterTable[index].formatDisplay(getParameter(index), waveNames, shown);
    copyText(text, shown, bytes);
}

void Instrument::notifyHost(int32_t index, float value) {
    if (host != nullptr && ready.load(std::memory_order_acquire))
        host->parameterChanged(index, value);
}

// Applying a program only reads it: the audio thread takes the values up at its next block.
void Instrument::applyProgram(int32_t program) {
    dirtyParameters.fetch_or(kAllParameters, std::memory_order_release);
    for (int32_t i = 0; i < kNumParams; ++i)
        notifyHost(i, clampUnit(loadValue(programs[program].values[i])));
}

void Instrument::setProgram(int32_t program) {
    if (program < 0 || program >= kNumPrograms)
        return;
    curProgram.store(program, std::memory_order_relaxed);
    // Re-applied even for the current program: a host that restores 34 values and then the
    // same program index gets exactly those values, which are what the program holds.
    applyProgram(program);
}

void Instrument::setProgramName(const char *name) {
    setProgramName(curProgram.load(std::memory_order_relaxed), name);
}

void Instrument::setProgramName(int32_t program, const char *name) {
    if (program < 0 || program >= kNumPrograms)
        return;
    char *field = programs[program].name;
    int n = 0;
    for (; name != nullptr && n < kMaxProgramNameChars && name[n] != 0; ++n)
        __atomic_store_n(&field[n], name[n], __ATOMIC_RELAXED);
    for (; n < static_cast<int>(sizeof programs[0].name); ++n)
        __atomic_store_n(&field[n], char{0}, __ATOMIC_RELAXED);
}

bool Instrument::getProgramName(int32_t program, char *text, size_t bytes) const {
    if (program < 0 || program >= kNumPrograms)
        return false;
    loadName(programs[program].name, text, bytes);
    return true;
}

void Instrument::snapshotProgram(int index, ProgramRecord &out) const {
    loadName(programs[index].name, out.name, sizeof out.name);
    for (int i = 0; i < kNumParams; ++i)
        out.values[i] = loadValue(programs[index].values[i]);
}

void Instrument::storeProgram(int index, const ProgramRecord &in) {
    for (size_t n = 0; n < sizeof in.name; ++n)
        __atomic_store_n(&programs[index].name[n], in.name[n], __ATOMIC_RELAXED);
    for (int i = 0; i < kNumParams; ++i)
        storeValue(programs[index].values[i], in.values[i]);
}

// Hosts ask for state from more than one thread at once (a save beside an autosave or an undo
// snapshot): each thread gets a buffer of its own.
size_t Instrument::getState(bool oneProgram, const void **data) {
    std::vector<ProgramRecord> table(oneProgram ? 1 : kNumPrograms);
    int current = 0;
    {
        // A whole table: never half of a bank that setState is storing.
        std::lock_guard<std::mutex> guard(stateLock);
        current = curProgram.load(std::memory_order_relaxed);
        for (size_t i = 0; i < table.size(); ++i)
            snapshotProgram(oneProgram ? current : static_cast<int>(i), table[i]);
    }
    std::vector<unsigned char> bytes;
    writeChunk(oneProgram ? ChunkKind::Program : ChunkKind::Bank, table.data(), current, bytes);

    std::lock_guard<std::mutex> guard(chunkLock);
    const std::thread::id thread = std::this_thread::get_id();
    HandedChunk *slot = nullptr;
    for (HandedChunk &handed : handedChunks) {
        if (handed.thread == thread && handed.oneProgram == oneProgram)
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
    slot->oneProgram = oneProgram;
    slot->lastRequest = ++chunkRequests;
    slot->bytes.swap(bytes);
    *data = slot->bytes.data();
    return slot->bytes.size();
}

// The bank file is not touched.
bool Instrument::setState(const void *data, size_t bytes, bool oneProgram) {
    std::vector<ProgramRecord> table(oneProgram ? 1 : kNumPrograms);
    int current = 0;
    // readChunk refuses a null chunk and every length but the one of its kind.
    if (!readChunk(data, bytes, oneProgram ? ChunkKind::Program : ChunkKind::Bank, table.data(),
                   &current))
        return false;
    std::lock_guard<std::mutex> guard(stateLock);
    if (oneProgram) {
        current = curProgram.load(std::memory_order_relaxed);
        storeProgram(current, table[0]);
    } else {
        for (int p = 0; p < kNumPrograms; ++p)
            storeProgram(p, table[static_cast<size_t>(p)]);
    }
    setProgram(current);
    return true;
}

void Instrument::setSampleRate(float rate) {
    // Rates no real device runs at are ignored; the engine keeps the rate it has.
    if (!(rate >= static_cast<float>(kMinSampleRate) && rate <= static_cast<float>(kMaxSampleRate)))
        return;
    const int32_t whole = static_cast<int32_t>(std::lround(rate));
    // The chorus lines the rate needs are made here, so that the audio thread allocates nothing.
    std::lock_guard<std::mutex> guard(sampleRateLock);
    engine->prepareSampleRate(whole);
    pendingSampleRate.store(whole, std::memory_order_release);
}

// Suspending breaks the stream: events still waiting belong to a block that will not come, and
// no note-off will ever reach a note held across it. Processing after it starts afresh.
void Instrument::suspend() {
    restartPending.store(true, std::memory_order_release);
}

void Instrument::restartAfterSuspend() {
    if (restartPending.load(std::memory_order_relaxed) &&
        restartPending.exchange(false, std::memory_order_acquire))
        engine->restart();
}

void Instrument::queueMidi(int32_t offset, unsigned char status, unsigned char data1,
                           unsigned char data2) {
    restartAfterSuspend();
    engine->eventQueue.queueEvent(offset, status, data1, data2);
}

void Instrument::syncEngine() {
    // Plain loads first: most blocks have nothing to apply and skip the locked exchanges.
    if (pendingSampleRate.load(std::memory_order_relaxed) != 0) {
        const int32_t rate = pendingSampleRate.exchange(0, std::memory_order_acquire);
        // Lines prepared for a rate that has since been set back are taken up too: they are
        // the ones that rate needs, and nothing else would ever free them.
        engine->adoptPreparedLines();
        if (rate != 0 && rate != engineSampleRate) {
            engine->setSampleRateWithoutAllocating(rate);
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

void Instrument::renderBlock(float *left, float *right, int32_t frames) {
    for (int32_t done = 0; done < frames;) {
        done += engine->renderUntilProgramChange(left + done, right + done, frames - done);
        const int program = engine->takeProgramChange();
        if (program >= 0)
            selectProgramFromMidi(program);
    }
}

void Instrument::selectProgramFromMidi(int32_t program) {
    if (program < 0 || program >= kNumPrograms)
        return;
    curProgram.store(program, std::memory_order_relaxed);
    // Rising index order, as setProgram applies a program.
    const ProgramRecord &record = programs[program];
    for (int32_t i = 0; i < kNumParams; ++i) {
        const float value = clampUnit(loadValue(record.values[i]));
        kParameterTable[i].apply(*engine, value);
        notifyHost(i, value);
    }
    programChangeUntold.store(true, std::memory_order_release);
}

// A block's events fire within it; any set beyond its end wait no longer than the next block's
// first sample (MidiEventQueue::endBlock), so one bad offset never holds back later events.
void Instrument::render(float *left, float *right, int32_t frames, Output output) {
    restartAfterSuspend();
    if (left == nullptr || right == nullptr || frames <= 0)
        return;
    syncEngine();
    if (output == Output::Replace) {
        renderBlock(left, right, frames);
    } else {
        for (int32_t done = 0; done < frames;) {
            const int32_t n = frames - done < kScratchFrames ? frames - done : kScratchFrames;
            renderBlock(scratch[0], scratch[1], n);
            for (int32_t i = 0; i < n; ++i) {
                left[done + i] += scratch[0][i];
                right[done + i] += scratch[1][i];
            }
            done += n;
        }
    }
    // After the whole host block, not after each piece of it.
    engine->eventQueue.endBlock();
}

// Some hosts answer a program-change notice on the thread that sends it, by calling back into
// the plug-in's editor: from the audio thread that would be unsafe, so the audio thread only
// leaves a note for idle.
bool Instrument::idle() {
    if (programChangeUntold.load(std::memory_order_relaxed) &&
        programChangeUntold.exchange(false, std::memory_order_acquire) && host != nullptr)
        host->programChanged();
    engine->releaseSpentLines();
    return prepareShaperCurves();
}

namespace {

// Curves found without computing one: in the sources given, in turn, else the process's curve
// held elsewhere.
class ReadyCurves final : public PreparedShaperCurves {
public:
    explicit ReadyCurves(const PreparedShaperCurves &first,
                         const PreparedShaperCurves *second = nullptr)
        : first(first), second(second) {}

    SharedCurve find(float k) const override {
        if (SharedCurve curve = first.find(k))
            return curve;
        if (second != nullptr) {
            if (SharedCurve curve = second->find(k))
                return curve;
        }
        return WaveShaper::findSharedCurve(k);
    }

private:
    const PreparedShaperCurves &first;
    const PreparedShaperCurves *second;
};

} // namespace

int Instrument::bankShaperAmounts(float *amounts) const {
    constexpr int kShaper = static_cast<int>(Param::ShaperAmount);
    int n = 0;
    for (int p = 0; p < kNumPrograms && n < ShaperCurveCache::kSlots; ++p) {
        const float v =
            kParameterTable[kShaper].engineValue(clampUnit(loadValue(programs[p].values[kShaper])));
        if (v == 0.0f)
            continue;
        const float k = SynthEngine::shaperCurveAmount(v);
        if (std::find(amounts, amounts + n, k) == amounts + n)
            amounts[n++] = k;
    }
    return n;
}

// The curve of the amount playing comes first: until it is published, the shaper computes every
// sample's entry.
bool Instrument::prepareShaperCurves() {
    std::lock_guard<std::mutex> guard(shaperCurvesLock);
    float wanted[ShaperCurveRequests::kMaxWanted];
    int n = 0;
    float missing = 0.0f;
    if (!engine->takeShaperCurve(ReadyCurves(shaperCurves, &curveRequests), &missing))
        wanted[n++] = missing;
    float amounts[ShaperCurveCache::kSlots];
    const int count = bankShaperAmounts(amounts);
    const ReadyCurves ready(curveRequests);
    while (shaperCurves.prepareOne(amounts, count, &ready)) {
    }
    for (int i = 0; i < count; ++i) {
        if (!shaperCurves.isPrepared(amounts[i]))
            wanted[n++] = amounts[i];
    }
    curveRequests.want(wanted, n);
    return n > 0;
}

int ShaperCurveCache::slotOf(float k) const {
    for (int s = 0; s < kSlots; ++s)
        if (amounts[s] == k)
            return s;
    return -1;
}

SharedCurve ShaperCurveCache::find(float k) const {
    const int slot = slotOf(WaveShaper::clampAmount(k));
    return slot >= 0 ? curves[slot] : nullptr;
}

bool ShaperCurveCache::prepareOne(const float *wanted, int count,
                                  const PreparedShaperCurves *from) {
    if (count > kSlots)
        count = kSlots;
    auto isWanted = [&](float amount) {
        for (int i = 0; i < count; ++i)
            if (WaveShaper::clampAmount(wanted[i]) == amount)
                return true;
        return false;
    };
    for (int i = 0; i < count; ++i) {
        const float k = WaveShaper::clampAmount(wanted[i]);
        if (slotOf(k) >= 0)
            continue;
        SharedCurve curve = from != nullptr ? from->find(k) : nullptr;
        if (from != nullptr && curve == nullptr)
            continue;
        int slot = slotOf(kNoCurve);
        for (int s = 0; s < kSlots && slot < 0; ++s)
            if (!isWanted(amounts[s]))
                slot = s;
        if (slot < 0)
            return false;
        curves[slot] = curve != nullptr ? std::move(curve) : WaveShaper::sharedCurve(k);
        amounts[slot] = k;
        ++computed;
        return true;
    }
    return false;
}

} // namespace brumvex
