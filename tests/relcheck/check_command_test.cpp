// relcheck --check as a script runs it: a process without a display, its exit code and its output
// for each state of a release and for a bad command line. Built for Linux and for Windows (run
// under Wine there, where relcheck.exe is a window program).
#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <ostream>

#include <gtest/gtest.h>
#include <zlib.h>

#include "relcheck/info_writer.h"
#include "relcheck_fixtures.h"
#include "tests/support/file_bytes.h"
#include "tests/support/run_process.h"

#ifndef RELCHECK_PATH
#error "RELCHECK_PATH must name the built relcheck program"
#endif

using namespace relcheck_test;
using test_support::writeText;

namespace {

const std::string kHyphens(38, '-');
// A folder name outside ASCII: the command line reaches the program as UTF-8 on every system.
const std::string kFolder = "Ver\xC3\xB6"
                            "ffentlichung";

// relcheck with the arguments in the current folder, with no display to open; line ends read as
// LF.
test_support::ProcessResult runRelcheck(const std::vector<std::string> &args) {
    std::vector<std::string> command{RELCHECK_PATH};
    command.insert(command.end(), args.begin(), args.end());
    test_support::ProcessOptions options;
    options.unset = {"DISPLAY"};
    // A program that opened a window instead of answering would wait for a user.
    options.timeoutMs = 30000;
    test_support::ProcessResult result = test_support::runProcess(command, options);
    for (std::string *text : {&result.out, &result.err})
        text->erase(std::remove(text->begin(), text->end(), '\r'), text->end());
    return result;
}

void makeRelease() {
    std::mt19937 rng(3);
    std::string bytes(20000, '\0');
    for (char &c : bytes)
        c = static_cast<char>(rng());
    writeText("brumvex.so", bytes);
    writeText("presets.bin", "programs");
    writeText("MERvO.nfo", composeInfo({"brumvex.so", "presets.bin"}, "Brumvex 0.1"));
}

const std::string kAuthenticated = "Brumvex 0.1\nChecking started...\n" + kHyphens +
                                   "\nbrumvex.so OK!\npresets.bin OK!\nMERvO.nfo file is OK!\n"
                                   "Release Authenticated\n";

} // namespace

struct CommandCase {
    const char *what;
    // Builds the folder's content; the current folder is the test's.
    void (*build)();
    std::vector<std::string> args;
    int exitCode;
    // Standard output: all of it, or its beginning when outStart is set.
    std::string out;
    // What standard error begins with; empty: nothing on it.
    std::string errStart;
    bool outStart = false;
};

void PrintTo(const CommandCase &c, std::ostream *os) {
    *os << c.what;
}

class CheckCommandTest : public ReleaseFolderTest,
                         public ::testing::WithParamInterface<CommandCase> {};

