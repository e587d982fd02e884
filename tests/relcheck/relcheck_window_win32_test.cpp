// relcheck.exe as a user meets it on Windows (under Wine on Xvfb in CI): started in a release
// folder, its window found on the screen and read back pixel by pixel, CHECK pressed with a real
// click, the verdict's colour on the screen and its words on standard output, what failed under a
// red verdict read back from the screen, and the exit code of the verdict.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/wide_text.h"
#include "relcheck_fixtures.h"
#include "tests/support/file_bytes.h"
#include "tests/support/png_file.h"
#include "tests/support/process_win32.h"
#include "tests/support/screen_pixels_win32.h"

#ifndef RELCHECK_PATH
#error "RELCHECK_PATH must name the built relcheck.exe"
#endif

using relcheck_test::composeInfo;
using relcheck_test::ReleaseFolderTest;
using test_support::writeText;

namespace relcheck = brumvex::relcheck;

using namespace brumvex;

namespace {

constexpr COLORREF kGreen = RGB(0, 128, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

struct Found {
    DWORD process;
    HWND window;
};

BOOL CALLBACK findWindowOf(HWND hwnd, LPARAM param) {
    auto *found = reinterpret_cast<Found *>(param);
    DWORD owner = 0;
    GetWindowThreadProcessId(hwnd, &owner);
    wchar_t caption[64] = {};
    GetWindowTextW(hwnd, caption, 64);
    if (owner == found->process && IsWindowVisible(hwnd) &&
        std::wstring(caption) == L"MERvO CRC_CHECKER") {
        found->window = hwnd;
        return FALSE;
    }
    return TRUE;
}

// The client area as the screen shows it, as COLORREF values row by row.
struct Shot {
    int width = 0;
    int height = 0;
    std::vector<COLORREF> pixels;
    // Pixels of colour: black exactly; a text colour also where anti-aliasing drew it at half its
    // strength or more on the black window (Wine draws "Terminal" with a TrueType stand-in on
    // machines that have one).
    int count(COLORREF colour, int top, int bottom) const {
        int n = 0;
        for (int y = top; y < bottom && y < height; ++y)
            for (int x = 0; x < width; ++x)
                n += isOf(pixels[static_cast<size_t>(y * width + x)], colour);
        return n;
    }
    static bool isOf(COLORREF pixel, COLORREF colour) {
        if (colour == kBlack || pixel == colour)
            return pixel == colour;
        const int p[3] = {GetRValue(pixel), GetGValue(pixel), GetBValue(pixel)};
        const int c[3] = {GetRValue(colour), GetGValue(colour), GetBValue(colour)};
        // The strength at which the colour was drawn: that of its strongest channel.
        const int strongest = c[0] >= c[1] && c[0] >= c[2] ? 0 : (c[1] >= c[2] ? 1 : 2);
        const double strength = static_cast<double>(p[strongest]) / c[strongest];
        if (strength < 0.5)
            return false;
        for (int i = 0; i < 3; ++i) {
            if (std::abs(p[i] - strength * c[i]) > 12.0)
                return false;
        }
        return true;
    }
    // The first row that is mostly not black: the CHECK button's top, or the height.
    int buttonTop() const {
        for (int y = 0; y < height; ++y) {
            const int black = count(kBlack, y, y + 1);
            if ((width - black) * 10 >= width * 9)
                return y;
        }
        return height;
    }
};

// The rows of a shot from its first to its last row with anything but black in [top, bottom).
struct TextRows {
    int top = -1;
    int height = 0;
    std::vector<COLORREF> pixels;
};

TextRows textRows(const Shot &shot, int top, int bottom) {
    TextRows rows;
    int last = -1;
    for (int y = top; y < bottom && y < shot.height; ++y) {
        if (shot.count(kBlack, y, y + 1) < shot.width) {
            rows.top = rows.top < 0 ? y : rows.top;
            last = y;
        }
    }
    if (rows.top < 0)
        return rows;
    rows.height = last - rows.top + 1;
    rows.pixels.assign(shot.pixels.begin() + rows.top * shot.width,
                       shot.pixels.begin() + (last + 1) * shot.width);
    return rows;
}

// The first row at or below from where the shot holds exactly these rows, or -1.
int findRows(const Shot &shot, const TextRows &rows, int from) {
    for (int y = from; y + rows.height <= shot.height; ++y) {
        if (std::equal(rows.pixels.begin(), rows.pixels.end(),
                       shot.pixels.begin() + y * shot.width))
            return y;
    }
    return -1;
}

// RELCHECK_SCREENSHOTS=folder keeps the screenshot for a look by eye.
void keep(const Shot &shot, const std::string &name) {
    const char *dir = std::getenv("RELCHECK_SCREENSHOTS");
    if (!dir || !*dir)
        return;
    std::vector<uint32_t> rgb;
    for (COLORREF c : shot.pixels)
        rgb.push_back(uint32_t{GetRValue(c)} << 16 | uint32_t{GetGValue(c)} << 8 | GetBValue(c));
    test_support::writeRgbPng(std::string(dir) + "/" + name + ".png", shot.width, shot.height,
                              rgb.data());
}

class RelcheckProcess {
public:
    // Starts relcheck.exe in the current folder with its standard output in a file, and its
    // standard error in another when one is named.
    explicit RelcheckProcess(const std::string &outputFile, const std::string &errorFile = "") {
        out = test_support::inheritableFile(brumvex::systemPath(outputFile), GENERIC_WRITE,
                                            CREATE_ALWAYS);
        err = errorFile.empty() ? out
                                : test_support::inheritableFile(brumvex::systemPath(errorFile),
                                                                GENERIC_WRITE, CREATE_ALWAYS);
        started = test_support::startWithStandardHandles(
            nullptr, L"\"" + brumvex::widen(RELCHECK_PATH) + L"\"", nullptr, out, err, 0, nullptr,
            info);
    }
    ~RelcheckProcess() {
        if (started) {
            if (WaitForSingleObject(info.hProcess, 0) == WAIT_TIMEOUT)
                TerminateProcess(info.hProcess, 99);
            CloseHandle(info.hThread);
            CloseHandle(info.hProcess);
        }
        if (err != out && err != INVALID_HANDLE_VALUE)
            CloseHandle(err);
        if (out != INVALID_HANDLE_VALUE)
            CloseHandle(out);
    }

    // Its window once shown, or null after timeoutMs.
    HWND window(int timeoutMs = 15000) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            Found found{info.dwProcessId, nullptr};
            EnumWindows(findWindowOf, reinterpret_cast<LPARAM>(&found));
            // The tests capture with conditions: the first paint need not have come yet.
            if (found.window)
                return found.window;
            Sleep(50); // between polls
        }
        return nullptr;
    }

