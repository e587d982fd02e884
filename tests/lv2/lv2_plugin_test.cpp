// The LV2 bundle as a host finds it (LV2_PATH set to the build tree's bundle folder): its
// description, its sound against the VST 2 build's bit for bit, its presets, and its state
// through lilv.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/port-props/port-props.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>
#include <lv2/units/units.h>

#include "engine/lfo_target.h"
#include "instrument/factory_bank.h"
#include "instrument/parameter_table.h"
#include "instrument/program_chunk.h"
#include "lv2/messages.h"
#include "lv2/port_mapping.h"
#include "lv2/uris.h"
#include "tests/lv2/lv2_host.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"
#include "tools/render/midi_file.h"
#include "tools/render/plugin_host.h"
#include "wavebank/builtin_waves.h"

using namespace brumvex;
using test_support::readBytes;
using test_support::TempDir;
using test_support::writeBytes;

namespace {

constexpr int kRate = 44100;
constexpr uint32_t kBlock = 512;

struct Audio {
    std::vector<float> left;
    std::vector<float> right;
    void append(const float *l, const float *r, uint32_t frames) {
        left.insert(left.end(), l, l + frames);
        right.insert(right.end(), r, r + frames);
    }
};

// The first frame where two renders differ bit for bit, or -1.
long firstDifference(const Audio &a, const Audio &b) {
    if (a.left.size() != b.left.size())
        return 0;
    for (size_t i = 0; i < a.left.size(); ++i) {
        if (std::memcmp(&a.left[i], &b.left[i], 4) != 0 ||
            std::memcmp(&a.right[i], &b.right[i], 4) != 0)
            return static_cast<long>(i);
    }
    return -1;
}

std::vector<ProgramRecord> factoryBank() {
    std::vector<ProgramRecord> programs(kNumPrograms);
    fillFactoryBank(programs.data());
    return programs;
}

// A private copy of the VST 2 plug-in, so that it creates its bank file from the factory bank.
class VstCopy {
public:
    VstCopy() : path(dir.file("brumvex.so")) { writeBytes(path, readBytes(BRUMVEX_VST_PLUGIN)); }
    TempDir dir;
    std::string path;
};

// One block's MIDI, as both builds take it.
struct BlockEvents {
    std::vector<PluginHost::Message> messages;
};

// The song cut into blocks of kBlock frames, every event (program changes too) as MIDI at its
// frame within its block.
std::vector<BlockEvents> songBlocks(const MidiSchedule &schedule, int64_t total) {
    std::vector<BlockEvents> blocks(static_cast<size_t>((total + kBlock - 1) / kBlock));
    for (const TimedEvent &e : schedule.events) {
        PluginHost::Message m{};
        m.deltaFrames = static_cast<int32_t>(e.frame % kBlock);
        std::memcpy(m.bytes, e.bytes, 3);
        blocks[static_cast<size_t>(e.frame / kBlock)].messages.push_back(m);
    }
    return blocks;
}

Audio renderVst(const std::string &path, const std::vector<BlockEvents> &blocks, int program = 0) {
    PluginHost host;
    std::string error;
    Audio out;
    EXPECT_TRUE(host.load(path, error)) << error;
    host.start(kRate, kBlock);
    host.setProgram(program);
    std::vector<float> left(kBlock), right(kBlock);
    for (const BlockEvents &block : blocks) {
        host.sendMidi(block.messages.data(), static_cast<int>(block.messages.size()));
        host.render(left.data(), right.data(), kBlock);
        out.append(left.data(), right.data(), kBlock);
    }
    host.unload();
    return out;
}

void renderLv2(Lv2Instance &lv2, const std::vector<BlockEvents> &blocks, Audio &out) {
    std::vector<float> left(kBlock), right(kBlock);
    for (const BlockEvents &block : blocks) {
        for (const PluginHost::Message &m : block.messages) {
            const uint32_t size = (m.bytes[0] & 0xE0) == 0xC0 ? 2 : 3;
            lv2.sendMidi(m.deltaFrames, m.bytes, size);
        }
        lv2.render(left.data(), right.data(), kBlock);
        out.append(left.data(), right.data(), kBlock);
    }
}

// Five notes over the keyboard, loud and soft, each held half a second, then a second of tail.
std::vector<BlockEvents> phraseBlocks() {
    std::vector<BlockEvents> blocks;
    const int notes[] = {36, 48, 60, 72, 84};
    const int perNote = (kRate / 2 + kBlock - 1) / kBlock;
    for (int i = 0; i < 5; ++i) {
        const uint8_t note = static_cast<uint8_t>(notes[i]);
        for (int b = 0; b < perNote; ++b)
            blocks.emplace_back();
        blocks[blocks.size() - perNote].messages.push_back(
            {100, {0x90, note, static_cast<uint8_t>(i % 2 ? 40 : 120)}});
        if (i > 0)
            blocks[blocks.size() - perNote].messages.insert(
                blocks[blocks.size() - perNote].messages.begin(),
                {0, {0x80, static_cast<uint8_t>(notes[i - 1]), 0}});
    }
    blocks.emplace_back();
    blocks.back().messages.push_back({0, {0x80, static_cast<uint8_t>(notes[4]), 0}});
    for (int b = 1; b < kRate / static_cast<int>(kBlock); ++b)
        blocks.emplace_back();
    return blocks;
}

// The instance's bank as its state interface saves it; empty when it saves none.
std::vector<unsigned char> savedBankOf(Lv2World &, Lv2Instance &lv2) {
    return lv2.savedProperty(kLv2BankKey);
}

std::vector<ProgramRecord> bankIn(Lv2World &world, Lv2Instance &lv2, int *current) {
    std::vector<ProgramRecord> programs(kNumPrograms);
    const std::vector<unsigned char> bytes = savedBankOf(world, lv2);
    EXPECT_TRUE(readChunk(bytes.data(), bytes.size(), ChunkKind::Bank, programs.data(), current));
    return programs;
}

class Lv2Plugin : public ::testing::Test {
protected:
    static void SetUpTestSuite() { world = new Lv2World(); }
    static void TearDownTestSuite() {
        delete world;
        world = nullptr;
    }
    const LilvPlugin *plugin() const { return world->plugin(kLv2PluginUri); }
    LilvNode *uri(const char *text) const { return lilv_new_uri(world->world(), text); }

