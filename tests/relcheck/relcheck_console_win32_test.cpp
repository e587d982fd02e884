// relcheck.exe --check started from a console, as a Command Prompt starts it: a window program
// with no standard handles of its own, which writes its log, its verdict and its complaints on the
// console it was started from.
#include <windows.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/wide_text.h"
#include "relcheck_fixtures.h"
#include "tests/support/file_bytes.h"

#ifndef RELCHECK_PATH
#error "RELCHECK_PATH must name the built relcheck.exe"
#endif

using relcheck_test::composeInfo;
using relcheck_test::ReleaseFolderTest;
using test_support::writeText;

namespace {

// A console of this process's own, fresh, on which relcheck.exe runs as a child inheriting it and
// nothing else; what the console shows afterwards, row by row.
class OwnConsole {
public:
    OwnConsole() {
        FreeConsole();
        ready = AllocConsole() != 0;
        if (ready)
            screen =
                CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        ready = ready && screen != INVALID_HANDLE_VALUE;
    }
    ~OwnConsole() {
        if (screen != INVALID_HANDLE_VALUE)
            CloseHandle(screen);
        FreeConsole();
    }

    // Runs relcheck.exe with the arguments; its exit code, or -1 when it did not end in time.
    int run(const std::wstring &arguments) {
        std::wstring commandLine = L"\"" + brumvex::widen(RELCHECK_PATH) + L"\" " + arguments;
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                            nullptr, &startup, &process))
            return -2;
        DWORD code = static_cast<DWORD>(-1);
        if (WaitForSingleObject(process.hProcess, 30000) == WAIT_OBJECT_0)
            GetExitCodeProcess(process.hProcess, &code);
        else
            TerminateProcess(process.hProcess, static_cast<UINT>(-1));
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        return static_cast<int>(code);
    }

    // The console's rows, trailing blanks dropped, each followed by a line break.
    std::string text() {
        CONSOLE_SCREEN_BUFFER_INFO info;
        if (!GetConsoleScreenBufferInfo(screen, &info))
            return {};
        std::wstring all;
        for (SHORT row = 0; row <= info.dwCursorPosition.Y; ++row) {
            std::wstring line(static_cast<size_t>(info.dwSize.X), L' ');
            DWORD got = 0;
            ReadConsoleOutputCharacterW(screen, line.data(), info.dwSize.X, COORD{0, row}, &got);
            line.resize(got);
            line.erase(line.find_last_not_of(L' ') + 1);
            all += line + L"\n";
        }
        return brumvex::narrow(all);
    }

    bool ready = false;

private:
    HANDLE screen = INVALID_HANDLE_VALUE;
};

} // namespace

TEST_F(ReleaseFolderTest, CheckWritesOnTheConsoleItWasStartedFrom) {
    writeText("brumvex.dll", std::string(3000, 'b'));
    writeText("presets.bin", "presets");
    writeText("MERvO.nfo", composeInfo({"brumvex.dll", "presets.bin"}, "Brumvex 0.1"));
    OwnConsole console;
    ASSERT_TRUE(console.ready) << "no console: error " << GetLastError();

    EXPECT_EQ(console.run(L"--check"), 0);
    std::string shown = console.text();
    EXPECT_NE(shown.find("presets.bin OK!\nMERvO.nfo file is OK!\nRelease Authenticated\n"),
              std::string::npos)
        << shown;

    // Standard error too: the missing info file, and a bad command line.
    std::filesystem::remove("MERvO.nfo");
    EXPECT_EQ(console.run(L"--check"), 2);
    EXPECT_EQ(console.run(L"--bogus"), 2);
    shown = console.text();
    EXPECT_NE(shown.find("Missing MERvO.nfo file\nrelcheck: Missing MERvO.nfo file in "),
              std::string::npos)
        << shown;
    EXPECT_NE(shown.find("relcheck: unknown option --bogus\nusage: relcheck [--check] [FOLDER]\n"),
              std::string::npos)
        << shown;
}