    // Exit code after the window was closed, or -1 when the program did not end.
    int waitForExit(int timeoutMs = 10000) {
        if (WaitForSingleObject(info.hProcess, static_cast<DWORD>(timeoutMs)) != WAIT_OBJECT_0)
            return -1;
        DWORD code = 0;
        GetExitCodeProcess(info.hProcess, &code);
        return static_cast<int>(code);
    }

    bool started = false;

private:
    HANDLE out = INVALID_HANDLE_VALUE;
    HANDLE err = INVALID_HANDLE_VALUE;
    PROCESS_INFORMATION info{};
};

Shot capture(HWND window) {
    RECT client;
    GetClientRect(window, &client);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    Shot shot;
    shot.width = client.right;
    shot.height = client.bottom;
    for (uint32_t p : readPixels(nullptr, origin.x, origin.y, shot.width, shot.height))
        shot.pixels.push_back(RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF));
    return shot;
}

// A real click at client coordinates of the window.
void clickAt(HWND window, int x, int y) {
    POINT p{x, y};
    ClientToScreen(window, &p);
    SetCursorPos(p.x, p.y);
    INPUT input[2] = {};
    input[0].type = input[1].type = INPUT_MOUSE;
    input[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    input[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(2, input, sizeof input[0]);
}

void writeRelease() {
    writeText("brumvex.dll", std::string(20000, 'b'));
    writeText("J\xC3\xBCrgen.bin", "presets");
    writeText("MERvO.nfo", composeInfo({"brumvex.dll", "J\xC3\xBCrgen.bin"}, "Brumvex 0.1"));
}

// The window's client area once the condition holds, or as it is after timeoutMs.
template <typename Condition>
Shot captureWhen(HWND window, Condition condition, int timeoutMs = 10000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    Shot shot = capture(window);
    while (!condition(shot) && std::chrono::steady_clock::now() < deadline) {
        Sleep(50); // between polls
        shot = capture(window);
    }
    return shot;
}

// The text as relcheck.exe draws it in its font: shown as a release's title, white and centred
// across the window as the lines of what failed are. Shown from a folder of its own below the
// current one.
TextRows drawnText(const std::string &text, const std::string &folderName) {
    std::filesystem::create_directory(std::filesystem::u8path(folderName));
    std::string info;
    for (int i = 0; i < 17; ++i)
        info += "art\r\n";
    writeText(folderName + "/MERvO.nfo", info + "\xA6\xA6 " + text + " \xA6\xA6\r\n");
    const std::filesystem::path home = std::filesystem::current_path();
    std::filesystem::current_path(std::filesystem::u8path(folderName));
    TextRows rows;
    {
        RelcheckProcess relcheck("../" + folderName + "-output.txt");
        const HWND window = relcheck.started ? relcheck.window() : nullptr;
        if (window) {
            const Shot shot = captureWhen(
                window, [](const Shot &s) { return s.count(kWhite, 0, s.buttonTop()) > 20; });
            rows = textRows(shot, 0, shot.buttonTop());
            PostMessageW(window, WM_CLOSE, 0, 0);
            EXPECT_EQ(relcheck.waitForExit(), 0) << "closed without a verdict";
        }
    }
    std::filesystem::current_path(home);
    return rows;
}

struct Verdict {
    std::string status; // on standard output
    COLORREF colour;    // of the status label's text
    bool buttonAtStart; // CHECK shown before the click
    int exitCode;       // once the window is closed
    // What the window shows under a red verdict, line by line.
    std::vector<std::string> failure = {};
    // The beginning of what goes to standard error; empty: nothing.
    std::string errors = "";
};

// Runs relcheck in the current folder, checks its window, clicks where CHECK is, reads the
// verdict from the screen and standard output, closes the window.
void runAndExpect(const std::string &folder, const Verdict &expected) {
    std::vector<TextRows> failureLines;
    for (const std::string &line : expected.failure) {
        failureLines.push_back(drawnText(line, "drawn" + std::to_string(failureLines.size())));
        ASSERT_GT(failureLines.back().height, 0) << line;
    }

    RelcheckProcess relcheck(folder + "/../relcheck-output.txt",
                             folder + "/../relcheck-errors.txt");
    ASSERT_TRUE(relcheck.started);
    const HWND window = relcheck.window();
    ASSERT_NE(window, nullptr) << "no relcheck window";

    // Caption, close box and border only; fixed size; on top; centred.
    RECT client;
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, 472);
    EXPECT_EQ(client.bottom, 70);
    const LONG style = GetWindowLongW(window, GWL_STYLE);
    EXPECT_TRUE(style & WS_CAPTION);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_FALSE(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME));
    EXPECT_TRUE(GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOPMOST);
    RECT frame, work;
    GetWindowRect(window, &frame);
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    EXPECT_LE(std::abs((frame.left + frame.right) - (work.left + work.right)), 2);
    EXPECT_LE(std::abs((frame.top + frame.bottom) - (work.top + work.bottom)), 2);

    // The label's white title or red warning on black; the button below it, or black. Captured
    // once the first paint shows both.
    const int labelRows = 16;
    const Shot before = captureWhen(window, [&](const Shot &s) {
        const int black = s.count(kBlack, labelRows + 4, s.height);
        const int rest = s.width * (s.height - labelRows - 4);
        return s.count(expected.buttonAtStart ? kWhite : kRed, 0, labelRows) > 20 &&
               (expected.buttonAtStart ? black < rest / 2 : black == rest);
    });
    EXPECT_GT(before.count(expected.buttonAtStart ? kWhite : kRed, 0, labelRows), 20);
    const int below = before.count(kBlack, labelRows + 4, before.height);
    const int area = before.width * (before.height - labelRows - 4);
    if (expected.buttonAtStart) {
        EXPECT_LT(below, area / 2) << "the CHECK button is missing";
    } else {
        EXPECT_EQ(below, area) << "the CHECK button shows without an info file";
    }
    const int buttonTop = before.buttonTop();

    clickAt(window, 236, 50);
    const Shot after = captureWhen(window, [&](const Shot &s) {
        return s.count(expected.colour, 0, labelRows) > 20 &&
               (failureLines.empty() || findRows(s, failureLines.front(), buttonTop) >= 0);
    });
    keep(after, ::testing::UnitTest::GetInstance()->current_test_info()->name());
    EXPECT_GT(after.count(expected.colour, 0, labelRows), 20);
    EXPECT_EQ(after.count(expected.colour == kGreen ? kRed : kGreen, 0, labelRows), 0);
    if (failureLines.empty()) {
        EXPECT_EQ(after.count(kBlack, labelRows + 4, after.height), area) << "CHECK stays";
    } else {
        // Where the button was: each line where the one before ended, and nothing else.
        int y = buttonTop;
        for (size_t i = 0; i < failureLines.size(); ++i) {
            const int at = findRows(after, failureLines[i], y);
            ASSERT_GE(at, 0) << "line " << i << " is not \"" << expected.failure[i] << "\"";
            y = at + failureLines[i].height;
        }
        const TextRows all = textRows(after, buttonTop, after.height);
        EXPECT_EQ(all.top, findRows(after, failureLines.front(), buttonTop));
        EXPECT_EQ(all.top + all.height, y) << "more text below the last line";
    }

    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(relcheck.waitForExit(), expected.exitCode);
    // Line ends as the console writes them, CR LF, compared as LF.
    std::string output;
    for (char c : test_support::readText(folder + "/../relcheck-output.txt"))
        if (c != '\r')
            output.push_back(c);
    if (!expected.status.empty()) {
        EXPECT_NE(output.find(expected.status), std::string::npos) << output;
    }
    const std::string errors = test_support::readText(folder + "/../relcheck-errors.txt");
    EXPECT_EQ(errors.substr(0, expected.errors.size()), expected.errors) << errors;
    if (expected.errors.empty()) {
        EXPECT_EQ(errors, "");
    }
}

} // namespace