    std::vector<unsigned char> savedBank(Lv2Instance &lv2) { return savedBankOf(*world, lv2); }
    std::vector<ProgramRecord> bankOf(Lv2Instance &lv2, int *current) {
        return bankIn(*world, lv2, current);
    }

    // The factory presets in bank order.
    std::vector<const LilvNode *> presets() {
        LilvNode *preset = uri(LV2_PRESETS__Preset);
        LilvNodes *related = lilv_plugin_get_related(plugin(), preset);
        lilv_node_free(preset);
        std::vector<const LilvNode *> found;
        LILV_FOREACH(nodes, i, related) {
            const LilvNode *node = lilv_nodes_get(related, i);
            lilv_world_load_resource(world->world(), node);
            found.push_back(lilv_node_duplicate(node));
        }
        lilv_nodes_free(related);
        std::sort(found.begin(), found.end(), [](const LilvNode *a, const LilvNode *b) {
            return std::strcmp(lilv_node_as_uri(a), lilv_node_as_uri(b)) < 0;
        });
        return found;
    }

    LilvState *presetState(const LilvNode *preset) {
        return lilv_state_new_from_world(world->world(), world->map(), preset);
    }

    static Lv2World *world;
};

Lv2World *Lv2Plugin::world = nullptr;

TEST_F(Lv2Plugin, DescriptionNamesEveryPortWithRangeDefaultAndUnitOrChoices) {
    const LilvPlugin *p = plugin();
    ASSERT_NE(p, nullptr) << "no " << kLv2PluginUri << " in LV2_PATH";
    LilvWorld *w = world->world();
    LilvNode *type = uri("http://www.w3.org/1999/02/22-rdf-syntax-ns#type");
    LilvNode *instrument = uri(LV2_CORE__InstrumentPlugin);
    LilvNodes *types = lilv_plugin_get_value(p, type);
    EXPECT_TRUE(lilv_nodes_contains(types, instrument));
    lilv_nodes_free(types);
    lilv_node_free(type);
    lilv_node_free(instrument);
    ASSERT_EQ(lilv_plugin_get_num_ports(p), kLv2PortCount);

    LilvNode *minorVersion = uri(LV2_CORE__minorVersion);
    LilvNode *microVersion = uri(LV2_CORE__microVersion);
    LilvNodes *minor = lilv_plugin_get_value(p, minorVersion);
    LilvNodes *micro = lilv_plugin_get_value(p, microVersion);
    ASSERT_TRUE(minor && micro);
    EXPECT_EQ(lilv_node_as_int(lilv_nodes_get_first(minor)), BRUMVEX_VERSION_MINOR);
    EXPECT_EQ(lilv_node_as_int(lilv_nodes_get_first(micro)), BRUMVEX_VERSION_PATCH);
    lilv_nodes_free(minor);
    lilv_nodes_free(micro);
    lilv_node_free(minorVersion);
    lilv_node_free(microVersion);

    LilvNode *control = uri(LV2_CORE__ControlPort);
    LilvNode *input = uri(LV2_CORE__InputPort);
    LilvNode *unit = uri(LV2_UNITS__unit);
    LilvNode *integer = uri(LV2_CORE__integer);
    LilvNode *enumeration = uri(LV2_CORE__enumeration);
    const std::vector<ProgramRecord> bank = factoryBank();
    for (int i = 0; i < kNumParams; ++i) {
        SCOPED_TRACE(kParameterTable[i].name);
        const LilvPort *port = lilv_plugin_get_port_by_index(p, static_cast<uint32_t>(i));
        EXPECT_TRUE(lilv_port_is_a(p, port, control) && lilv_port_is_a(p, port, input));
        LilvNode *name = lilv_port_get_name(p, port);
        EXPECT_STREQ(lilv_node_as_string(name), kParameterTable[i].name);
        lilv_node_free(name);
        LilvNode *def = nullptr;
        LilvNode *min = nullptr;
        LilvNode *max = nullptr;
        lilv_port_get_range(p, port, &def, &min, &max);
        ASSERT_TRUE(def && min && max);
        const float lo = lilv_node_as_float(min);
        const float hi = lilv_node_as_float(max);
        const float d = lilv_node_as_float(def);
        // The natural range, and program 0 as a fresh instance starts with it: the default
        // maps back to its value, or is the port value the plug-in takes as standing for it.
        EXPECT_EQ(lo, kParameterTable[i].naturalValue(0.0f));
        EXPECT_EQ(hi, kParameterTable[i].naturalValue(1.0f));
        const float v = bank[0].values[i];
        EXPECT_TRUE(normalisedFromPort(i, d) == v || d == portValueOf(i, v)) << d;
        lilv_node_free(def);
        lilv_node_free(min);
        lilv_node_free(max);

        LilvScalePoints *points = lilv_port_get_scale_points(p, port);
        LilvNodes *units = lilv_port_get_value(p, port, unit);
        const bool isChoice = kParameterTable[i].scale == ParamScale::Target ||
                              kParameterTable[i].scale == ParamScale::Wave;
        EXPECT_EQ(lilv_port_has_property(p, port, enumeration), isChoice);
        if (isChoice) {
            EXPECT_TRUE(lilv_port_has_property(p, port, integer));
            ASSERT_NE(points, nullptr);
            const int count = static_cast<int>(hi) + 1;
            EXPECT_EQ(static_cast<int>(lilv_scale_points_size(points)), count);
            std::vector<std::string> labels(static_cast<size_t>(count));
            LILV_FOREACH(scale_points, s, points) {
                const LilvScalePoint *point = lilv_scale_points_get(points, s);
                const int value = lilv_node_as_int(lilv_scale_point_get_value(point));
                ASSERT_TRUE(value >= 0 && value < count);
                labels[static_cast<size_t>(value)] =
                    lilv_node_as_string(lilv_scale_point_get_label(point));
            }
            for (int c = 0; c < count; ++c) {
                const std::string expected = kParameterTable[i].scale == ParamScale::Wave
                                                 ? std::string(builtin_wave(c)->waveName)
                                                 : std::string(kLfoTargetNames[c]);
                EXPECT_EQ(labels[static_cast<size_t>(c)], expected);
            }
        } else {
            EXPECT_EQ(lilv_nodes_size(units), 1u);
        }
        EXPECT_EQ(lilv_port_has_property(p, port, integer),
                  kParameterTable[i].scale == ParamScale::Semitones || isChoice);
        lilv_scale_points_free(points);
        lilv_nodes_free(units);
    }
    lilv_node_free(control);
    lilv_node_free(input);
    lilv_node_free(unit);
    lilv_node_free(integer);
    lilv_node_free(enumeration);

    // MIDI in on the control port, two audio outputs.
    LilvNode *supports = uri(LV2_ATOM__supports);
    LilvNode *midi = uri("http://lv2plug.in/ns/ext/midi#MidiEvent");
    const LilvPort *in = lilv_plugin_get_port_by_index(p, kLv2ControlIn);
    LilvNodes *supported = lilv_port_get_value(p, in, supports);
    EXPECT_TRUE(lilv_nodes_contains(supported, midi));
    lilv_nodes_free(supported);
    LilvNode *designation = uri(LV2_CORE__control);
    EXPECT_EQ(lilv_plugin_get_port_by_designation(p, nullptr, designation), in);
    lilv_node_free(designation);
    lilv_node_free(supports);
    lilv_node_free(midi);
    LilvNode *audio = uri(LV2_CORE__AudioPort);
    LilvNode *output = uri(LV2_CORE__OutputPort);
    EXPECT_EQ(lilv_plugin_get_num_ports_of_class(p, audio, output, nullptr), 2u);
    EXPECT_EQ(lilv_plugin_get_num_ports_of_class(p, audio, input, nullptr), 0u);
    lilv_node_free(audio);
    lilv_node_free(output);

    // The 128 factory programs as presets, labelled with their number and name.
    const std::vector<const LilvNode *> found = presets();
    ASSERT_EQ(found.size(), static_cast<size_t>(kNumPrograms));
    LilvNode *label = uri("http://www.w3.org/2000/01/rdf-schema#label");
    for (int program = 0; program < kNumPrograms; ++program) {
        LilvNode *text = lilv_world_get(w, found[static_cast<size_t>(program)], label, nullptr);
        char expected[80];
        std::snprintf(expected, sizeof expected, "%03d %s", program + 1, bank[program].name);
        EXPECT_STREQ(text ? lilv_node_as_string(text) : "", expected);
        lilv_node_free(text);
        lilv_node_free(const_cast<LilvNode *>(found[static_cast<size_t>(program)]));
    }
    lilv_node_free(label);
}

// The demo song with its program changes, every event as MIDI at its frame in blocks of 512,
// through both builds at 44.1 kHz.
TEST_F(Lv2Plugin, DemoSongSoundsAsTheVst2BuildBitForBit) {
    MidiFile song;
    MidiSchedule schedule;
    std::string error;
    ASSERT_TRUE(loadMidiFile(BRUMVEX_SOURCE_DIR "/examples/demo_song/demo_song.mid", song, error))
        << error;
    ASSERT_TRUE(scheduleMidiFile(song, kRate, 1800.0, schedule, error)) << error;
    const std::vector<BlockEvents> blocks = songBlocks(schedule, schedule.endFrame + 2 * kRate);
    size_t programChanges = 0;
    for (const TimedEvent &e : schedule.events)
        programChanges += (e.bytes[0] & 0xF0) == 0xC0;
    ASSERT_GT(programChanges, 0u);

    VstCopy vst;
    const Audio expected = renderVst(vst.path, blocks);
    for (const bool worker : {false, true}) {
        SCOPED_TRACE(worker ? "with a worker" : "without a worker");
        Lv2Instance lv2(*world, plugin(), kRate, kBlock, worker);
        ASSERT_TRUE(lv2.ok());
        Audio got;
        renderLv2(lv2, blocks, got);
        EXPECT_EQ(firstDifference(expected, got), -1);
    }
}

// Each factory preset restored through lilv as hosts restore presets (its state and its port
// values) sounds as the VST 2 build does in that program; its port values alone give every
// value that a port value can carry exactly.
TEST_F(Lv2Plugin, EveryFactoryPresetSoundsAsItsVst2Program) {
    const std::vector<const LilvNode *> found = presets();
    ASSERT_EQ(found.size(), static_cast<size_t>(kNumPrograms));
    const std::vector<ProgramRecord> bank = factoryBank();
    const std::vector<BlockEvents> phrase = phraseBlocks();
    VstCopy vst;
    int inexact = 0;
    for (int program = 0; program < kNumPrograms; ++program) {
        SCOPED_TRACE("program " + std::to_string(program + 1));
        LilvState *state = presetState(found[static_cast<size_t>(program)]);
        ASSERT_NE(state, nullptr);
        {
            // A fresh instance on program 0, the preset restored into it.
            Lv2Instance lv2(*world, plugin(), kRate, kBlock);
            ASSERT_TRUE(lv2.ok());
            lv2.restoreState(state);
            Audio got;
            renderLv2(lv2, phrase, got);
            EXPECT_EQ(firstDifference(renderVst(vst.path, phrase, program), got), -1);
            int current = -1;
            const std::vector<ProgramRecord> after = bankOf(lv2, &current);
            EXPECT_EQ(current, 0);
            EXPECT_EQ(
                std::memcmp(&after[0], &bank[static_cast<size_t>(program)], sizeof(ProgramRecord)),
                0);
        }
        {
            // Port values alone: each is taken as an edit of program 0.
            Lv2Instance lv2(*world, plugin(), kRate, kBlock);
            ASSERT_TRUE(lv2.ok());
            lv2.restorePortValues(state);
            std::vector<float> silence(kBlock);
            lv2.render(silence.data(), silence.data(), kBlock);
            int current = -1;
            const ProgramRecord after = bankOf(lv2, &current)[0];
            for (int i = 0; i < kNumParams; ++i) {
                const float v = bank[static_cast<size_t>(program)].values[i];
                if (portRoundTrips(i, v)) {
                    EXPECT_EQ(after.values[i], v) << kParameterTable[i].name;
                } else {
                    // Only Q near 1 is coarser than its normalised value: the nearest Q stands.
                    EXPECT_EQ(i, paramIndex(Param::FilterRes));
                    EXPECT_NEAR(after.values[i], v, 1e-6f);
                    ++inexact;
                }
            }
        }
        lilv_state_free(state);
        lilv_node_free(const_cast<LilvNode *>(found[static_cast<size_t>(program)]));
    }
    // The factory bank's resonances below Q 1.5 that fall between two Q floats.
    EXPECT_EQ(inexact, 13);
}

} // namespace

