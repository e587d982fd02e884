// The command-line tools on Windows, run as processes with names outside any code page on their
// command lines: mkinfo.exe writes an info file that the checker accepts, wavegen.exe writes its
// waveform files, brumvex-render.exe renders a song into a WAV file.
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/wide_text.h"
#include "relcheck/info_file.h"
#include "relcheck/verification.h"
#include "relcheck_fixtures.h"
#include "tests/support/file_bytes.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"

using relcheck_test::RecordingWindow;
using relcheck_test::ReleaseFolderTest;
using test_support::fileExists;
using test_support::readBytes;
using test_support::runProcess;
using test_support::writeText;

namespace relcheck = brumvex::relcheck;

using namespace brumvex;

namespace {

// A German and a Japanese name.
const std::string kUmlaut = "J\xC3\xBCrgen";
const std::string kJapanese = "\xE5\xB1\xB1\xE7\x94\xB0";

void makeFolder(const std::string &name) {
    std::filesystem::create_directories(std::filesystem::u8path(name));
}

} // namespace

TEST_F(ReleaseFolderTest, MkinfoListsNamesOutsideTheCodePageAndTheCheckerAccepts) {
    makeFolder(kJapanese);
    writeText(kUmlaut + ".dll", std::string(3000, 'd'));
    writeText(kJapanese + "/presets.bin", "p");
    auto r = runProcess({MKINFO_PATH, "--title", "Brumvex " + kUmlaut, kUmlaut + ".dll",
                         kJapanese + "\\presets.bin"},
                        relcheck_test::mergedOutput());
    ASSERT_EQ(r.exitCode, 0) << r.out;
    // The info file's name as Windows writes names.
    EXPECT_EQ(r.out.find('/'), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(":\\"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\\MERvO.nfo listing 2 files."), std::string::npos) << r.out;
    const std::string info = test_support::readText("MERvO.nfo");
    // Listed by the name relative to the folder, with '/' whatever separator was typed.
    EXPECT_NE(info.find(kUmlaut + ".dll:"), std::string::npos);
    EXPECT_NE(info.find(kJapanese + "/presets.bin:"), std::string::npos);
    RecordingWindow window;
    EXPECT_TRUE(relcheck::verifyRelease(window, nullptr)) << window.log;

    // Refused: a file outside the folder, and replacing the info file without --force.
    writeText("../outside.bin", "o");
    r = runProcess({MKINFO_PATH, "--title", "Again", "-o", folder + "/sub", "..\\outside.bin"},
                   relcheck_test::mergedOutput());
    EXPECT_NE(r.exitCode, 0);
    r = runProcess({MKINFO_PATH, "--title", "Again", kUmlaut + ".dll"},
                   relcheck_test::mergedOutput());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find("\\MERvO.nfo already exists"), std::string::npos) << r.out;
    r = runProcess({MKINFO_PATH, "--title", "Again", "--force", kUmlaut + ".dll"},
                   relcheck_test::mergedOutput());
    EXPECT_EQ(r.exitCode, 0) << r.out;
    std::filesystem::remove(std::filesystem::u8path("../outside.bin"));
}

namespace {

// The names the info file lists, in its order.
std::vector<std::string> listedNames() {
    const relcheck::InfoLines lines = relcheck::readInfoLines();
    const relcheck::InfoLayout layout = relcheck::readInfoLayout(lines);
    std::vector<std::string> names;
    for (long long i = 0; i < layout.count; ++i)
        names.emplace_back(relcheck::splitEntry(lines.line(layout.firstEntry + i)).name);
    return names;
}

// The short form Windows gives a name, or the empty text when it has none of its own.
std::string shortName(const std::string &name) {
    wchar_t buffer[MAX_PATH];
    const DWORD length = GetShortPathNameW(widen(name).c_str(), buffer, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return {};
    const std::string found = narrow(std::wstring(buffer, length));
    return found == name ? std::string() : found;
}

} // namespace

// Windows finds a file under another letter case, with trailing dots or blanks, or by its short
// name; a checker on Linux finds it only under the name its folder holds. mkinfo.exe lists that.
TEST_F(ReleaseFolderTest, MkinfoListsEachFileUnderTheNameItHasOnDisk) {
    makeFolder("sub");
    struct Spelling {
        std::string typed;
        std::string stored;
    };
    std::vector<Spelling> spellings = {{"A.BIN", "a.bin"},
                                       {"SUB\\Presets.BIN", "sub/presets.bin"},
                                       {"b.bin.", "b.bin"},
                                       {"c.bin ", "c.bin"},
                                       {"", "long release notes.txt"}};
    for (const Spelling &s : spellings)
        writeText(s.stored, "content of " + s.stored);
    spellings.back().typed = shortName(spellings.back().stored);
    if (spellings.back().typed.empty())
        spellings.pop_back(); // a volume without short names
    std::vector<std::string> args = {MKINFO_PATH, "--title", "Spelling"};
    std::vector<std::string> stored;
    for (const Spelling &s : spellings) {
        args.push_back(s.typed);
        stored.push_back(s.stored);
    }
    const auto r = runProcess(args, relcheck_test::mergedOutput());
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(listedNames(), stored);
    RecordingWindow window;
    EXPECT_TRUE(relcheck::verifyRelease(window, nullptr)) << window.log;
}

// The info file under another name Windows reads as its own, or by a hard link: listed, it would
// carry the checksum of the info file this run replaces. Refused whether or not the info file is
// written yet, with nothing written.
TEST_F(ReleaseFolderTest, MkinfoRefusesEveryOtherNameOfTheInfoFile) {
    writeText("a.bin", "a");
    for (const bool written : {false, true}) {
        if (written) {
            const auto r =
                runProcess({MKINFO_PATH, "--title", "Rel", "a.bin"}, relcheck_test::mergedOutput());
            ASSERT_EQ(r.exitCode, 0) << r.out;
            ASSERT_TRUE(CreateHardLinkW(L"copy.nfo", L"MERvO.nfo", nullptr));
        }
        const std::string info = written ? test_support::readText("MERvO.nfo") : std::string();
        std::vector<std::string> names = {"MERVO.NFO",  "mervo.nfo",    "MERvO.nfo.",
                                          "MERvO.nfo ", "MERvO.nfo. .", ".\\MERVO.NFO"};
        if (written)
            names.push_back("copy.nfo");
        for (const std::string &name : names) {
            SCOPED_TRACE((written ? "written, " : "not written yet, ") + ("\"" + name + "\""));
            const auto r = runProcess({MKINFO_PATH, "--title", "Rel", "a.bin", name, "--force"},
                                      relcheck_test::mergedOutput());
            EXPECT_EQ(r.exitCode, 1) << r.out;
            EXPECT_NE(r.out.find("info file itself"), std::string::npos) << r.out;
            EXPECT_EQ(fileExists("MERvO.nfo"), written);
            EXPECT_TRUE(test_support::readText("MERvO.nfo") == info) << "the info file changed";
            if (written) {
                RecordingWindow window;
                EXPECT_TRUE(relcheck::verifyRelease(window, nullptr)) << window.log;
            }
        }
    }
}

TEST(WavegenWin32, WritesIntoAFolderNamedOutsideTheCodePage) {
    test_support::TempDir base("brumvex-wavegen");
    const std::string dir = base.path() + "/" + kUmlaut + "/" + kJapanese;
    auto r = runProcess({BRUMVEX_WAVEGEN, "--dat", dir});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_GT(readBytes(dir + "/sine.dat").size(), 1000u);
    r = runProcess({BRUMVEX_WAVEGEN, "--from-dat", dir + "/square.dat", "--source", dir});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The generated source is the same text as on every platform: LF line ends.
    const std::string source = test_support::readText(dir + "/square.cpp");
    EXPECT_EQ(source.find('\r'), std::string::npos);
    EXPECT_NE(source.find("load_square_wave"), std::string::npos);
}

TEST(RenderWin32, RendersFromAndToNamesOutsideTheCodePage) {
    test_support::TempDir base("brumvex-render");
    const std::string dir = base.path() + "/" + kJapanese;
    makeFolder(dir);
    const std::string song = dir + "/" + kUmlaut + ".mid";
    test_support::writeBytes(song,
                             readBytes(BRUMVEX_SOURCE_DIR "/examples/demo_song/demo_song.mid"));
    // The plug-in too, from beside the song.
    const std::string plugin = dir + "/brumvex.dll";
    test_support::writeBytes(plugin, readBytes(BRUMVEX_PLUGIN));
    const std::string out = dir + "/" + kUmlaut + ".wav";
    auto r = runProcess({RENDER_TOOL, song, "-o", out, "--tail", "0", "--plugin", plugin});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::uint8_t> wav = readBytes(out);
    ASSERT_GT(wav.size(), 44u);
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    EXPECT_NE(r.out.find(kUmlaut + ".wav"), std::string::npos) << r.out;
}

// A release at the root of a drive: "-o C:\MERvO.nfo" names that root, not the folder current on
// the drive, even when mkinfo runs in a folder below it. It writes to the root of C:, which in the
// test session is the fresh Wine prefix's own.
TEST_F(ReleaseFolderTest, MkinfoWritesAtTheRootOfADrive) {
    const std::string root = "C:\\";
    const std::string name = "brumvex-root-" + std::to_string(GetCurrentProcessId()) + ".dll";
    if (test_support::fileExists(root + "MERvO.nfo"))
        GTEST_SKIP() << "C:\\ already holds a release";
    writeText(root + name, "release");
    if (!test_support::fileExists(root + name))
        GTEST_SKIP() << "C:\\ cannot be written here";
    makeFolder("sub");
    std::filesystem::current_path(std::filesystem::u8path(folder + "/sub"));
    const auto r =
        runProcess({MKINFO_PATH, "--title", "Root", "-o", root + "MERvO.nfo", "C:\\" + name},
                   relcheck_test::mergedOutput());
    std::filesystem::current_path(std::filesystem::u8path(folder));
    const std::string info = test_support::readText(root + "MERvO.nfo");
    std::filesystem::remove(std::filesystem::u8path(root + "MERvO.nfo"));
    std::filesystem::remove(std::filesystem::u8path(root + name));
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(info.find("\n" + name + ":"), std::string::npos) << info;
    EXPECT_FALSE(fileExists("sub/MERvO.nfo"));
}