TEST_P(CheckCommandTest, ExitCodeAndOutput) {
    const CommandCase &c = GetParam();
    c.build();
    if (HasFatalFailure())
        return;
    const test_support::ProcessResult r = runRelcheck(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
    if (c.outStart) {
        EXPECT_EQ(r.out.substr(0, c.out.size()), c.out) << r.out;
    } else {
        EXPECT_EQ(r.out, c.out);
    }
    if (c.errStart.empty()) {
        EXPECT_EQ(r.err, "");
    } else {
        EXPECT_EQ(r.err.substr(0, c.errStart.size()), c.errStart) << r.err;
    }
}

INSTANTIATE_TEST_SUITE_P(
    States, CheckCommandTest,
    ::testing::Values(
        CommandCase{"authentic", makeRelease, {"--check"}, 0, kAuthenticated, ""},
        CommandCase{"one_byte_changed",
                    [] {
                        makeRelease();
                        writeText("presets.bin", "programz");
                    },
                    {"--check"},
                    1,
                    "Brumvex 0.1\nChecking started...\n" + kHyphens +
                        "\nbrumvex.so OK!\npresets.bin CRC Failed\n- Verification failed.\n"
                        "Release Authentication FAILED\n",
                    ""},
        CommandCase{"file_missing",
                    [] {
                        makeRelease();
                        std::filesystem::remove("brumvex.so");
                    },
                    {"--check"},
                    1,
                    "Brumvex 0.1\nChecking started...\n" + kHyphens +
                        "\nbrumvex.so FILE NOT FOUND\npresets.bin NOT CHECKED\n"
                        "- Verification failed.\nRelease Authentication FAILED\n",
                    ""},
        CommandCase{"no_info_file",
                    [] { writeText("brumvex.so", "x"); },
                    {"--check"},
                    2,
                    "Missing MERvO.nfo file\n",
                    "relcheck: Missing MERvO.nfo file in "},
        CommandCase{"incorrect_info_file",
                    [] {
                        writeText("brumvex.so", "x");
                        writeText("MERvO.nfo", "not an info file\r\n");
                    },
                    {"--check"},
                    2,
                    "INCORRECT MERvO.NFO\nChecking started...\n" + kHyphens +
                        "\n- MERvO.nfo lists no files: its last line is not a count above 0.\n"
                        "- Verification failed.\nRelease Authentication FAILED\n",
                    "relcheck: cannot check the release in "},
        // The window would show "INCORRECT MERvO.NFO" and then turn green: so does the check.
        CommandCase{"no_title_line_but_intact",
                    [] {
                        writeText("a.bin", "x");
                        const std::string tail = "\r\n" + entryLine("a.bin") + "\r\n1\r\n";
                        const std::string head = "MERvO.nfo:";
                        writeText("MERvO.nfo", head + selfCheckValue(head, tail) + tail);
                    },
                    {"--check"},
                    0,
                    "INCORRECT MERvO.NFO\nChecking started...\n" + kHyphens +
                        "\na.bin OK!\nMERvO.nfo file is OK!\nRelease Authenticated\n",
                    ""},
        CommandCase{"folder_given",
                    [] {
                        std::filesystem::create_directory(std::filesystem::u8path(kFolder));
                        std::filesystem::current_path(std::filesystem::u8path(kFolder));
                        makeRelease();
                        std::filesystem::current_path("..");
                    },
                    {"--check", kFolder},
                    0,
                    kAuthenticated,
                    ""},
        CommandCase{"folder_given_after_a_double_hyphen",
                    [] {
                        std::filesystem::create_directory("-release");
                        std::filesystem::current_path("-release");
                        makeRelease();
                        std::filesystem::current_path("..");
                    },
                    {"--check", "--", "-release"},
                    0,
                    kAuthenticated,
                    ""},
        CommandCase{"folder_missing",
                    [] {},
                    {"--check", "nowhere"},
                    2,
                    "",
                    "relcheck: cannot check nowhere: no such folder\n"},
        CommandCase{"folder_is_a_file",
                    makeRelease,
                    {"--check", "presets.bin"},
                    2,
                    "",
                    "relcheck: cannot check presets.bin: no such folder\n"},
        CommandCase{"unknown_option",
                    makeRelease,
                    {"--check", "--verbose"},
                    2,
                    "",
                    "relcheck: unknown option --verbose\nusage: relcheck [--check] [FOLDER]\n"},
        CommandCase{"too_many_folders",
                    makeRelease,
                    {"--check", ".", "."},
                    2,
                    "",
                    "relcheck: too many arguments: one FOLDER at most\nusage: relcheck"},
        CommandCase{"too_many_folders_for_the_window",
                    makeRelease,
                    {".", "."},
                    2,
                    "",
                    "relcheck: too many arguments: one FOLDER at most\nusage: relcheck"},
        CommandCase{"help",
                    makeRelease,
                    {"--help"},
                    0,
                    "usage: relcheck [--check] [FOLDER]\n       relcheck --help | --version\n",
                    "",
                    true},
        CommandCase{"version",
                    makeRelease,
                    {"--version"},
                    0,
                    "relcheck (Brumvex) " BRUMVEX_VERSION "\n",
                    ""}),
    [](const ::testing::TestParamInfo<CommandCase> &info) { return info.param.what; });

namespace {

// A file of three of the checker's read pieces (256 KiB each) and 365 bytes: five steps of 64
// bytes, two blocks of 16 and 13 bytes past the last whole block, as its size is no multiple of
// 16 or 64.
constexpr size_t kLongSize = 3 * 262144 + 365;

// A release of that one file, its info file written from zlib's CRC rather than the checker's
// own, so that a wrong CRC cannot agree with itself.
std::vector<uint8_t> writeLongRelease() {
    std::mt19937 rng(17);
    std::vector<uint8_t> bytes(kLongSize);
    for (uint8_t &b : bytes)
        b = static_cast<uint8_t>(rng());
    test_support::writeBytes("long.bin", bytes);
    const std::vector<brumvex::relcheck::InfoEntry> entries = {
        {"long.bin", static_cast<uint32_t>(crc32_z(0, bytes.data(), bytes.size()))}};
    std::string text;
    std::string error;
    EXPECT_TRUE(brumvex::relcheck::buildInfoText("Long", brumvex::relcheck::defaultBanner(),
                                                 entries, text, error))
        << error;
    writeText("MERvO.nfo", text);
    return bytes;
}

struct CorruptionCase {
    const char *what;
    // The byte changed; none for the release as written.
    size_t offset;
};
constexpr size_t kNone = static_cast<size_t>(-1);

void PrintTo(const CorruptionCase &c, std::ostream *os) {
    *os << c.what;
}

} // namespace

class CorruptedByteTest : public ReleaseFolderTest,
                          public ::testing::WithParamInterface<CorruptionCase> {};

TEST_P(CorruptedByteTest, OneChangedByteAnywhereIsRefused) {
    const CorruptionCase &c = GetParam();
    std::vector<uint8_t> bytes = writeLongRelease();
    if (c.offset != kNone) {
        bytes[c.offset] ^= 0x20;
        test_support::writeBytes("long.bin", bytes);
    }
    const test_support::ProcessResult r = runRelcheck({"--check"});
    const bool intact = c.offset == kNone;
    EXPECT_EQ(r.exitCode, intact ? 0 : 1) << r.out << r.err;
    EXPECT_NE(r.out.find(intact ? "\nlong.bin OK!\n" : "\nlong.bin CRC Failed\n"),
              std::string::npos)
        << r.out;
}

INSTANTIATE_TEST_SUITE_P(
    Offsets, CorruptedByteTest,
    ::testing::Values(CorruptionCase{"intact", kNone}, CorruptionCase{"first_byte", 0},
                      CorruptionCase{"in_the_first_block", 9},
                      CorruptionCase{"middle", kLongSize / 2},
                      CorruptionCase{"last_byte_of_a_read_piece", 262143},
                      CorruptionCase{"first_byte_of_a_read_piece", 262144},
                      CorruptionCase{"last_byte_of_the_last_whole_block", kLongSize - 14},
                      CorruptionCase{"first_byte_past_the_last_whole_block", kLongSize - 13},
                      CorruptionCase{"last_byte", kLongSize - 1}),
    [](const ::testing::TestParamInfo<CorruptionCase> &info) { return info.param.what; });