namespace {

// One block of silence through the instance, with whatever was sent before it.
void runBlock(Lv2Instance &lv2) {
    std::vector<float> left(kBlock), right(kBlock);
    lv2.render(left.data(), right.data(), kBlock);
}

void sendMessage(Lv2Instance &lv2, bool (*forge)(LV2_Atom_Forge &, const Lv2Uris &, const char *),
                 const char *text, Lv2World &world) {
    std::vector<uint64_t> buffer(64);
    LV2_Atom_Forge &f = lv2.forge();
    LV2_Atom_Forge scratch = f;
    lv2_atom_forge_set_buffer(&scratch, reinterpret_cast<uint8_t *>(buffer.data()),
                              buffer.size() * 8);
    const Lv2Uris uris(world.map());
    ASSERT_TRUE(forge(scratch, uris, text));
    lv2.sendAtom(0, reinterpret_cast<const LV2_Atom *>(buffer.data()));
}

// The state of an instance whose ports no longer show its program: a MIDI program change chose
// program 6 after its ports were last set, then it was renamed and one port edited.
std::string editedState(Lv2World &world, const LilvPlugin *plugin,
                        std::vector<unsigned char> *bank) {
    Lv2Instance lv2(world, plugin, kRate, kBlock);
    lv2.setControl(static_cast<uint32_t>(paramIndex(Param::FilterFreq)), 3000.0f);
    runBlock(lv2);
    const uint8_t programChange[2] = {0xC0, 5};
    lv2.sendMidi(0, programChange, 2);
    runBlock(lv2);
    sendMessage(lv2, forgeProgramRename, "Renamed Lead", world);
    lv2.setControl(static_cast<uint32_t>(paramIndex(Param::Attack)), 123.0f);
    runBlock(lv2);
    *bank = savedBankOf(world, lv2);
    LilvState *state = lv2.saveState();
    char *text = lilv_state_to_string(world.world(), world.map(), world.unmap(), state,
                                      "urn:brumvex:test-state", nullptr);
    const std::string out = text ? text : "";
    lilv_free(text);
    lilv_state_free(state);
    return out;
}

} // namespace

