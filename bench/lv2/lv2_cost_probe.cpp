// lv2_cost_probe: renders one held note in a factory program through the VST 2 build or the LV2
// build, loaded as hosts load them, for callgrind to count the instructions of the render loop
// (bench/lv2/callgrind.sh). Both get the same MIDI: a program change and a note-on at frame 0.
//
//   lv2_cost_probe vst|lv2 PLUGIN PROGRAM FRAMES
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <vector>

#include <lv2/atom/forge.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/urid/urid.h>

#include "instrument/factory_bank.h"
#include "lv2/port_mapping.h"
#include "lv2/uris.h"
#include "tools/render/plugin_host.h"

using namespace brumvex;

namespace {

constexpr int kRate = 44100;
constexpr uint32_t kBlock = 512;

std::vector<std::string> gUris;

LV2_URID mapUri(LV2_URID_Map_Handle, const char *uri) {
    for (size_t i = 0; i < gUris.size(); ++i) {
        if (gUris[i] == uri)
            return static_cast<LV2_URID>(i + 1);
    }
    gUris.emplace_back(uri);
    return static_cast<LV2_URID>(gUris.size());
}

// Callgrind counts from here in (--toggle-collect): the blocks after the first alone, not
// loading, set-up, or the first block that applies the program.
// The audio thread's calls alone: processReplacing, without the idle call PluginHost::render
// makes between blocks (the LV2 build does that work in the host's worker, not counted either).
__attribute__((noinline)) void renderVst(PluginHost &host, long frames, float *left, float *right) {
    AEffect *effect = host.effect();
    float *outputs[2] = {left, right};
    for (long done = 0; done < frames; done += kBlock)
        effect->processReplacing(effect, nullptr, outputs, kBlock);
}

struct Lv2Run {
    const LV2_Descriptor *descriptor;
    LV2_Handle handle;
    std::vector<uint64_t> *input;
    LV2_Atom_Forge *forge;
};

__attribute__((noinline)) void renderLv2(Lv2Run &run, long frames) {
    for (long done = 0; done < frames; done += kBlock) {
        // An empty sequence each block, as hosts hand it.
        LV2_Atom_Forge_Frame frame;
        lv2_atom_forge_set_buffer(run.forge, reinterpret_cast<uint8_t *>(run.input->data()),
                                  run.input->size() * 8);
        lv2_atom_forge_sequence_head(run.forge, &frame, 0);
        lv2_atom_forge_pop(run.forge, &frame);
        run.descriptor->run(run.handle, kBlock);
    }
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: lv2_cost_probe vst|lv2 PLUGIN PROGRAM FRAMES\n");
        return 2;
    }
    const std::string kind = argv[1];
    const uint8_t program = static_cast<uint8_t>(std::atoi(argv[3]));
    const long frames = std::atol(argv[4]);
    std::vector<float> left(kBlock), right(kBlock);
    const uint8_t change[3] = {0xC0, program, 0};
    const uint8_t noteOn[3] = {0x90, 60, 100};

    if (kind == "vst") {
        PluginHost host;
        std::string error;
        if (!host.load(argv[2], error)) {
            std::fprintf(stderr, "lv2_cost_probe: %s\n", error.c_str());
            return 1;
        }
        host.start(kRate, kBlock);
        const PluginHost::Message first[2] = {{0, {change[0], change[1], change[2]}},
                                              {0, {noteOn[0], noteOn[1], noteOn[2]}}};
        host.sendMidi(first, 2);
        host.render(left.data(), right.data(), kBlock);
        renderVst(host, frames - kBlock, left.data(), right.data());
        host.unload();
        return 0;
    }

    void *library = dlopen(argv[2], RTLD_NOW | RTLD_LOCAL);
    auto entry = library ? reinterpret_cast<const LV2_Descriptor *(*)(uint32_t)>(
                               dlsym(library, "lv2_descriptor"))
                         : nullptr;
    if (entry == nullptr) {
        std::fprintf(stderr, "lv2_cost_probe: cannot load %s\n", argv[2]);
        return 1;
    }
    const LV2_Descriptor *descriptor = entry(0);
    LV2_URID_Map map{nullptr, mapUri};
    LV2_Feature mapFeature{LV2_URID__map, &map};
    const LV2_Feature *features[] = {&mapFeature, nullptr};
    LV2_Handle handle = descriptor->instantiate(descriptor, kRate, "", features);
    // The ports at their defaults, program 0's values, which change nothing.
    static ProgramRecord bank[kNumPrograms];
    fillFactoryBank(bank);
    float controls[kNumParams];
    for (int i = 0; i < kNumParams; ++i) {
        controls[i] = portValueOf(i, bank[0].values[i]);
        descriptor->connect_port(handle, static_cast<uint32_t>(i), &controls[i]);
    }
    std::vector<uint64_t> input(8192);
    std::vector<uint64_t> notify(8192);
    descriptor->connect_port(handle, kLv2ControlIn, input.data());
    descriptor->connect_port(handle, kLv2NotifyOut, nullptr);
    descriptor->connect_port(handle, kLv2AudioLeft, left.data());
    descriptor->connect_port(handle, kLv2AudioRight, right.data());
    descriptor->activate(handle);
    LV2_Atom_Forge forge;
    lv2_atom_forge_init(&forge, &map);
    LV2_Atom_Forge_Frame frame;
    lv2_atom_forge_set_buffer(&forge, reinterpret_cast<uint8_t *>(input.data()), input.size() * 8);
    lv2_atom_forge_sequence_head(&forge, &frame, 0);
    for (const uint8_t *message : {change, noteOn}) {
        const uint32_t size = message == change ? 2 : 3;
        lv2_atom_forge_frame_time(&forge, 0);
        lv2_atom_forge_atom(&forge, size, mapUri(nullptr, LV2_MIDI__MidiEvent));
        lv2_atom_forge_write(&forge, message, size);
    }
    lv2_atom_forge_pop(&forge, &frame);
    descriptor->run(handle, kBlock);
    Lv2Run run{descriptor, handle, &input, &forge};
    renderLv2(run, frames - kBlock);
    descriptor->cleanup(handle);
    dlclose(library);
    return 0;
}
