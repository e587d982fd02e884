// The plug-in as a host first meets it: entry points, descriptor, identity, capabilities, names.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "tests/plugin/plugin_host.h"
#include "tests/support/file_bytes.h"

using namespace brumvex;

namespace {

// By host index: the order hosts have stored automation and programs in.
const char *const kNames[kNumParams] = {
    "Chorus Depth",   "Chorus Range",   "Chorus Freq",    "LFO1 Target",    "LFO1 Amount",
    "LFO1 Freq",      "LFO2 Target",    "LFO2 Amount",    "LFO2 Freq",      "Attack",
    "Decay",          "Sustain",        "Release",        "Filter Attack",  "Filter Decay",
    "Filter Sustain", "Filter Release", "Filter Env Amt", "Filter Res",     "Filter Freq",
    "OSC1 Volume",    "OSC1 Wave",      "OSC1 Range",     "OSC1 Fine Tune", "OSC1 FM Amount",
    "OSC2 Volume",    "OSC2 Wave",      "OSC2 Range",     "OSC2 Fine Tune", "OSC3 Volume",
    "OSC3 Wave",      "OSC3 Range",     "OSC3 Fine Tune", "Shaper Amount"};

// The fixture resets the shared host log before each test, so counters such as versionQueries and
// wantMidi hold only the calls made within that test; otherwise counts from earlier tests would
// carry over.
class PluginIdentity : public ::testing::Test {
protected:
    void SetUp() override { gHostLog.reset(); }
};

TEST_F(PluginIdentity, BothEntryPointsCreateAWorkingEffect) {
    PluginLibrary library;
    // Both entry points are called on the same loaded library, and each creates its own instance
    // with the same magic and effect name.
    for (const char *entry : {"VSTPluginMain", "main"}) {
        PluginInstance plugin(library, entry);
        ASSERT_NE(plugin.effect, nullptr) << entry;
        EXPECT_EQ(plugin.effect->magic, vstFourCC('V', 's', 't', 'P'));
        EXPECT_EQ(plugin.getString(effGetEffectName, 0, kVstMaxEffectNameLen), "Brumvax");
    }
    // Each instance created through an entry point asks the host for its version once, so two
    // creations give exactly 2 after the reset.
    EXPECT_EQ(gHostLog.versionQueries.load(), 2);
}

// Only the two C entry points may be resolved by name; the two mangled C++ symbols checked below
// must not be.
TEST_F(PluginIdentity, OnlyTheEntryPointsAreExported) {
    PluginLibrary library;
    EXPECT_NE(library.symbol("VSTPluginMain"), nullptr);
    EXPECT_NE(library.symbol("main"), nullptr);
    EXPECT_EQ(library.symbol("_Z15fillFactoryBankP13ProgramRecord"), nullptr);
    EXPECT_EQ(library.symbol("_ZN11SynthEffect12setParameterEif"), nullptr);
}

TEST_F(PluginIdentity, ZeroVersionAnswerGivesNullAndCreatesNothing) {
    PluginLibrary library;
    // With the host answering version 0, both entry points return null, and so does main with no
    // host callback at all. No bank file is written, so creation stops before anything touches the
    // disk.
    gHostLog.versionAnswer = 0;
    EXPECT_EQ(library.entry("VSTPluginMain")(testHostCallback), nullptr);
    EXPECT_EQ(library.entry("main")(testHostCallback), nullptr);
    EXPECT_EQ(library.entry("main")(nullptr), nullptr);
    EXPECT_FALSE(test_support::fileExists(library.bankPath()));
}

TEST_F(PluginIdentity, DescriptorAndIdentityStrings) {
    PluginLibrary library;
    PluginInstance plugin(library);
    ASSERT_NE(plugin.effect, nullptr);
    const AEffect &e = *plugin.effect;
    EXPECT_EQ(e.numPrograms, 128);
    EXPECT_EQ(e.numParams, 34);
    EXPECT_EQ(e.numInputs, 0);
    EXPECT_EQ(e.numOutputs, 2);
    EXPECT_EQ(e.uniqueID, 0x776d7871); // "wmxq"
    EXPECT_TRUE(e.flags & effFlagsIsSynth);
    EXPECT_TRUE(e.flags & effFlagsCanReplacing);
    EXPECT_TRUE(e.flags & effFlagsHasEditor);
    EXPECT_TRUE(e.flags & effFlagsProgramChunks);
    EXPECT_NE(e.processReplacing, nullptr);
    EXPECT_NE(e.process, nullptr);
    EXPECT_EQ(plugin.dispatch(effGetPlugCategory), kPlugCategSynth);
    EXPECT_EQ(plugin.dispatch(effGetVstVersion), 2200);

    // result receives the dispatcher's own return value alongside the string, and each of these
    // three string opcodes must return 1.
    intptr_t result = 0;
    EXPECT_EQ(plugin.getString(effGetEffectName, 0, kVstMaxEffectNameLen, 0, &result), "Brumvax");
    EXPECT_EQ(result, 1);
    EXPECT_EQ(plugin.getString(effGetVendorString, 0, kVstMaxVendorStrLen, 0, &result),
              "Quenfell Studios");
    EXPECT_EQ(result, 1);
    EXPECT_EQ(plugin.getString(effGetProductString, 0, kVstMaxProductStrLen, 0, &result),
              "QFL Brumvax VSTi");
    EXPECT_EQ(result, 1);
    // The editor's size is known before any window exists; without a parent window there is no
    // editor to open, and idle and close without an open do nothing.
    ERect *rect = nullptr;
    // The rectangle pointer is filled by the plug-in and read here without any window having been
    // opened; its size is 734 by 328.
    EXPECT_EQ(plugin.dispatch(effEditGetRect, 0, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->right - rect->left, 734);
    EXPECT_EQ(rect->bottom - rect->top, 328);
    EXPECT_EQ(plugin.dispatch(effEditIdle), 0);
    EXPECT_EQ(plugin.dispatch(effEditClose), 0);
    EXPECT_EQ(plugin.dispatch(effEditOpen), 0);
    EXPECT_EQ(plugin.dispatch(effEditIdle), 0);
    EXPECT_EQ(plugin.dispatch(effEditClose), 0);
}

TEST_F(PluginIdentity, CanDoAnswersWholeStringsOnly) {
    PluginLibrary library;
    PluginInstance plugin(library);
    const struct {
        const char *text;
        intptr_t answer;
    } cases[] = {{"plugAsChannelInsert", 1},
                 {"receiveVstEvents", 1},
                 {"receiveVstMidiEvent", 1},
                 {"sendVstEvents", -1},
                 {"receiveVstEvent", -1},
                 {"receiveVstEventsX", -1},
                 {"ReceiveVstEvents", -1},
                 {"", -1},
                 {"bypass", -1},
                 {"receiveVstMidiEvents", -1}};
    // Each text is copied into a writable buffer because dispatch takes a non-const pointer. Only
    // exact, case-sensitive matches of the three supported strings answer 1. Prefixes, suffixes,
    // other case and the empty string answer -1.
    for (const auto &c : cases) {
        char text[64];
        std::strcpy(text, c.text);
        EXPECT_EQ(plugin.dispatch(effCanDo, 0, 0, text), c.answer) << c.text;
    }
    // A null pointer in place of the text also answers -1.
    EXPECT_EQ(plugin.dispatch(effCanDo, 0, 0, nullptr), -1);
}

TEST_F(PluginIdentity, ParameterNamesAndAutomatableSet) {
    PluginLibrary library;
    PluginInstance plugin(library);
    // These 13 host indices are the only ones expected to answer 1 to effCanBeAutomated; every
    // other index in range must answer 0.
    const int automatable[] = {paramIndex(Param::ChorusDepth),  paramIndex(Param::ChorusFreq),
                               paramIndex(Param::Lfo1Amount),   paramIndex(Param::Lfo1Freq),
                               paramIndex(Param::Lfo2Amount),   paramIndex(Param::Lfo2Freq),
                               paramIndex(Param::FilterEnvAmt), paramIndex(Param::FilterRes),
                               paramIndex(Param::FilterFreq),   paramIndex(Param::Osc1Volume),
                               paramIndex(Param::Osc1FmAmount), paramIndex(Param::Osc2Volume),
                               paramIndex(Param::Osc3Volume)};
    for (int i = 0; i < kNumParams; ++i) {
        // Names are read with a 15-byte limit and must match kNames in host-index order.
        EXPECT_EQ(plugin.getString(effGetParamName, i, 15), kNames[i]) << i;
        const bool expected =
            std::find(std::begin(automatable), std::end(automatable), i) != std::end(automatable);
        EXPECT_EQ(plugin.dispatch(effCanBeAutomated, i), expected ? 1 : 0) << i;
    }
    // Indices out of range give an empty name and 0: negative, exactly kNumParams, just past it,
    // and far beyond it.
    for (int i : {-1, kNumParams, 40, 100000}) {
        EXPECT_EQ(plugin.getString(effGetParamName, i, 15), "") << i;
        EXPECT_EQ(plugin.dispatch(effCanBeAutomated, i), 0) << i;
    }
}

TEST_F(PluginIdentity, MidiRequestIsSentOnceOverResumeSuspendResume) {
    PluginLibrary library;
    PluginInstance plugin(library);
    // No MIDI request goes to the host before the first resume, and two resume/suspend cycles
    // raise the count to exactly 1.
    EXPECT_EQ(gHostLog.wantMidi.load(), 0);
    plugin.resume();
    plugin.suspend();
    plugin.resume();
    plugin.suspend();
    EXPECT_EQ(gHostLog.wantMidi.load(), 1);
}

TEST_F(PluginIdentity, UnknownAndUnusedOpcodesAnswerZero) {
    PluginLibrary library;
    PluginInstance plugin(library);
    char scratch[256] = {};
    // effIdle (53) answers 1 while shaper curves are still to come from the worker.
    ASSERT_TRUE(plugin.idleUntilSettled());
    // The list mixes unused opcodes with one negative and one far out of range. The zeroed
    // 256-byte scratch gives any opcode that uses ptr as a buffer memory to write into.
    for (int32_t opcode : {9,  16, 17, 18, 20, 21, 22, 27, 28, 30, 31, 32, 33, 34, 36,  37,
                           41, 42, 44, 46, 50, 52, 53, 54, 55, 56, 57, 62, 63, 64, 65,  66,
                           67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 80, 500, -3}) {
        EXPECT_EQ(plugin.dispatch(opcode, 0, 0, scratch), 0) << opcode;
    }
    // A descriptor that is not ours is refused rather than followed.
    AEffect stranger{};
    // effGetVstVersion answers 2200 for the plug-in's own descriptor but must answer 0 when the
    // dispatcher is handed a zero-initialised foreign AEffect or null.
    EXPECT_EQ(plugin.effect->dispatcher(&stranger, effGetVstVersion, 0, 0, nullptr, 0.0f), 0);
    EXPECT_EQ(plugin.effect->dispatcher(nullptr, effGetVstVersion, 0, 0, nullptr, 0.0f), 0);
}

} // namespace
