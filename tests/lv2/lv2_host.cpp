// The tests' LV2 host on lilv.
#include "tests/lv2/lv2_host.h"

#include <cstring>

#include <lv2/atom/util.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/state/state.h>
#include <lv2/worker/worker.h>

namespace brumvex {

namespace {

// Runs an LV2 plug-in under lilv for tests. Lv2World owns the lilv world and hands out URIDs,
// numbering each new URI by its position in a list starting at 1. Lv2Instance instantiates a
// plug-in with map, unmap and an optional worker feature, connects every control port to a float
// array seeded with the port defaults, and connects the atom ports to an input sequence and a
// notify buffer. Events queued with sendMidi or sendAtom between calls to render go into the next
// block; render closes the sequence, runs the plug-in, does any scheduled work on the spot and
// opens a fresh sequence. State is saved and restored through lilv, with port values read from and
// written to the control array.
LV2_URID mapUri(LV2_URID_Map_Handle handle, const char *uri) {
    return static_cast<Lv2World *>(handle)->urid(uri);
}

const char *unmapUri(LV2_URID_Unmap_Handle handle, LV2_URID urid) {
    return static_cast<Lv2World *>(handle)->uri(urid);
}

} // namespace

// Both feature structs carry this world as their handle, so the free functions above can route
// calls back to urid and uri.
Lv2World::Lv2World() : lilv(lilv_world_new()) {
    mapFeature = {this, mapUri};
    unmapFeature = {this, unmapUri};
    lilv_world_load_all(lilv);
}

Lv2World::~Lv2World() {
    lilv_world_free(lilv);
}

const LilvPlugin *Lv2World::plugin(const char *uri) const {
    LilvNode *node = lilv_new_uri(lilv, uri);
    const LilvPlugin *found = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(lilv), node);
    lilv_node_free(node);
    return found;
}

// A linear search, so a repeated URI gets the same id; a new one is appended and gets size() as
// its id, which means 0 is never handed out.
LV2_URID Lv2World::urid(const char *uri) {
    for (size_t i = 0; i < uris.size(); ++i) {
        if (uris[i] == uri)
            return static_cast<LV2_URID>(i + 1);
    }
    uris.emplace_back(uri);
    return static_cast<LV2_URID>(uris.size());
}

// Reverses urid; 0 or an id never handed out gives nullptr.
const char *Lv2World::uri(LV2_URID urid) const {
    return urid >= 1 && urid <= uris.size() ? uris[urid - 1].c_str() : nullptr;
}

// Keeps each scheduled request as a byte copy until render runs it; responses from the work are
// accepted and dropped.
struct Lv2Instance::Worker {
    LV2_Worker_Schedule schedule{this, scheduleWork};
    LV2_Feature feature{LV2_WORKER__schedule, &schedule};
    std::vector<std::vector<uint8_t>> requests;

    static LV2_Worker_Status scheduleWork(LV2_Worker_Schedule_Handle handle, uint32_t size,
                                          const void *data) {
        const uint8_t *bytes = static_cast<const uint8_t *>(data);
        static_cast<Worker *>(handle)->requests.emplace_back(bytes, bytes + size);
        return LV2_WORKER_SUCCESS;
    }
    static LV2_Worker_Status respond(LV2_Worker_Respond_Handle, uint32_t, const void *) {
        return LV2_WORKER_SUCCESS;
    }
};