// Saved by lilv to text and restored into a fresh instance: the whole bank comes back, names,
// edits and the current program included, however far the saved port values are from it.
TEST_F(Lv2Plugin, StateRoundTripThroughLilvBringsBackTheWholeBank) {
    std::vector<unsigned char> bank;
    const std::string text = editedState(*world, plugin(), &bank);
    ASSERT_FALSE(text.empty());
    std::vector<ProgramRecord> programs(kNumPrograms);
    int current = -1;
    ASSERT_TRUE(readChunk(bank.data(), bank.size(), ChunkKind::Bank, programs.data(), &current));
    EXPECT_EQ(current, 5);
    EXPECT_STREQ(programs[5].name, "Renamed Lead");
    const std::vector<ProgramRecord> factory = factoryBank();
    EXPECT_EQ(programs[0].values[paramIndex(Param::FilterFreq)],
              normalisedFromPort(paramIndex(Param::FilterFreq), 3000.0f));
    EXPECT_EQ(programs[5].values[paramIndex(Param::Attack)],
              normalisedFromPort(paramIndex(Param::Attack), 123.0f));
    EXPECT_EQ(programs[5].values[paramIndex(Param::FilterFreq)],
              factory[5].values[paramIndex(Param::FilterFreq)]);

    LilvState *state = lilv_state_new_from_string(world->world(), world->map(), text.c_str());
    ASSERT_NE(state, nullptr);
    Lv2Instance restored(*world, plugin(), kRate, kBlock);
    restored.restoreState(state);
    runBlock(restored);
    EXPECT_EQ(savedBank(restored), bank);
    // Ports are live again after the restore: a change is an edit of the current program.
    restored.setControl(static_cast<uint32_t>(paramIndex(Param::Decay)), 250.0f);
    runBlock(restored);
    int now = -1;
    EXPECT_EQ(bankOf(restored, &now)[5].values[paramIndex(Param::Decay)],
              normalisedFromPort(paramIndex(Param::Decay), 250.0f));
    lilv_state_free(state);
}

