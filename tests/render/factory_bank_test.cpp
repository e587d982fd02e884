// Tests of the factory bank, the shipped preset files and the checked-in demo song.
#include "instrument/factory_bank.h"
#include "instrument/preset_bank.h"
#include "render_test_support.h"
#include "tests/support/file_bytes.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"
#include "tools/render/midi_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

using namespace brumvex;

using test_support::ProcessResult;
using test_support::readBytes;
using test_support::runProcess;
using test_support::TempDir;

namespace {

// Checks the programs from fillFactoryBank, the preset files under presets/ and the demo song
// against the tools that generate them. factoryBank() fills its records with 0xAB before the bank
// writes them, so any field the bank leaves alone shows up as garbage. The file tests run the
// tools named by WRITE_FACTORY_BANK and MAKE_DEMO_SONG into a temporary folder and compare their
// output byte for byte with the copies under BRUMVEX_SOURCE_DIR. Programs whose names start with
// "Init " count as undesigned.
const std::string kSource = BRUMVEX_SOURCE_DIR;

// Each call builds a fresh bank, so the tests share no state.
std::vector<ProgramRecord> factoryBank() {
    std::vector<ProgramRecord> programs(kNumPrograms);
    // Garbage first, so that bytes the bank leaves alone show up.
    std::memset(programs.data(), 0xAB, programs.size() * sizeof(ProgramRecord));
    fillFactoryBank(programs.data());
    return programs;
}

// Compares only the first five characters, so "Init 7" matches but "Init" alone does not.
bool isInit(const ProgramRecord &p) {
    return std::strncmp(p.name, "Init ", 5) == 0;
}

TEST(FactoryBank, EveryByteIsDefinedAndEveryValueInRange) {
    std::vector<ProgramRecord> programs = factoryBank();
    for (int p = 0; p < kNumPrograms; ++p) {
        SCOPED_TRACE("program " + std::to_string(p));
        const ProgramRecord &r = programs[std::size_t(p)];
        // strnlen stops at the array's size, so an unterminated name reads as full length and
        // fails the 23 limit instead of reading past the array.
        std::size_t length = strnlen(r.name, sizeof r.name);
        // Hosts get 24 bytes with the terminator, so 23 characters arrive whole.
        EXPECT_GE(length, 1u);
        EXPECT_LE(length, 23u);
        // Bytes after the terminator must be zero too; 0xAB there would mean the bank never wrote
        // them, and the file test below compares all 32 name bytes.
        for (std::size_t i = length; i < sizeof r.name; ++i)
            ASSERT_EQ(r.name[i], '\0') << "name byte " << i;
        for (int i = 0; i < kNumParams; ++i) {
            // The 0xAB fill reads as a negative float, so a value the bank never wrote fails the
            // lower bound.
            EXPECT_TRUE(std::isfinite(r.values[i])) << "value " << i;
            EXPECT_GE(r.values[i], 0.0f) << "value " << i;
            EXPECT_LE(r.values[i], 1.0f) << "value " << i;
        }
    }
}

TEST(FactoryBank, HoldsAtLeast32DistinctDesignedSoundsThenInitPrograms) {
    std::vector<ProgramRecord> programs = factoryBank();
    std::set<std::string> names;
    std::set<std::vector<float>> sounds;
    // designed counts the leading programs that are not init. From the first init program on,
    // every program must be init; e.g. if program 40 is the first, programs 40 onward must be
    // named "Init 41", "Init 42" and so on, with values equal to program 40's.
    int designed = 0;
    while (designed < kNumPrograms && !isInit(programs[std::size_t(designed)]))
        ++designed;
    EXPECT_GE(designed, 32);
    for (int p = 0; p < kNumPrograms; ++p) {
        const ProgramRecord &r = programs[std::size_t(p)];
        if (p < designed) {
            EXPECT_TRUE(names.insert(r.name).second) << "repeated name " << r.name;
            EXPECT_TRUE(sounds.insert(std::vector<float>(r.values, r.values + kNumParams)).second)
                << r.name << " repeats another program";
            // Indices 20, 25 and 29 must not sum to zero; the test reads a zero sum as a mute
            // sound.
            EXPECT_GT(r.values[20] + r.values[25] + r.values[29], 0.0f) << r.name << " is mute";
        } else {
            EXPECT_EQ(std::string(r.name), "Init " + std::to_string(p + 1));
            EXPECT_EQ(
                std::memcmp(r.values, programs[std::size_t(designed)].values, sizeof r.values), 0)
                << "init programs differ at " << p;
        }
    }
}

// A choice value near the edge of its interval would pick a neighbour after a rounding change.
TEST(FactoryBank, ChoicesSitInsideTheirIntervals) {
    struct Choice {
        int index;
        float steps; // interval edges at whole multiples of 1 / steps, offset by `shift`
        float shift;
    };
    const Choice choices[] = {{3, 7, 0},   {6, 7, 0},   {21, 10, 0}, {26, 10, 0},
                              {30, 10, 0}, {22, 24, 0}, {27, 24, 0}, {31, 24, 0}};
    for (const ProgramRecord &r : factoryBank()) {
        for (const Choice &c : choices) {
            float v = r.values[c.index];
            if (v == 0.0f || v == 1.0f || (c.steps == 24 && v == 0.5f))
                continue; // exact values the conversions map exactly
            // shift is 0 for every entry here. E.g. with steps 10, a value of 0.35 gives position
            // 3.5 and distance 0.5, which passes, while 0.305 gives 3.05 and distance 0.05, which
            // fails the 0.1 margin.
            float position = v * c.steps + c.shift;
            float distance = std::fabs(position - std::round(position));
            EXPECT_GT(distance, 0.1f) << r.name << " value " << c.index << " = " << v;
        }
    }
}

TEST(FactoryBank, ShippedFilesMatchTheCode) {
    TempDir dir;
    const std::string bank = dir.file("bank"), listing = dir.file("listing.txt");
    // The tool writes the bank and the listing into the temporary folder, and each must equal its
    // checked-in file byte for byte.
    ProcessResult r = runProcess({WRITE_FACTORY_BANK, bank, listing});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::uint8_t> shipped = readBytes(kSource + "/presets/BRuMvEX_pReSEts.{0}");
    EXPECT_EQ(shipped.size(), std::size_t(kBankFileBytes));
    EXPECT_TRUE(shipped == readBytes(bank))
        << "presets/ is out of date: run write_factory_bank to regenerate it";
    EXPECT_TRUE(readBytes(kSource + "/presets/factory_bank.txt") == readBytes(listing))
        << "presets/factory_bank.txt is out of date";

    // The layout read independently: 32 name bytes, then 34 little-endian floats per program.
    std::vector<ProgramRecord> programs = factoryBank();
    // Asserted again, as a hard stop, so the record loop cannot read past a short file.
    ASSERT_EQ(shipped.size(), std::size_t(kBankFileBytes));
    for (int p = 0; p < kNumPrograms; ++p) {
        // Each record is 168 bytes: 32 name bytes plus 34 floats of 4 bytes each.
        const std::uint8_t *record = shipped.data() + p * 168;
        EXPECT_EQ(std::memcmp(record, programs[std::size_t(p)].name, 32), 0) << p;
        for (int i = 0; i < kNumParams; ++i) {
            const std::uint8_t *b = record + 32 + 4 * i;
            // Assembles the bits from little-endian bytes so the check holds on any host byte
            // order; memcpy then turns them into a float for an exact comparison.
            std::uint32_t bits = std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 |
                                 std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
            float value;
            std::memcpy(&value, &bits, 4);
            ASSERT_EQ(value, programs[std::size_t(p)].values[i]) << p << " " << i;
        }
    }
}

TEST(DemoSong, CheckedInFileMatchesItsGeneratorAndUsesDesignedPrograms) {
    TempDir dir;
    ProcessResult r = runProcess({MAKE_DEMO_SONG, dir.file("song.mid")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string shipped = kSource + "/examples/demo_song/demo_song.mid";
    EXPECT_TRUE(readBytes(shipped) == readBytes(dir.file("song.mid")))
        << "examples/demo_song/demo_song.mid is out of date: run make_demo_song";

    MidiFile song;
    MidiSchedule schedule;
    std::string error;
    ASSERT_TRUE(loadMidiFile(shipped, song, error)) << error;
    ASSERT_TRUE(scheduleMidiFile(song, 44100, 60.0, schedule, error)) << error;
    // At 44100 frames per second, the song must end between 352800 and 1764000 frames, that is
    // between 8 and 40 seconds.
    EXPECT_GT(schedule.endFrame, 8 * 44100); // a phrase, not a blip
    EXPECT_LT(schedule.endFrame, 40 * 44100);
    std::vector<ProgramRecord> programs = factoryBank();
    std::set<int> used;
    int notes = 0;
    // A high nibble of 0xC0 is a program change, whose first data byte is the program. 0x90 with a
    // nonzero velocity is a note-on, because velocity 0 means note-off.
    for (const TimedEvent &e : schedule.events) {
        if ((e.bytes[0] & 0xF0) == 0xC0)
            used.insert(e.bytes[1]);
        if ((e.bytes[0] & 0xF0) == 0x90 && e.bytes[2] != 0)
            ++notes;
    }
    EXPECT_GE(used.size(), 3u);
    EXPECT_GE(notes, 20);
    for (int p : used)
        EXPECT_FALSE(isInit(programs[std::size_t(p)])) << "the song selects init program " << p;
}

} // namespace