Lv2Instance::Lv2Instance(Lv2World &world, const LilvPlugin *plugin, double rate, uint32_t maxFrames,
                         bool withWorker)
    : world(world), plugin(plugin), maxFrames(maxFrames) {
    // With no plug-in, or a failed instantiation below, instance stays null and the destructor
    // does nothing.
    if (plugin == nullptr)
        return;
    mapFeature = {LV2_URID__map, world.map()};
    unmapFeature = {LV2_URID__unmap, world.unmap()};
    features = {&mapFeature, &unmapFeature};
    if (withWorker) {
        worker = std::make_unique<Worker>();
        features.push_back(&worker->feature);
    }
    // lilv expects the feature list to end with a null entry.
    features.push_back(nullptr);
    instance = lilv_plugin_instantiate(plugin, rate, features.data());
    if (instance == nullptr)
        return;
    lv2_atom_forge_init(&atomForge, world.map());

    // Ports are sorted by type: the first two audio ports get render's buffers, and an atom input
    // becomes the event input, any other atom port the notify output. If there are several of a
    // kind, the last one wins.
    const uint32_t ports = lilv_plugin_get_num_ports(plugin);
    controls.assign(ports, 0.0f);
    inputBuffer.assign(kAtomBytes / 8, 0);
    notifyBuffer.assign(kAtomBytes / 8, 0);
    scratch.assign(maxFrames, 0.0f);
    LilvWorld *lilv = world.world();
    LilvNode *controlPort = lilv_new_uri(lilv, LV2_CORE__ControlPort);
    LilvNode *audioPort = lilv_new_uri(lilv, LV2_CORE__AudioPort);
    LilvNode *atomPort = lilv_new_uri(lilv, LV2_ATOM__AtomPort);
    LilvNode *inputPort = lilv_new_uri(lilv, LV2_CORE__InputPort);
    std::vector<float> defaults(ports, 0.0f);
    // Only the defaults are wanted; null minimum and maximum arrays are passed for the other two.
    lilv_plugin_get_port_ranges_float(plugin, nullptr, nullptr, defaults.data());
    for (uint32_t i = 0; i < ports; ++i) {
        const LilvPort *port = lilv_plugin_get_port_by_index(plugin, i);
        const bool input = lilv_port_is_a(plugin, port, inputPort);
        if (lilv_port_is_a(plugin, port, controlPort)) {
            controls[i] = defaults[i];
            lilv_instance_connect_port(instance, i, &controls[i]);
        } else if (lilv_port_is_a(plugin, port, audioPort)) {
            audioOutputs.push_back(i);
        } else if (lilv_port_is_a(plugin, port, atomPort)) {
            if (input) {
                controlIn = i;
                lilv_instance_connect_port(instance, i, inputBuffer.data());
            } else {
                notifyOut = i;
                lilv_instance_connect_port(instance, i, notifyBuffer.data());
            }
        }
    }
    lilv_node_free(controlPort);
    lilv_node_free(audioPort);
    lilv_node_free(atomPort);
    lilv_node_free(inputPort);
    // Opens the first event sequence in the input buffer so that events can be queued before the
    // first render.
    lv2_atom_forge_set_buffer(&atomForge, reinterpret_cast<uint8_t *>(inputBuffer.data()),
                              kAtomBytes);
    lv2_atom_forge_sequence_head(&atomForge, &sequenceFrame, 0);
    lilv_instance_activate(instance);
}

Lv2Instance::~Lv2Instance() {
    if (instance == nullptr)
        return;
    lilv_instance_deactivate(instance);
    lilv_instance_free(instance);
}

int Lv2Instance::portIndex(const char *symbol) const {
    LilvNode *node = lilv_new_string(world.world(), symbol);
    const LilvPort *port = lilv_plugin_get_port_by_symbol(plugin, node);
    lilv_node_free(node);
    return port ? static_cast<int>(lilv_port_get_index(plugin, port)) : -1;
}

// Appends at the given frame to the open sequence; the events only reach the plug-in at the next
// render.
void Lv2Instance::sendMidi(int64_t frame, const uint8_t *bytes, uint32_t size) {
    lv2_atom_forge_frame_time(&atomForge, frame);
    lv2_atom_forge_atom(&atomForge, size, world.urid(LV2_MIDI__MidiEvent));
    lv2_atom_forge_write(&atomForge, bytes, size);
}

void Lv2Instance::sendAtom(int64_t frame, const LV2_Atom *atom) {
    lv2_atom_forge_frame_time(&atomForge, frame);
    lv2_atom_forge_write(&atomForge, atom, sizeof(LV2_Atom) + atom->size);
}

void Lv2Instance::render(float *left, float *right, uint32_t frames) {
    float *outputs[2] = {left, right};
    for (size_t i = 0; i < audioOutputs.size(); ++i)
        lilv_instance_connect_port(instance, audioOutputs[i], i < 2 ? outputs[i] : scratch.data());
    // Closing the sequence frame writes its final size, so the plug-in sees every event queued
    // since the last render.
    lv2_atom_forge_pop(&atomForge, &sequenceFrame);
    // The notify port's capacity, which the plug-in replaces by what it wrote.
    LV2_Atom *notify = reinterpret_cast<LV2_Atom *>(notifyBuffer.data());
    notify->type = world.urid(LV2_ATOM__Chunk);
    notify->size = kAtomBytes - sizeof(LV2_Atom);
    lilv_instance_run(instance, frames);
    if (worker) {
        const LV2_Worker_Interface *iface = static_cast<const LV2_Worker_Interface *>(
            lilv_instance_get_extension_data(instance, LV2_WORKER__interface));
        // Taken out before running, so work that schedules more work leaves it for the next render
        // and does not grow the list being walked. Without a worker interface the requests are
        // dropped.
        std::vector<std::vector<uint8_t>> requests;
        requests.swap(worker->requests);
        for (const std::vector<uint8_t> &request : requests) {
            if (iface != nullptr)
                iface->work(lilv_instance_get_handle(instance), Worker::respond, worker.get(),
                            static_cast<uint32_t>(request.size()), request.data());
        }
    }
    // Resets the forge to the start of the buffer, so the events sent for one block never play
    // again in the next.
    lv2_atom_forge_set_buffer(&atomForge, reinterpret_cast<uint8_t *>(inputBuffer.data()),
                              kAtomBytes);
    lv2_atom_forge_sequence_head(&atomForge, &sequenceFrame, 0);
}