// A state whose bank chunk is damaged (one character of its text changed, or cut short) is
// refused whole: the instance keeps every program as it was (its port values, which a host may
// still set, are left out here).
TEST_F(Lv2Plugin, MalformedStateIsRefusedWhole) {
    std::vector<unsigned char> bank;
    const std::string text = editedState(*world, plugin(), &bank);
    const size_t type = text.find("base64Binary");
    ASSERT_NE(type, std::string::npos) << text;
    // A long literal: """...""", its base64 text broken into lines.
    const size_t end = text.rfind("\"\"\"", type);
    const size_t begin = text.rfind("\"\"\"", end - 1) + 3;
    ASSERT_GT(end, begin + 100);
    size_t middle = begin + (end - begin) / 2;
    while (!std::isalnum(static_cast<unsigned char>(text[middle])))
        ++middle;
    std::string flipped = text;
    flipped[middle] = flipped[middle] == 'A' ? 'B' : 'A';
    std::string cut = text;
    cut.erase(middle, 8);
    for (const std::string &bad : {flipped, cut}) {
        Lv2Instance lv2(*world, plugin(), kRate, kBlock);
        lv2.setControl(static_cast<uint32_t>(paramIndex(Param::Sustain)), 0.25f);
        runBlock(lv2);
        const std::vector<unsigned char> before = savedBank(lv2);
        LilvState *state = lilv_state_new_from_string(world->world(), world->map(), bad.c_str());
        ASSERT_NE(state, nullptr);
        lv2.restoreProperties(state);
        runBlock(lv2);
        EXPECT_EQ(savedBank(lv2), before);
        lilv_state_free(state);
    }
}
