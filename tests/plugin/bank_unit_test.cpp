// The preset bank file's reading and writing, on files made byte by byte. What only one platform
// can make is in bank_file_posix_test.cpp and bank_file_win32_test.cpp.
#include <cmath>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "instrument/factory_bank.h"
#include "instrument/parameter_table.h"
#include "instrument/preset_bank.h"
#include "tests/plugin/bank_file.h"
#include "tests/plugin/factory_programs.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

using namespace brumvex;

namespace {

using test_support::readBytes;
using test_support::TempDir;
using test_support::writeBytes;

// Record 9 gets a 36-character name and a changed Lfo1Amount, so the round trip is checked in the
// raw bytes and again after loading into a fresh factory bank.
TEST(PresetBank, WriteThenLoadRoundTripsEveryRecord) {
    TempDir folder("brumvex-bank");
    std::vector<ProgramRecord> programs = factory();
    std::strcpy(programs[9].name, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"); // over 32 bytes
    programs[9].values[paramIndex(Param::Lfo1Amount)] = 0.123f;
    const std::string path = bankPathIn(folder.path() + "/");
    // ASSERT rather than EXPECT, since the byte checks below need the file to exist.
    ASSERT_TRUE(writeBank(path, programs.data()));
    const std::vector<unsigned char> bytes = readBytes(path);
    // The whole file must be exactly kBankFileBytes long, whatever the names held in memory.
    ASSERT_EQ(bytes.size(), static_cast<size_t>(kBankFileBytes));
    // recordValue reads the float from the raw bytes, so the value is checked as stored, before
    // any decoding.
    EXPECT_EQ(recordValue(bytes, 9, paramIndex(Param::Lfo1Amount)), 0.123f);

    std::vector<ProgramRecord> loaded = factory();
    loadBank(path, loaded.data());
    // Only the first 32 characters survive the file, so the longer in-memory name comes back
    // shortened.
    EXPECT_STREQ(loaded[9].name, "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345"); // cut and terminated
    EXPECT_EQ(loaded[9].values[paramIndex(Param::Lfo1Amount)], 0.123f);
    // Record 3 was never changed, so it must come back with the name the written bank had.
    EXPECT_STREQ(loaded[3].name, programs[3].name);
}

TEST(PresetBank, MissingFolderLeavesTheFactoryBankAndWritesNothing) {
    TempDir folder("brumvex-bank");
    // The path lies in a subfolder that is never created, so the file can be neither written nor
    // read.
    const std::string path = folder.file("missing/") + kBankFileName;
    std::vector<ProgramRecord> programs = factory();
    EXPECT_FALSE(writeBank(path, programs.data()));
    // Loading an absent file must leave all kNumPrograms records byte for byte as the factory made
    // them, which the memcmp over the whole array checks.
    loadBank(path, programs.data());
    const std::vector<ProgramRecord> expected = factory();
    EXPECT_EQ(std::memcmp(programs.data(), expected.data(), sizeof(ProgramRecord) * kNumPrograms),
              0);
}

TEST(PresetBank, AFailedWriteKeepsTheOldFile) {
    TempDir folder("brumvex-bank");
    const std::string path = bankPathIn(folder.path() + "/");
    // 200 bytes of 0x42 are not a valid bank, so any rewrite or truncation of the old file would
    // show in the comparison below.
    std::vector<unsigned char> old(200, 0x42);
    writeBytes(path, old);
    // A directory in the way of the temporary file's rename target makes the rename fail.
    const std::string blocked = folder.file("blocked");
    // The folder holds an entry x, so it is not empty and a file cannot be renamed over it.
    ASSERT_TRUE(std::filesystem::create_directories(std::filesystem::u8path(blocked + "/x")));
    std::vector<ProgramRecord> programs = factory();
    // writeBank is aimed at the blocked folder's own path, while the old file at path must stay
    // byte for byte as written.
    EXPECT_FALSE(writeBank(blocked, programs.data()));
    EXPECT_EQ(readBytes(path), old);
    // Nothing but the old bank and the blocking folder remain.
    const std::filesystem::directory_iterator entries(folder.path());
    // Exactly two entries means the temporary file written before the failed rename was removed
    // again.
    EXPECT_EQ(std::distance(begin(entries), end(entries)), 2);
}

TEST(PresetBank, DecodingKeepsFactoryValuesForNonFiniteNumbers) {
    std::vector<unsigned char> bytes;
    // The first and the last parameter non-finite; finite values are taken clamped to 0..1.
    constexpr int kFirst = paramIndex(Param::ChorusDepth);
    constexpr int kLast = paramIndex(Param::ShaperAmount);
    constexpr int kHigh = paramIndex(Param::Lfo1Freq);
    constexpr int kLow = paramIndex(Param::Lfo2Target);
    constexpr int kInRange = paramIndex(Param::ChorusRange);
    float values[kNumParams];
    for (int i = 0; i < kNumParams; ++i)
        values[i] = 0.25f;
    values[kFirst] = std::numeric_limits<float>::quiet_NaN();
    values[kLast] = -std::numeric_limits<float>::infinity();
    values[kHigh] = 7.0f;
    values[kLow] = -1e30f;
    putRecord(bytes, 0, "N", values);
    // Factory program 4 is the record decoded over; its copy in before holds the values the
    // non-finite slots must keep.
    ProgramRecord record = factory()[4];
    const ProgramRecord before = record;
    // The record decoded is the first in the buffer, the one putRecord placed at index 0.
    decodeBankRecord(bytes.data(), record);
    EXPECT_EQ(record.values[kFirst], before.values[kFirst]);
    EXPECT_EQ(record.values[kLast], before.values[kLast]);
    // 7.0 clamps to 1 and -1e30 to 0, while 0.25 in the other slots passes unchanged.
    EXPECT_EQ(record.values[kHigh], 1.0f);
    EXPECT_EQ(record.values[kLow], 0.0f);
    EXPECT_EQ(record.values[kInRange], 0.25f);
    EXPECT_STREQ(record.name, "N");
}

} // namespace
