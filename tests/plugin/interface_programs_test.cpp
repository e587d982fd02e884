// Programs, program names and the preset bank file, through the binary interface. The cases that
// only POSIX systems can make are in interface_programs_posix_test.cpp.
#include <atomic>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/plugin/bank_file.h"
#include "tests/plugin/plugin_host.h"
#include "tests/plugin/plugin_programs.h"
#include "tests/support/file_bytes.h"

using namespace brumvex;

using test_support::fileExists;
using test_support::readBytes;
using test_support::writeBytes;

namespace {

// A fresh library folder has no bank yet, so starting the instance must create one; the test then
// checks the file byte by byte against what the plug-in reports through the interface.
TEST_F(PluginPrograms, FirstStartWritesTheFactoryBankAndReadsItBack) {
    PluginLibrary library;
    ASSERT_FALSE(fileExists(library.bankPath()));
    PluginInstance plugin(library);
    ASSERT_NE(plugin.effect, nullptr);
    const std::vector<unsigned char> bytes = readBytes(library.bankPath());
    // The size is 128 records of 168 bytes each (168 being one record, as
    // OneRecordBankReplacesOnlyProgramZero uses it): 128 × 168 = 21504.
    ASSERT_EQ(bytes.size(), 21504u);

    const std::vector<ProgramView> programs = readPrograms(plugin);
    int distinct = 0;
    for (int p = 0; p < 128; ++p) {
        // Defined bytes only: a name, then zeros to the end of its 32-byte field.
        const std::string name = recordName(bytes, p);
        EXPECT_FALSE(name.empty()) << p;
        for (size_t b = name.size(); b < 32; ++b)
            EXPECT_EQ(bytes[p * kRecordBytes + b], 0) << "program " << p << " byte " << b;
        // Names reach the host cut to 23 characters, so the comparison uses the same cut of the
        // name stored in the file.
        EXPECT_EQ(programs[p].name, name.substr(0, 23)) << p;
        // Program 0 counts as distinct by itself; every other program counts only if at least one
        // of its values differs from program 0's, so the check below needs at least 32 of the 128
        // programs not to be copies of the first.
        bool differs = p == 0;
        for (int i = 0; i < kNumParams; ++i) {
            const float v = recordValue(bytes, p, i);
            EXPECT_TRUE(v >= 0.0f && v <= 1.0f) << "program " << p << " value " << i;
            // The plug-in must report exactly the stored float, so an exact comparison is used
            // rather than a tolerance.
            EXPECT_EQ(programs[p].values[i], v) << "program " << p << " value " << i;
            if (p > 0 && v != recordValue(bytes, 0, i))
                differs = true;
        }
        distinct += differs ? 1 : 0;
    }
    EXPECT_GE(distinct, 32);
    // Nothing but the library and the bank: no temporary file left behind.
    EXPECT_EQ(listFolder(library.folder()), libraryAndBank());
    PluginLibrary second;
    PluginInstance other(second);
    // A second fresh library writes its own factory bank; equal bytes show that generating it is
    // deterministic.
    EXPECT_EQ(readBytes(second.bankPath()), bytes) << "the factory bank is not reproducible";
}

// Hosts that scan plug-ins in parallel start several instances at once on a fresh install.
TEST_F(PluginPrograms, InstancesStartingTogetherWriteOneWholeBank) {
    PluginLibrary library;
    // Calling the entry point directly, without PluginInstance, lets six threads start instances
    // at the same moment on a folder that has no bank yet.
    VstPluginMainProc entry = library.entry();
    ASSERT_NE(entry, nullptr);
    std::vector<std::thread> threads;
    std::atomic<int> created{0};
    for (int t = 0; t < 6; ++t) {
        // The threads share the atomic counter, so their increments cannot race.
        threads.emplace_back([entry, &created] {
            AEffect *effect = entry(testHostCallback);
            if (effect) {
                ++created;
                // Each thread closes its own effect once it has counted it, so every instance is
                // also shut down concurrently.
                effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
            }
        });
    }
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(created.load(), 6);
    // Whatever order the writers ran in, exactly one whole bank of 21504 bytes remains, with no
    // partial or temporary files beside it.
    EXPECT_EQ(readBytes(library.bankPath()).size(), 21504u);
    EXPECT_EQ(listFolder(library.folder()), libraryAndBank());
}

TEST_F(PluginPrograms, ProgramNamesByIndexIgnoreTheCategoryAndCutAt24Bytes) {
    PluginLibrary library;
    std::vector<unsigned char> bytes;
    const float values[kNumParams] = {};
    for (int p = 0; p < 128; ++p)
        putRecord(bytes, p, "Program number " + std::to_string(p) + " with a long name", values);
    writeBytes(library.bankPath(), bytes);
    PluginInstance plugin(library);
    for (int p : {0, 1, 64, 127}) {
        const std::string expected =
            ("Program number " + std::to_string(p) + " with a long name").substr(0, 23);
        // The category argument takes -1, 0 and 3 here, and each gives the same name and result 1,
        // showing that it plays no part in the lookup.
        for (int category : {-1, 0, 3}) {
            intptr_t result = 0;
            EXPECT_EQ(plugin.getString(effGetProgramNameIndexed, p, 24, category, &result),
                      expected);
            EXPECT_EQ(result, 1);
        }
    }
    for (int p : {-1, 128, 1000}) {
        // The result starts at 7, so reading 0 afterwards proves it was written for an
        // out-of-range index.
        intptr_t result = 7;
        EXPECT_EQ(plugin.getString(effGetProgramNameIndexed, p, 24, 0, &result), "");
        EXPECT_EQ(result, 0);
    }
}

TEST_F(PluginPrograms, SetProgramAppliesItsValuesAndRejectsBadIndices) {
    PluginLibrary library;
    std::vector<unsigned char> bytes;
    for (int p = 0; p < 128; ++p) {
        float values[kNumParams];
        for (int i = 0; i < kNumParams; ++i)
            values[i] = static_cast<float>((p * kNumParams + i) % 97) / 96.0f;
        putRecord(bytes, p, "P" + std::to_string(p), values);
    }
    writeBytes(library.bankPath(), bytes);
    PluginInstance plugin(library);
    // A freshly started instance sits on program 0.
    EXPECT_EQ(plugin.dispatch(effGetProgram), 0);
    plugin.setProgram(5);
    EXPECT_EQ(plugin.dispatch(effGetProgram), 5);
    for (int i = 0; i < kNumParams; ++i)
        EXPECT_EQ(plugin.getParameter(i), recordValue(bytes, 5, i)) << i;
    EXPECT_EQ(plugin.getString(effGetProgramName, 0, 24), "P5");
    // Shifting 1 left by 40 exceeds 32 bits, and its low 32 bits are all zero; like 128 and -1, it
    // must leave program 5 selected.
    for (intptr_t bad : {intptr_t{128}, intptr_t{-1}, intptr_t{1} << 40}) {
        plugin.dispatch(effSetProgram, 0, bad);
        EXPECT_EQ(plugin.dispatch(effGetProgram), 5);
    }
}

TEST_F(PluginPrograms, EditsStayInMemoryAndNeverReachTheFile) {
    PluginLibrary library;
    PluginInstance plugin(library);
    const std::vector<unsigned char> before = readBytes(library.bankPath());
    plugin.setProgram(7);
    const float old = plugin.getParameter(Param::Lfo1Target);
    // Picking 0.25 when the old value is 0.5, and 0.5 otherwise, guarantees that the edit changes
    // the value.
    plugin.setParameter(Param::Lfo1Target, old == 0.5f ? 0.25f : 0.5f);
    const float edited = plugin.getParameter(Param::Lfo1Target);
    char name[] = "Edited";
    plugin.dispatch(effSetProgramName, 0, 0, name);
    // Switching away and back shows that the edit is kept in memory per program, not reloaded from
    // the file.
    plugin.setProgram(0);
    plugin.setProgram(7);
    EXPECT_EQ(plugin.getParameter(Param::Lfo1Target), edited);
    EXPECT_EQ(plugin.getString(effGetProgramName, 0, 24), "Edited");
    EXPECT_EQ(plugin.getString(effGetProgramNameIndexed, 7, 24), "Edited");
    // The suspend and resume pass gives the plug-in a chance to write; the file must still match
    // the bytes read before the edits.
    plugin.suspend();
    plugin.resume();
    EXPECT_EQ(readBytes(library.bankPath()), before);
    // This checks the file still holds the original value, not the edited one.
    EXPECT_EQ(recordValue(before, 7, paramIndex(Param::Lfo1Target)), old);
}

TEST_F(PluginPrograms, LongProgramNamesAreCutForTheHost) {
    PluginLibrary library;
    PluginInstance plugin(library);
    std::string longName(300, 'x');
    // The repeating alphabet makes the cut point visible: the first 23 characters run from a to w.
    for (size_t i = 0; i < longName.size(); ++i)
        longName[i] = static_cast<char>('a' + i % 26);
    plugin.dispatch(effSetProgramName, 0, 0, &longName[0]);
    EXPECT_EQ(plugin.getString(effGetProgramName, 0, 24), longName.substr(0, 23));
    EXPECT_EQ(plugin.getString(effGetProgramNameIndexed, 0, 24), longName.substr(0, 23));
    // A null name is ignored.
    plugin.dispatch(effSetProgramName, 0, 0, nullptr);
    EXPECT_EQ(plugin.getString(effGetProgramName, 0, 24), longName.substr(0, 23));
}

TEST_F(PluginPrograms, OneRecordBankReplacesOnlyProgramZero) {
    PluginLibrary factoryLibrary;
    PluginInstance factory(factoryLibrary);
    const std::vector<ProgramView> factoryPrograms = readPrograms(factory);

    // 168 bytes hold exactly one record; the 100 bytes of 0x7F added in the second case fall short
    // of another record, so only program 0 may be read.
    for (size_t size : {size_t{168}, size_t{168 + 100}}) {
        PluginLibrary library;
        float values[kNumParams];
        for (int i = 0; i < kNumParams; ++i)
            values[i] = static_cast<float>(i) / 40.0f;
        std::vector<unsigned char> bytes;
        putRecord(bytes, 0, "Tiny", values);
        bytes.resize(size, 0x7F); // a partial second record must not count
        writeBytes(library.bankPath(), bytes);
        PluginInstance plugin(library);
        const std::vector<ProgramView> programs = readPrograms(plugin);
        EXPECT_EQ(programs[0].name, "Tiny");
        for (int i = 0; i < kNumParams; ++i)
            EXPECT_EQ(programs[0].values[i], values[i]) << i;
        for (int p = 1; p < 128; ++p) {
            EXPECT_EQ(programs[p].name, factoryPrograms[p].name) << p;
            for (int i = 0; i < kNumParams; ++i)
                EXPECT_EQ(programs[p].values[i], factoryPrograms[p].values[i]) << p << " " << i;
        }
        // The short bank is neither rewritten nor filled out to 128 records.
        EXPECT_EQ(readBytes(library.bankPath()).size(), size) << "an existing bank is kept";
    }
}

TEST_F(PluginPrograms, NonFiniteValuesFromTheFileKeepTheFactoryValue) {
    PluginLibrary factoryLibrary;
    PluginInstance factory(factoryLibrary);
    const std::vector<ProgramView> factoryPrograms = readPrograms(factory);

    PluginLibrary library;
    std::vector<unsigned char> bytes = readBytes(factoryLibrary.bankPath());
    const struct {
        Param param;
        float inFile;
    } nonFinite[] = {
        {Param::Lfo1Target, std::numeric_limits<float>::quiet_NaN()},
        {Param::Attack, std::numeric_limits<float>::infinity()},
        {Param::Osc1Wave, -std::numeric_limits<float>::infinity()},
    };
    float values[kNumParams];
    // This marks the parameters whose value in the file is NaN or an infinity; only those should
    // keep program 2's factory value, and the rest read 0.5.
    bool keepsFactoryValue[kNumParams] = {};
    for (int i = 0; i < kNumParams; ++i)
        values[i] = 0.5f;
    for (const auto &c : nonFinite) {
        values[paramIndex(c.param)] = c.inFile;
        keepsFactoryValue[paramIndex(c.param)] = true;
    }
    // 32 bytes of name with no terminator.
    putRecord(bytes, 2, "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", values);
    writeBytes(library.bankPath(), bytes);
    PluginInstance plugin(library);
    plugin.setProgram(2);
    for (int i = 0; i < kNumParams; ++i) {
        const float expected = keepsFactoryValue[i] ? factoryPrograms[2].values[i] : 0.5f;
        EXPECT_EQ(plugin.getParameter(i), expected) << i;
    }
    // The name fills all 32 bytes with no terminator, yet it still comes back cut to 23
    // characters.
    EXPECT_EQ(plugin.getString(effGetProgramName, 0, 24), "ABCDEFGHIJKLMNOPQRSTUVW");
}

// Values outside 0..1 in the bank file are taken clamped, for the first program applied at
// start and for any program selected later; non-finite ones keep the factory value.
TEST_F(PluginPrograms, OutOfRangeValuesFromTheFileAreClamped) {
    PluginLibrary factoryLibrary;
    // The lambda runs a factory instance only so that the bank gets written, then returns its
    // bytes; the instance is destroyed when the lambda returns.
    const std::vector<unsigned char> factoryBytes = [&] {
        PluginInstance factory(factoryLibrary);
        return readBytes(factoryLibrary.bankPath());
    }();
    constexpr float kMax = std::numeric_limits<float>::max();
    const struct {
        // Each pair holds a value written to the file and the value expected back; for example,
        // 1.0000001f clamps to 1, -1e-30f clamps to 0, and 1e-30f is in range and kept exactly.
        float inFile, read;
    } cases[] = {
        {2.0f, 1.0f},     {-1.0f, 0.0f},  {1e30f, 1.0f}, {-1e30f, 0.0f},     {kMax, 1.0f},
        {-kMax, 0.0f},    {1.5f, 1.0f},   {-0.5f, 0.0f}, {1.0000001f, 1.0f}, {-1e-30f, 0.0f},
        {1e-30f, 1e-30f}, {0.75f, 0.75f}, {1.0f, 1.0f},  {0.0f, 0.0f},
    };
    constexpr int kCases = sizeof cases / sizeof cases[0];
    float values[kNumParams];
    for (int i = 0; i < kNumParams; ++i)
        values[i] = cases[i % kCases].inFile;
    std::vector<unsigned char> bytes = factoryBytes;
    // Program 0 covers the values applied at start, and program 9 covers a program selected
    // afterwards.
    putRecord(bytes, 0, "Wild start", values);
    putRecord(bytes, 9, "Wild", values);
    PluginLibrary library;
    writeBytes(library.bankPath(), bytes);
    PluginInstance plugin(library);
    for (int program : {0, 9}) {
        plugin.setProgram(program);
        for (int i = 0; i < kNumParams; ++i)
            EXPECT_EQ(plugin.getParameter(i), cases[i % kCases].read)
                << "program " << program << " value " << i << " read from "
                << cases[i % kCases].inFile;
    }
    EXPECT_EQ(readBytes(library.bankPath()), bytes) << "the file is left as it is";
}

// Hosts restore a saved state in either order; both must end on the restored values.
TEST_F(PluginPrograms, RestoringValuesAndProgramInEitherOrderKeepsTheValues) {
    for (bool programFirst : {false, true}) {
        PluginLibrary library;
        PluginInstance plugin(library);
        // In the values-first order, the final setProgram(3) selects the program that is already
        // current, and it must not lay the program's stored values over the restored patch.
        plugin.setProgram(3);
        if (programFirst)
            plugin.setProgram(3);
        plugin.setAll(kPlainPatch);
        if (!programFirst)
            plugin.setProgram(3);
        for (int i = 0; i < kNumParams; ++i)
            EXPECT_EQ(plugin.getParameter(i), kPlainPatch.data()[i]) << i;

        // The sound is the restored patch's too.
        PluginLibrary refLibrary;
        // The reference instance gets the same patch on its own fresh library, so equal output
        // buffers show that the restored values drive the sound.
        PluginInstance reference(refLibrary);
        reference.setAll(kPlainPatch);
        std::vector<float> l1, r1, l2, r2;
        // Both instances receive the same note-on at offset 10 before rendering 1024 frames.
        plugin.sendMidi({{10, 0x90, 57, 100}});
        reference.sendMidi({{10, 0x90, 57, 100}});
        plugin.render(l1, r1, 1024);
        reference.render(l2, r2, 1024);
        EXPECT_EQ(l1, l2) << (programFirst ? "program first" : "values first");
        EXPECT_EQ(r1, r2);
    }
}

} // namespace