std::vector<std::vector<uint8_t>> Lv2Instance::notifications() const {
    std::vector<std::vector<uint8_t>> out;
    const LV2_Atom_Sequence *sequence =
        reinterpret_cast<const LV2_Atom_Sequence *>(notifyBuffer.data());
    // If the plug-in left a size bigger than the buffer, nothing is read rather than walking past
    // its end.
    if (sequence->atom.size > kAtomBytes - sizeof(LV2_Atom))
        return out;
    LV2_ATOM_SEQUENCE_FOREACH(sequence, event) {
        const uint8_t *bytes = reinterpret_cast<const uint8_t *>(&event->body);
        // Each copy starts with the event's atom header, so it holds the type and size as well as
        // the body.
        out.emplace_back(bytes, bytes + sizeof(LV2_Atom) + event->body.size);
    }
    return out;
}

// Callback for lilv_state_new_from_instance: answers each port symbol with a pointer to the port's
// current float in the control array, or nullptr for an unknown symbol.
const void *Lv2Instance::portValue(const char *symbol, void *user, uint32_t *size, uint32_t *type) {
    Lv2Instance *self = static_cast<Lv2Instance *>(user);
    const int index = self->portIndex(symbol);
    if (index < 0)
        return nullptr;
    *size = sizeof(float);
    *type = self->world.urid(LV2_ATOM__Float);
    return &self->controls[static_cast<size_t>(index)];
}

void Lv2Instance::setPortValue(const char *symbol, void *user, const void *value, uint32_t size,
                               uint32_t type) {
    Lv2Instance *self = static_cast<Lv2Instance *>(user);
    const int index = self->portIndex(symbol);
    // As Ardour does: only float values.
    if (index < 0 || size != sizeof(float) || type != self->world.urid(LV2_ATOM__Float))
        return;
    std::memcpy(&self->controls[static_cast<size_t>(index)], value, sizeof(float));
}

// Calls the plug-in's save with a store callback that keeps only the bytes stored under the given
// key; if that key is stored twice the last value wins. With no state interface, or no such key,
// the result is empty.
std::vector<uint8_t> Lv2Instance::savedProperty(const char *key) {
    const LV2_State_Interface *state = static_cast<const LV2_State_Interface *>(
        lilv_instance_get_extension_data(instance, LV2_STATE__interface));
    struct Saved {
        LV2_URID key;
        std::vector<uint8_t> bytes;
    } saved{world.urid(key), {}};
    auto store = [](LV2_State_Handle handle, uint32_t k, const void *value, size_t size, uint32_t,
                    uint32_t) -> LV2_State_Status {
        Saved *s = static_cast<Saved *>(handle);
        if (k == s->key) {
            const uint8_t *bytes = static_cast<const uint8_t *>(value);
            s->bytes.assign(bytes, bytes + size);
        }
        return LV2_STATE_SUCCESS;
    };
    if (state != nullptr)
        state->save(lilv_instance_get_handle(instance), store, &saved, 0, nullptr);
    return saved.bytes;
}

// Port values are taken through portValue, so what gets saved is the current contents of the
// control array.
LilvState *Lv2Instance::saveState() {
    return lilv_state_new_from_instance(plugin, instance, world.map(), nullptr, nullptr, nullptr,
                                        nullptr, portValue, this, 0, nullptr);
}

void Lv2Instance::restoreState(const LilvState *state) {
    lilv_state_restore(state, instance, setPortValue, this, 0, nullptr);
}

// With no port callback, only the plug-in's own properties are restored and the control array is
// left unchanged.
void Lv2Instance::restoreProperties(const LilvState *state) {
    lilv_state_restore(state, instance, nullptr, nullptr, 0, nullptr);
}

// With no instance, lilv only writes port values, through setPortValue, into the control array.
void Lv2Instance::restorePortValues(const LilvState *state) {
    lilv_state_restore(state, nullptr, setPortValue, this, 0, nullptr);
}

} // namespace brumvex