// The program's icon: MAINICON, 32 x 32 pixels in 16 colours; no "MERVO.ICO", so the window
// takes MAINICON.
TEST(RelcheckProgram, CarriesItsIcon) {
    const HMODULE program =
        LoadLibraryExW(brumvex::widen(RELCHECK_PATH).c_str(), nullptr,
                       LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(FindResourceW(program, L"MERVO.ICO", MAKEINTRESOURCEW(14)), nullptr);
    const HRSRC group = FindResourceW(program, L"MAINICON", MAKEINTRESOURCEW(14)); // RT_GROUP_ICON
    ASSERT_NE(group, nullptr);
    const auto *dir =
        static_cast<const unsigned char *>(LockResource(LoadResource(program, group)));
    ASSERT_NE(dir, nullptr);
    // The group directory: reserved, type 1, count, then entries of width, height, colours.
    EXPECT_EQ(dir[2] | dir[3] << 8, 1);
    EXPECT_EQ(dir[4] | dir[5] << 8, 1);
    EXPECT_EQ(dir[6], 32);
    EXPECT_EQ(dir[7], 32);
    EXPECT_EQ(dir[8], 16);
    FreeLibrary(program);
}

TEST_F(ReleaseFolderTest, GoodReleaseGoesGreen) {
    writeRelease();
    runAndExpect(folder, {"J\xC3\xBCrgen.bin OK!\nMERvO.nfo file is OK!\nRelease Authenticated",
                          kGreen, true, 0});
}

TEST_F(ReleaseFolderTest, TamperedReleaseGoesRed) {
    writeRelease();
    writeText("brumvex.dll", std::string(20000, 'c'));
    runAndExpect(folder, {"brumvex.dll CRC Failed",
                          kRed,
                          true,
                          1,
                          {"brumvex.dll: CRC Failed", "1 more file not checked"}});
}

TEST_F(ReleaseFolderTest, MissingInfoFileIsRedWithoutButton) {
    writeText("brumvex.dll", "x");
    // Told where it looked, for those who cannot see which folder it was started in.
    runAndExpect(folder, {"", kRed, false, 2, {}, "relcheck: Missing MERvO.nfo file in "});
}

TEST_F(ReleaseFolderTest, SecondFileMissingIsNamedUnderTheVerdict) {
    writeRelease();
    std::filesystem::remove(std::filesystem::u8path("J\xC3\xBCrgen.bin"));
    runAndExpect(
        folder,
        {"J\xC3\xBCrgen.bin FILE NOT FOUND", kRed, true, 1, {"J\xC3\xBCrgen.bin: FILE NOT FOUND"}});
}

TEST_F(ReleaseFolderTest, InfoFileThatListsNoFilesIsToldOverTwoLines) {
    writeRelease();
    const std::string info = test_support::readText("MERvO.nfo");
    writeText("MERvO.nfo", info.substr(0, info.size() - 3) + "0\r\n");
    runAndExpect(folder, {"- MERvO.nfo lists no files",
                          kRed,
                          true,
                          2,
                          {"MERvO.nfo lists no files: its last line is not a count", "above 0."}});
}
