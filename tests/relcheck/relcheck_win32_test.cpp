// The checker's file checks on Windows: Windows' own ways out of the release folder, release files
// opened read-only and shared only with readers, file names outside any code page, device names.
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/wide_text.h"
#include "relcheck/file_checks.h"
#include "relcheck/verification.h"
#include "relcheck_fixtures.h"
#include "tests/support/file_bytes.h"

using relcheck_test::composeInfo;
using relcheck_test::RecordingWindow;
using relcheck_test::ReleaseFolderTest;
using test_support::writeText;

namespace relcheck = brumvex::relcheck;

using namespace brumvex;

namespace {

struct NameCase {
    const char *name;
    bool staysInside;
};

// Every form Windows reads as a drive, a root, a share, a parent or a stream.
const NameCase kNames[] = {
    {"a.bin", true},
    {"sub/a.bin", true},
    {"sub\\a.bin", true},
    {"a..b", true},
    {"J\xC3\xBCrgen/\xE5\xB1\xB1\xE7\x94\xB0.bin", true},
    {"..", false},
    {"..\\a", false},
    {"../a", false},
    {"a\\..\\..\\b", false},
    {"a/../../b", false},
    {"a\\..", false},
    {"C:x", false},
    {"C:\\x", false},
    {"C:/x", false},
    {"\\x", false},
    {"/x", false},
    {"\\\\server\\share\\x", false},
    {"//server/share/x", false},
    {"\\\\?\\C:\\x", false},
    {"\\\\.\\PhysicalDrive0", false},
    {"name:stream", false},
    {"name::$DATA", false},
};

TEST(StaysInFolderWin32, RefusesEveryWindowsWayOut) {
    for (const NameCase &c : kNames)
        EXPECT_EQ(relcheck::staysInFolder(c.name), c.staysInside) << c.name;
}

void writeNamed(const std::string &name, const std::string &text) {
    const std::filesystem::path path = std::filesystem::u8path(name);
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path());
    writeText(name, text);
}

RecordingWindow verify() {
    RecordingWindow window;
    relcheck::verifyRelease(window, nullptr);
    return window;
}

bool green(const RecordingWindow &w) {
    return w.status == "Release Authenticated";
}

} // namespace

// Names outside the ANSI code page, in subfolders written with either separator.
TEST_F(ReleaseFolderTest, ReleaseWithUnicodeNamesGoesGreenAndATamperedOneRed) {
    const std::vector<std::string> names = {"J\xC3\xBCrgen.bin",
                                            "\xE5\xB1\xB1\xE7\x94\xB0/preset.bin",
                                            "\xE5\xB1\xB1\xE7\x94\xB0\\\xC3\xA9t\xC3\xA9.dat"};
    writeNamed(names[0], std::string(5000, 'j'));
    writeNamed("\xE5\xB1\xB1\xE7\x94\xB0/preset.bin", "preset");
    writeNamed("\xE5\xB1\xB1\xE7\x94\xB0/\xC3\xA9t\xC3\xA9.dat", "summer");
    writeText("MERvO.nfo", composeInfo(names));
    RecordingWindow good = verify();
    EXPECT_TRUE(green(good)) << good.log;
    EXPECT_NE(good.log.find("\xE5\xB1\xB1\xE7\x94\xB0\\\xC3\xA9t\xC3\xA9.dat OK!"),
              std::string::npos)
        << good.log;

    writeText(names[0], std::string(5000, 'k'));
    const RecordingWindow bad = verify();
    EXPECT_EQ(bad.status, "Release Authentication FAILED");
    EXPECT_NE(bad.log.find("J\xC3\xBCrgen.bin CRC Failed"), std::string::npos) << bad.log;
}

// A listed name that leaves the folder is not read, even when the file it names is intact. (A
// drive or stream needs a colon, which the info file's format already takes as the separator.)
TEST_F(ReleaseFolderTest, NamesLeavingTheFolderGoRed) {
    writeText("inside.bin", "x");
    const std::string outside = "..\\outside-" + std::to_string(GetCurrentProcessId()) + ".bin";
    writeText(outside, "y");
    // The same file by its name from the drive's root: /users/.../inside.bin.
    const std::string rooted = folder.substr(2) + "/inside.bin";
    for (const std::string &name : {outside, rooted}) {
        SCOPED_TRACE(name);
        writeText("MERvO.nfo", composeInfo({"inside.bin"}));
        std::string info = test_support::readText("MERvO.nfo");
        // The listed name replaced after the fact; the check fails whatever the value.
        const size_t at = info.find("inside.bin:");
        info.replace(at, 10, name);
        writeText("MERvO.nfo", info);
        const RecordingWindow w = verify();
        EXPECT_EQ(w.status, "Release Authentication FAILED");
        EXPECT_NE(w.log.find(" FILE NOT FOUND"), std::string::npos) << w.log;
    }
    std::filesystem::remove(std::filesystem::u8path(outside));
}

// Read access only: a file marked read-only is checked like any other, and while the checker
// reads a file nobody can write it. A file another program is writing is not read.
TEST_F(ReleaseFolderTest, ReleaseFilesOpenReadOnlySharedOnlyWithReaders) {
    writeText("locked.bin", std::string(1000, 'l'));
    writeText("MERvO.nfo", composeInfo({"locked.bin"}));
    ASSERT_TRUE(SetFileAttributesW(L"locked.bin", FILE_ATTRIBUTE_READONLY));
    EXPECT_TRUE(green(verify()));
    ASSERT_TRUE(SetFileAttributesW(L"locked.bin", FILE_ATTRIBUTE_NORMAL));

    {
        relcheck::ReleaseFile file;
        ASSERT_TRUE(file.open("locked.bin"));
        const HANDLE reader =
            CreateFileW(L"locked.bin", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_NE(reader, INVALID_HANDLE_VALUE) << "other readers are welcome";
        CloseHandle(reader);
        const HANDLE writer =
            CreateFileW(L"locked.bin", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_EQ(writer, INVALID_HANDLE_VALUE) << "a writer got in while the file was read";
        if (writer != INVALID_HANDLE_VALUE)
            CloseHandle(writer);
    }

    const HANDLE writer = CreateFileW(L"locked.bin", GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    const RecordingWindow w = verify();
    CloseHandle(writer);
    EXPECT_EQ(w.status, "Release Authentication FAILED");
    EXPECT_NE(w.log.find("locked.bin FILE NOT FOUND"), std::string::npos) << w.log;
}

// Device names are no release files: refused at once, never read (CON would wait for a key).
TEST_F(ReleaseFolderTest, DeviceNamesAreRefused) {
    for (const char *device : {"CON", "NUL", "COM1", "nul.txt"}) {
        SCOPED_TRACE(device);
        relcheck::ReleaseFile file;
        EXPECT_FALSE(file.open(device));
    }
}
