// The LV2 shell over the instrument: control ports in natural units onto the normalised
// parameters, atom MIDI at its frame, state as the instrument's bank chunk, idle work through the
// host's worker, and news of the current program for the panel.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include "instrument/instrument.h"
#include "lv2/messages.h"
#include "lv2/port_mapping.h"
#include "lv2/uris.h"
#include "plugin/vst/denormal_guard.h"

namespace brumvex {

namespace {

// The host's idle loop of a VST 2 plug-in comes about this often; the worker stands in for it.
constexpr double kIdleSeconds = 0.05;

bool sameBits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

const LV2_Feature *findFeature(const LV2_Feature *const *features, const char *uri) {
    for (int i = 0; features != nullptr && features[i] != nullptr; ++i) {
        if (std::strcmp(features[i]->URI, uri) == 0)
            return features[i];
    }
    return nullptr;
}

// Threads, as LV2 classes them: run (audio) reads the ports and the atom input, renders, and
// writes the notify port; save, restore and work come from other threads and go through the
// instrument, whose calls are safe beside rendering (instrument/instrument.h), and through atomic
// flags that run takes up at its next block.
class Lv2Synth {
public:
    Lv2Synth(double rate, const LV2_URID_Map *map, LV2_Worker_Schedule *schedule)
        : instrument("", nullptr), uris(map), schedule(schedule),
          idleFrames(static_cast<int64_t>(rate * kIdleSeconds)) {
        instrument.setSampleRate(static_cast<float>(rate));
        lv2_atom_forge_init(&forge, const_cast<LV2_URID_Map *>(map));
        // A host that leaves a port at its default changes nothing: the defaults are program 0's
        // port values.
        for (int i = 0; i < kNumParams; ++i)
            lastSeen[i] = portValueOf(i, instrument.getParameter(i));
    }

    void connect(uint32_t port, void *data) {
        if (port < kLv2ControlIn)
            controls[port] = static_cast<const float *>(data);
        else if (port == kLv2ControlIn)
            input = static_cast<const LV2_Atom_Sequence *>(data);
        else if (port == kLv2NotifyOut)
            notify = static_cast<LV2_Atom_Sequence *>(data);
        else if (port == kLv2AudioLeft)
            left = static_cast<float *>(data);
        else if (port == kLv2AudioRight)
            right = static_cast<float *>(data);
    }

    void activate() { instrument.suspend(); }

    void run(uint32_t frames) {
        DenormalGuard guard;
        takePorts();
        takeEvents();
        startNotify();
        if (frames > 0)
            instrument.render(left, right, static_cast<int32_t>(frames),
                              Instrument::Output::Replace);
        tellProgram();
        scheduleIdle(frames);
    }

    LV2_State_Status save(LV2_State_Store_Function store, LV2_State_Handle handle) {
        const void *chunk = nullptr;
        const size_t bytes = instrument.getState(false, &chunk);
        return store(handle, uris.bank, chunk, bytes, uris.atomChunk,
                     LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
    }

    // A session's state brings the whole bank; a preset's, one program into the current one. A
    // malformed chunk is refused whole. What the state restored stands: the port values the host
    // sets with it (rounded or stale) are taken as seen, not applied.
    LV2_State_Status restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle) {
        for (const LV2_URID key : {uris.bank, uris.program}) {
            size_t bytes = 0;
            uint32_t type = 0;
            uint32_t flags = 0;
            const void *chunk = retrieve(handle, key, &bytes, &type, &flags);
            if (chunk == nullptr)
                continue;
            if (type != uris.atomChunk || !instrument.setState(chunk, bytes, key == uris.program))
                return LV2_STATE_ERR_UNKNOWN;
            portsFollowState.store(true, std::memory_order_release);
            newsPending.store(true, std::memory_order_release);
            return LV2_STATE_SUCCESS;
        }
        return LV2_STATE_SUCCESS;
    }

