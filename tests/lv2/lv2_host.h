// A small LV2 host on lilv for the tests: finds the plug-in in LV2_PATH as hosts do, instantiates
// it with a URID map (and a worker when asked), owns its port buffers, sends MIDI and messages
// at their frames, renders, and saves and restores state and presets through lilv.
#ifndef BRUMVEX_TESTS_LV2_LV2_HOST_H
#define BRUMVEX_TESTS_LV2_LV2_HOST_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/urid/urid.h>

namespace brumvex {

// The plug-in world: every bundle in LV2_PATH loaded once, the URIs mapped for all instances.
class Lv2World {
public:
    Lv2World();
    ~Lv2World();
    Lv2World(const Lv2World &) = delete;
    Lv2World &operator=(const Lv2World &) = delete;

    LilvWorld *world() const { return lilv; }
    // The plug-in of that URI, or null.
    const LilvPlugin *plugin(const char *uri) const;
    LV2_URID_Map *map() { return &mapFeature; }
    LV2_URID_Unmap *unmap() { return &unmapFeature; }
    LV2_URID urid(const char *uri);
    const char *uri(LV2_URID urid) const;

private:
    LilvWorld *lilv;
    std::vector<std::string> uris;
    LV2_URID_Map mapFeature;
    LV2_URID_Unmap unmapFeature;
};

class Lv2Instance {
public:
    static constexpr uint32_t kAtomBytes = 65536;

    // A running instance at rate with blocks of at most maxFrames; with a worker, idle work is
    // done in the calling thread right after each block's run (as hosts do when rendering off
    // line). Check ok() before use.
    Lv2Instance(Lv2World &world, const LilvPlugin *plugin, double rate, uint32_t maxFrames,
                bool worker = false);
    ~Lv2Instance();
    Lv2Instance(const Lv2Instance &) = delete;
    Lv2Instance &operator=(const Lv2Instance &) = delete;

    bool ok() const { return instance != nullptr; }
    uint32_t portCount() const { return static_cast<uint32_t>(controls.size()); }
    // The port index of a symbol, or -1.
    int portIndex(const char *symbol) const;

    float control(uint32_t port) const { return controls[port]; }
    void setControl(uint32_t port, float value) { controls[port] = value; }

    // Events for the next render, in rising frame order.
    void sendMidi(int64_t frame, const uint8_t *bytes, uint32_t size);
    // An atom (header and body) for the control port at frame.
    void sendAtom(int64_t frame, const LV2_Atom *atom);
    // Runs frames (at most maxFrames), the left and right outputs into left and right.
    void render(float *left, float *right, uint32_t frames);
    // The atoms the plug-in wrote to its notify port in the last render.
    std::vector<std::vector<uint8_t>> notifications() const;

    // The instance's state as lilv saves it (port values and properties), restored through lilv
    // into this instance (properties, then port values), or only its port values.
    LilvState *saveState();
    void restoreState(const LilvState *state);
    void restorePortValues(const LilvState *state);
    // Its properties alone, through the state interface, as hosts that keep port values
    // themselves restore it.
    void restoreProperties(const LilvState *state);

    // The value the plug-in's state interface saves under key, called directly as a host saving
    // a session does; empty when it saves none.
    std::vector<uint8_t> savedProperty(const char *key);

    LilvInstance *lilvInstance() const { return instance; }
    LV2_Atom_Forge &forge() { return atomForge; }

private:
    static const void *portValue(const char *symbol, void *user, uint32_t *size, uint32_t *type);
    static void setPortValue(const char *symbol, void *user, const void *value, uint32_t size,
                             uint32_t type);

    Lv2World &world;
    const LilvPlugin *plugin;
    LilvInstance *instance = nullptr;
    uint32_t maxFrames;
    std::vector<float> controls;
    std::vector<uint32_t> audioOutputs;
    uint32_t controlIn = UINT32_MAX;
    uint32_t notifyOut = UINT32_MAX;
    std::vector<uint64_t> inputBuffer;  // 8-byte aligned atom sequence
    std::vector<uint64_t> notifyBuffer; // 8-byte aligned atom sequence
    std::vector<float> scratch;
    LV2_Atom_Forge atomForge;
    LV2_Atom_Forge_Frame sequenceFrame;

    // The worker: requests taken up after each run.
    struct Worker;
    std::unique_ptr<Worker> worker;
    LV2_Feature mapFeature{};
    LV2_Feature unmapFeature{};
    std::vector<const LV2_Feature *> features;
};

} // namespace brumvex

#endif
