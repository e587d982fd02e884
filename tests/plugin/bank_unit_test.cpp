// The preset bank file's reading and writing, on files made byte by byte.
#include <cmath>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <limits>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "instrument/factory_bank.h"
#include "instrument/preset_bank.h"
#include "tests/plugin/bank_file.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

using namespace brumvex;

namespace {

using test_support::readBytes;
using test_support::TempDir;
using test_support::writeBytes;

std::vector<ProgramRecord> factory() {
    std::vector<ProgramRecord> programs(kNumPrograms);
    std::memset(programs.data(), 0, programs.size() * sizeof(ProgramRecord));
    fillFactoryBank(programs.data());
    return programs;
}

TEST(PresetBank, WriteThenLoadRoundTripsEveryRecord) {
    TempDir folder("brumvex-bank");
    std::vector<ProgramRecord> programs = factory();
    std::strcpy(programs[9].name, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"); // over 32 bytes
    programs[9].values[4] = 0.123f;
    const std::string path = bankPathIn(folder.path() + "/");
    ASSERT_TRUE(writeBank(path, programs.data()));
    const std::vector<unsigned char> bytes = readBytes(path);
    ASSERT_EQ(bytes.size(), static_cast<size_t>(kBankFileBytes));
    EXPECT_EQ(recordValue(bytes, 9, 4), 0.123f);

    std::vector<ProgramRecord> loaded = factory();
    loadBank(path, loaded.data());
    EXPECT_STREQ(loaded[9].name, "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345"); // cut and terminated
    EXPECT_EQ(loaded[9].values[4], 0.123f);
    EXPECT_STREQ(loaded[3].name, programs[3].name);
}

TEST(PresetBank, MissingFolderLeavesTheFactoryBankAndWritesNothing) {
    TempDir folder("brumvex-bank");
    const std::string path = folder.file("missing/") + kBankFileName;
    std::vector<ProgramRecord> programs = factory();
    EXPECT_FALSE(writeBank(path, programs.data()));
    loadBank(path, programs.data());
    const std::vector<ProgramRecord> expected = factory();
    EXPECT_EQ(std::memcmp(programs.data(), expected.data(), sizeof(ProgramRecord) * kNumPrograms),
              0);
}

// Only a regular file is read, also through a symbolic link; a device or folder in its place
// leaves the factory bank and is neither read nor replaced.
TEST(PresetBank, OnlyARegularFileIsRead) {
    TempDir folder("brumvex-bank");
    std::vector<unsigned char> bytes;
    float values[34];
    for (int i = 0; i < 34; ++i)
        values[i] = 0.5f;
    putRecord(bytes, 0, "Linked", values);
    const std::string real = folder.file("real.bank");
    writeBytes(real, bytes);
    const struct {
        const char *target;
        bool read;
    } cases[] = {{"real.bank", true}, {"/dev/zero", false}, {"/", false}, {"/dev/null", false}};
    int link = 0;
    for (const auto &c : cases) {
        const std::string path = folder.file("link" + std::to_string(link++));
        ASSERT_EQ(symlink(c.target, path.c_str()), 0) << c.target;
        std::vector<ProgramRecord> programs = factory();
        loadBank(path, programs.data());
        EXPECT_STREQ(programs[0].name, c.read ? "Linked" : factory()[0].name) << c.target;
        EXPECT_EQ(programs[0].values[3], c.read ? 0.5f : factory()[0].values[3]) << c.target;
        struct stat info {};
        EXPECT_EQ(lstat(path.c_str(), &info), 0);
        EXPECT_TRUE(S_ISLNK(info.st_mode)) << c.target << " was replaced";
    }
}

TEST(PresetBank, AFailedWriteKeepsTheOldFile) {
    TempDir folder("brumvex-bank");
    const std::string path = bankPathIn(folder.path() + "/");
    std::vector<unsigned char> old(200, 0x42);
    writeBytes(path, old);
    // A directory in the way of the temporary file's rename target makes the rename fail.
    const std::string blocked = folder.file("blocked");
    ASSERT_EQ(mkdir(blocked.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((blocked + "/x").c_str(), 0755), 0);
    std::vector<ProgramRecord> programs = factory();
    EXPECT_FALSE(writeBank(blocked, programs.data()));
    EXPECT_EQ(readBytes(path), old);
    // Nothing but the old bank and the blocking folder remain.
    const std::filesystem::directory_iterator entries(folder.path());
    EXPECT_EQ(std::distance(begin(entries), end(entries)), 2);
}

TEST(PresetBank, DecodingKeepsFactoryValuesForNonFiniteNumbers) {
    std::vector<unsigned char> bytes;
    float values[34];
    for (int i = 0; i < 34; ++i)
        values[i] = 0.25f;
    values[0] = std::numeric_limits<float>::quiet_NaN();
    values[33] = -std::numeric_limits<float>::infinity();
    values[5] = 7.0f; // finite values are taken clamped to 0..1
    values[6] = -1e30f;
    putRecord(bytes, 0, "N", values);
    ProgramRecord record = factory()[4];
    const ProgramRecord before = record;
    decodeBankRecord(bytes.data(), record);
    EXPECT_EQ(record.values[0], before.values[0]);
    EXPECT_EQ(record.values[33], before.values[33]);
    EXPECT_EQ(record.values[5], 1.0f);
    EXPECT_EQ(record.values[6], 0.0f);
    EXPECT_EQ(record.values[1], 0.25f);
    EXPECT_STREQ(record.name, "N");
}

} // namespace