    void work() {
        instrument.idle();
        idleScheduled.store(false, std::memory_order_release);
    }

private:
    // A port's value is applied when it changed since the last block and does not already stand
    // for the stored value (the host echoing what the panel or a preset wrote).
    void takePorts() {
        const bool adopt = portsFollowState.load(std::memory_order_relaxed) &&
                           portsFollowState.exchange(false, std::memory_order_acquire);
        for (int i = 0; i < kNumParams; ++i) {
            if (controls[i] == nullptr)
                continue;
            const float x = *controls[i];
            if (sameBits(x, lastSeen[i]))
                continue;
            lastSeen[i] = x;
            if (adopt)
                continue;
            const float stored = instrument.getParameter(i);
            const float v = normalisedFromPort(i, x);
            if (v != stored && !sameBits(x, portValueOf(i, stored)))
                instrument.setParameter(i, v);
        }
    }

    void takeEvents() {
        if (input == nullptr)
            return;
        LV2_ATOM_SEQUENCE_FOREACH(input, event) {
            const LV2_Atom &body = event->body;
            if (body.type == uris.midiEvent) {
                if (body.size < 1 || body.size > 3)
                    continue; // system exclusive: nothing the voice takes
                const uint8_t *bytes = static_cast<const uint8_t *>(LV2_ATOM_BODY_CONST(&body));
                const int64_t at = event->time.frames;
                instrument.queueMidi(
                    static_cast<int32_t>(at < 0 ? 0 : (at > INT32_MAX ? INT32_MAX : at)), bytes[0],
                    body.size > 1 ? bytes[1] : 0, body.size > 2 ? bytes[2] : 0);
                continue;
            }
            int32_t program = 0;
            const char *name = nullptr;
            switch (
                readMessage(&body, sizeof(LV2_Atom) + body.size, uris, &program, &name, nullptr)) {
            case MessageKind::NewsRequest:
                newsPending.store(true, std::memory_order_relaxed);
                break;
            case MessageKind::ProgramSelect:
                instrument.setProgram(program);
                newsPending.store(true, std::memory_order_relaxed);
                break;
            case MessageKind::ProgramRename:
                instrument.setProgramName(name);
                newsPending.store(true, std::memory_order_relaxed);
                break;
            default:
                break;
            }
        }
    }

    void startNotify() {
        notifying = false;
        if (notify == nullptr)
            return;
        lv2_atom_forge_set_buffer(&forge, reinterpret_cast<uint8_t *>(notify), notify->atom.size);
        notifying = lv2_atom_forge_sequence_head(&forge, &notifyFrame, 0) != 0;
    }

    // After rendering, so that a program change in this block's MIDI is told in the same block.
    void tellProgram() {
        if (!notifying)
            return;
        const int32_t program = instrument.getProgram();
        if (program != toldProgram || newsPending.load(std::memory_order_relaxed)) {
            ProgramNews news;
            news.number = program;
            instrument.getProgramName(program, news.name, sizeof news.name);
            for (int i = 0; i < kNumParams; ++i)
                news.values[i] = instrument.getParameter(i);
            // Room is checked before the event's header goes in: a header without its message
            // would end the sequence in the middle of an event.
            if (fits(kProgramNewsEventBytes) && lv2_atom_forge_frame_time(&forge, 0) &&
                forgeProgramNews(forge, uris, news)) {
                toldProgram = program;
                // Every title again after a request or a restored bank, as room allows.
                if (newsPending.exchange(false, std::memory_order_relaxed))
                    nextTitle = 0;
            }
        }
        for (; nextTitle < kNumPrograms && fits(kProgramTitleEventBytes); ++nextTitle) {
            char name[sizeof(ProgramRecord::name)] = {};
            instrument.getProgramName(nextTitle, name, sizeof name);
            if (!lv2_atom_forge_frame_time(&forge, 0) ||
                !forgeProgramTitle(forge, uris, nextTitle, name))
                break;
        }
        lv2_atom_forge_pop(&forge, &notifyFrame);
    }

    bool fits(uint32_t bytes) const {
        return forge.buf != nullptr && forge.offset + bytes <= forge.size;
    }

