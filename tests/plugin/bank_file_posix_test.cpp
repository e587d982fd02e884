// The preset bank file where only POSIX systems can make the case: symbolic links to a file, a
// device or a folder in the bank's place.
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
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

using test_support::TempDir;
using test_support::writeBytes;

// Only a regular file is read, also through a symbolic link; a device or folder in its place
// leaves the factory bank and is neither read nor replaced.
TEST(PresetBank, OnlyARegularFileIsRead) {
    TempDir folder("brumvex-bank");
    std::vector<unsigned char> bytes;
    float values[kNumParams];
    for (int i = 0; i < kNumParams; ++i)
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
        constexpr int kLfo1Target = paramIndex(Param::Lfo1Target);
        EXPECT_EQ(programs[0].values[kLfo1Target], c.read ? 0.5f : factory()[0].values[kLfo1Target])
            << c.target;
        struct stat info {};
        EXPECT_EQ(lstat(path.c_str(), &info), 0);
        EXPECT_TRUE(S_ISLNK(info.st_mode)) << c.target << " was replaced";
    }
}

} // namespace