    void scheduleIdle(uint32_t frames) {
        if (schedule == nullptr)
            return;
        framesSinceIdle += frames;
        if (framesSinceIdle < idleFrames || idleScheduled.load(std::memory_order_acquire))
            return;
        framesSinceIdle = 0;
        const uint8_t token = 0;
        idleScheduled.store(true, std::memory_order_release);
        if (schedule->schedule_work(schedule->handle, sizeof token, &token) != LV2_WORKER_SUCCESS)
            idleScheduled.store(false, std::memory_order_release);
    }

    Instrument instrument;
    Lv2Uris uris;
    LV2_Worker_Schedule *schedule;
    LV2_Atom_Forge forge{};
    LV2_Atom_Forge_Frame notifyFrame{};
    bool notifying = false;

    const float *controls[kNumParams] = {};
    const LV2_Atom_Sequence *input = nullptr;
    LV2_Atom_Sequence *notify = nullptr;
    float *left = nullptr;
    float *right = nullptr;

    float lastSeen[kNumParams] = {};
    int32_t toldProgram = -1;
    // The next program whose title the panel is to hear; kNumPrograms when all were told.
    int32_t nextTitle = kNumPrograms;
    std::atomic<bool> portsFollowState{false};
    std::atomic<bool> newsPending{true};

    const int64_t idleFrames;
    int64_t framesSinceIdle = 0;
    std::atomic<bool> idleScheduled{false};
};

Lv2Synth *synthOf(LV2_Handle handle) {
    return static_cast<Lv2Synth *>(handle);
}

LV2_Handle instantiate(const LV2_Descriptor *, double rate, const char *,
                       const LV2_Feature *const *features) {
    const LV2_Feature *map = findFeature(features, LV2_URID__map);
    if (map == nullptr || map->data == nullptr)
        return nullptr;
    const LV2_Feature *schedule = findFeature(features, LV2_WORKER__schedule);
    return new (std::nothrow)
        Lv2Synth(rate, static_cast<const LV2_URID_Map *>(map->data),
                 schedule ? static_cast<LV2_Worker_Schedule *>(schedule->data) : nullptr);
}

void connectPort(LV2_Handle handle, uint32_t port, void *data) {
    synthOf(handle)->connect(port, data);
}

void activate(LV2_Handle handle) {
    synthOf(handle)->activate();
}

void run(LV2_Handle handle, uint32_t frames) {
    synthOf(handle)->run(frames);
}

void cleanup(LV2_Handle handle) {
    delete synthOf(handle);
}

LV2_State_Status saveState(LV2_Handle handle, LV2_State_Store_Function store,
                           LV2_State_Handle state, uint32_t, const LV2_Feature *const *) {
    return synthOf(handle)->save(store, state);
}

LV2_State_Status restoreState(LV2_Handle handle, LV2_State_Retrieve_Function retrieve,
                              LV2_State_Handle state, uint32_t, const LV2_Feature *const *) {
    return synthOf(handle)->restore(retrieve, state);
}

LV2_Worker_Status work(LV2_Handle handle, LV2_Worker_Respond_Function, LV2_Worker_Respond_Handle,
                       uint32_t, const void *) {
    synthOf(handle)->work();
    return LV2_WORKER_SUCCESS;
}

LV2_Worker_Status workResponse(LV2_Handle, uint32_t, const void *) {
    return LV2_WORKER_SUCCESS;
}

const void *extensionData(const char *uri) {
    static const LV2_State_Interface state = {saveState, restoreState};
    static const LV2_Worker_Interface worker = {work, workResponse, nullptr};
    if (std::strcmp(uri, LV2_STATE__interface) == 0)
        return &state;
    if (std::strcmp(uri, LV2_WORKER__interface) == 0)
        return &worker;
    return nullptr;
}

const LV2_Descriptor kDescriptor = {kLv2PluginUri, instantiate, connectPort, activate,
                                    run,           nullptr,     cleanup,     extensionData};

} // namespace

} // namespace brumvex

LV2_SYMBOL_EXPORT const LV2_Descriptor *lv2_descriptor(uint32_t index) {
    return index == 0 ? &brumvex::kDescriptor : nullptr;
}
