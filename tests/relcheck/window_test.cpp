// The relcheck program under Xvfb, used as a person would: look at it, click CHECK, close it.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include <ostream>

#include <gtest/gtest.h>

#include "relcheck_fixtures.h"
#include "tests/support/file_bytes.h"
#include "x11_session.h"

using namespace relcheck_test;
using test_support::readText;
using test_support::writeText;

namespace {

constexpr Pixel kBlackPixel{0, 0, 0};
constexpr Pixel kWhitePixel{255, 255, 255};
constexpr Pixel kGreenPixel{0, 128, 0};
constexpr Pixel kRedPixel{255, 0, 0};
constexpr const char *kTitle = "Brumvex 0.1 for Linux";

struct Extent {
    int left = 1 << 30;
    int right = -1;
    int count = 0;
};

// Columns of all text pixels in the rows, counting smoothed edges as text.
Extent textExtent(const Screenshot &shot, int top, int bottom) {
    Extent e;
    for (int y = top; y < bottom; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            const Pixel p = shot.at(x, y);
            if (std::max({p.r, p.g, p.b}) >= 96) {
                e.left = std::min(e.left, x);
                e.right = std::max(e.right, x);
                ++e.count;
            }
        }
    }
    return e;
}

} // namespace

class CheckerProgramTest : public ReleaseFolderTest {
protected:
    void SetUp() override {
        ReleaseFolderTest::SetUp();
        ASSERT_TRUE(x.start()) << "Xvfb could not be started";
        output = folder + "/relcheck.out";
        errors = folder + "/relcheck.err";
    }

    void TearDown() override {
        if (program > 0)
            waitProgram(program, 0);
        ReleaseFolderTest::TearDown();
    }

    void makeRelease() {
        std::mt19937 rng(5);
        std::string bytes(20000, '\0');
        for (char &c : bytes)
            c = static_cast<char>(rng());
        writeText("brumvex.so", bytes);
        writeText("presets.bin", "programs");
        const test_support::ProcessResult run = test_support::runProcess(
            {MKINFO_PATH, "--title", kTitle, "brumvex.so", "presets.bin"}, mergedOutput());
        ASSERT_EQ(run.exitCode, 0) << run.out;
    }

    // Starts relcheck in the folder (by default the test's) with the arguments; its window.
    Window launch(const std::string &in = "", const std::vector<std::string> &args = {}) {
        program = startProgram(RELCHECK_PATH, in.empty() ? folder : in, x.displayName(), output,
                               args, errors);
        const Window window = x.findWindow("MERvO CRC_CHECKER", 20000);
        EXPECT_NE(window, 0u) << "no checker window appeared";
        return window;
    }

    // Captures until the condition holds (the program draws in its own time), up to 20 s.
    Screenshot waitFor(Window window, const std::function<bool(const Screenshot &)> &condition) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        Screenshot shot = x.capture(window);
        while (!(shot.width > 0 && condition(shot)) &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            shot = x.capture(window);
        }
        keep(shot);
        return shot;
    }

    // RELCHECK_SCREENSHOTS=folder keeps each test's last screenshot for a look by eye.
    void keep(const Screenshot &shot) {
        const char *dir = std::getenv("RELCHECK_SCREENSHOTS");
        if (!dir || !*dir)
            return;
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        // A parameterised test's name holds a '/'.
        std::string name = info->name();
        std::replace(name.begin(), name.end(), '/', '_');
        shot.writePng(std::string(dir) + "/" + name + "_" + std::to_string(shots++) + ".png");
    }

    // The first row of the CHECK button: almost all of it is the button's face, while even the
    // widest status text leaves most of a label row black.
    static int labelBottom(const Screenshot &shot) {
        for (int y = 0; y < shot.height; ++y) {
            int lit = 0;
            for (int x = 0; x < shot.width; ++x)
                lit += !(shot.at(x, y) == kBlackPixel);
            if (lit * 10 >= shot.width * 9)
                return y;
        }
        return shot.height;
    }

    // Text drawn smoothed has exact colour only where a glyph covers a whole pixel.
    static int nearWhite(const Screenshot &shot, int top, int bottom) {
        int n = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < shot.width; ++x)
                n += shot.at(x, y).r >= 200 && shot.at(x, y).g >= 200 && shot.at(x, y).b >= 200;
        return n;
    }

    // Closes the window as its close box does; the program ends with the code of the verdict
    // shown, and its window leaves the screen before another program's can be looked for.
    void closeAndExpectExit(Window window, int code) {
        x.requestClose(window);
        EXPECT_EQ(waitProgram(program, 10000), code);
        program = -1;
        EXPECT_TRUE(x.waitGone(window, 10000));
    }

    void closeAndExpectCleanExit(Window window) { closeAndExpectExit(window, 0); }

    XSession x;
    pid_t program = -1;
    std::string output;
    std::string errors;
    int shots = 0;
};

TEST_F(CheckerProgramTest, ShowsTheTitleAndTurnsGreenWhenChecked) {
    makeRelease();
    const Window window = launch();
    ASSERT_NE(window, 0u);

    Screenshot shot =
        waitFor(window, [](const Screenshot &s) { return nearWhite(s, 0, s.height / 2) > 10; });
    ASSERT_EQ(shot.width, 472);
    ASSERT_EQ(shot.height, 70);
    int fixedWidth = 0;
    int fixedHeight = 0;
    EXPECT_TRUE(x.fixedSize(window, fixedWidth, fixedHeight));
    EXPECT_EQ(fixedWidth, 472);
    EXPECT_EQ(fixedHeight, 70);
    // No minimise or maximise box (Motif functions without bits 8 and 16), and on top.
    const std::vector<long> motif = x.property(window, "_MOTIF_WM_HINTS");
    ASSERT_EQ(motif.size(), 5u);
    EXPECT_EQ(motif[1] & (8 | 16), 0);
    EXPECT_EQ(motif[2] & (32 | 64), 0);
    const std::vector<long> state = x.property(window, "_NET_WM_STATE");
    ASSERT_EQ(state.size(), 1u);
    EXPECT_EQ(static_cast<Atom>(state[0]), x.atom("_NET_WM_STATE_ABOVE"));
    int left = 0;
    int top = 0;
    x.origin(window, left, top);
    EXPECT_EQ(left, (1024 - 472) / 2);
    EXPECT_EQ(top, (768 - 70) / 2);

    // The title: white, centred, about as wide as its characters in a fixed font.
    const int bottom = labelBottom(shot);
    ASSERT_GT(bottom, 8);
    ASSERT_LT(bottom, 40);
    const Extent title = textExtent(shot, 0, bottom);
    const int length = static_cast<int>(std::string(kTitle).size());
    EXPECT_GT(title.right - title.left, length * 5);
    EXPECT_LT(title.right - title.left, length * 10);
    EXPECT_NEAR(title.left, shot.width - 1 - title.right, 6);

    x.click(window, shot.width / 2, (bottom + shot.height) / 2);
    shot = waitFor(window,
                   [bottom](const Screenshot &s) { return s.count(kGreenPixel, 0, bottom) > 10; });
    EXPECT_GT(shot.count(kGreenPixel, 0, bottom), 10);
    EXPECT_EQ(shot.count(kWhitePixel, 0, shot.height), 0);
    // The button is gone and its area black.
    EXPECT_EQ(shot.count(kBlackPixel, bottom, shot.height), shot.width * (shot.height - bottom));
    const Extent verdict = textExtent(shot, 0, bottom);
    EXPECT_NEAR(verdict.left, shot.width - 1 - verdict.right, 6);

    closeAndExpectCleanExit(window);
    const std::string log = readText(output);
    EXPECT_NE(log.find("brumvex.so OK!\npresets.bin OK!\nMERvO.nfo file is OK!\n"
                       "Release Authenticated\n"),
              std::string::npos)
        << log;
}

TEST_F(CheckerProgramTest, TurnsRedWhenAFileWasTampered) {
    makeRelease();
    writeText("presets.bin", "programz");
    const Window window = launch();
    ASSERT_NE(window, 0u);
    Screenshot shot =
        waitFor(window, [](const Screenshot &s) { return nearWhite(s, 0, s.height / 2) > 10; });
    const int bottom = labelBottom(shot);
    x.click(window, shot.width / 2, (bottom + shot.height) / 2);
    shot = waitFor(window,
                   [bottom](const Screenshot &s) { return s.count(kRedPixel, 0, bottom) > 10; });
    EXPECT_GT(shot.count(kRedPixel, 0, bottom), 10);
    // The button is gone: below the verdict only what failed, in white on black (greys where the
    // text is smoothed).
    EXPECT_GT(nearWhite(shot, bottom, shot.height), 10);
    for (int y = bottom; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            const Pixel p = shot.at(x, y);
            ASSERT_TRUE(p.r == p.g && p.g == p.b) << x << "," << y;
        }
    }
    closeAndExpectExit(window, 1);
    const std::string log = readText(output);
    EXPECT_NE(log.find("presets.bin CRC Failed\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Release Authentication FAILED\n"), std::string::npos) << log;
}

TEST_F(CheckerProgramTest, WithoutInfoFileShowsRedAndNoButton) {
    writeText("brumvex.so", "x");
    const Window window = launch();
    ASSERT_NE(window, 0u);
    const Screenshot shot =
        waitFor(window, [](const Screenshot &s) { return s.count(kRedPixel, 0, s.height) > 10; });
    EXPECT_GT(shot.count(kRedPixel, 0, shot.height / 2), 10);
    // Only red text on black: no button anywhere.
    for (const Pixel &p : shot.pixels)
        ASSERT_TRUE(p.g == 0 && p.b == 0) << int(p.r) << "," << int(p.g) << "," << int(p.b);
    // Clicking where the button would be changes nothing.
    x.click(window, shot.width / 2, 50);
    // An Expose after the click, at the same place: once the program has painted the pixel
    // back, it has handled the click.
    ASSERT_TRUE(x.exposeRoundTrip(window, shot.width / 2, 50, 20000))
        << "the program did not repaint within 20 s";
    EXPECT_EQ(x.capture(window).pixels, shot.pixels);
    closeAndExpectExit(window, 2);
    EXPECT_EQ(readText(output), "");
    // Told where it looked, for those who cannot see which folder it was started in.
    EXPECT_EQ(readText(errors), "relcheck: Missing MERvO.nfo file in " +
                                    std::filesystem::canonical(folder).string() + "\n");
}

// Hostile info files: the program must stay responsive and end red.
struct HostileCase {
    const char *what;
    void (*build)();
    // The exit code: 1 for a failed check, 2 for an info file that cannot describe a release.
    int exitCode;
    // A line the program must print on its way to the red verdict, when given.
    const char *logLine = nullptr;
};

void PrintTo(const HostileCase &c, std::ostream *os) {
    *os << c.what;
}

class HostileInfoTest : public CheckerProgramTest,
                        public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostileInfoTest, EndsRedWithoutHanging) {
    GetParam().build();
    const Window window = launch();
    ASSERT_NE(window, 0u);
    Screenshot shot =
        waitFor(window, [](const Screenshot &s) { return nearWhite(s, 0, s.height / 2) > 10; });
    const int bottom = labelBottom(shot);
    ASSERT_LT(bottom, shot.height);
    x.click(window, shot.width / 2, (bottom + shot.height) / 2);
    shot = waitFor(window,
                   [bottom](const Screenshot &s) { return s.count(kRedPixel, 0, bottom) > 10; });
    EXPECT_GT(shot.count(kRedPixel, 0, bottom), 10);
    closeAndExpectExit(window, GetParam().exitCode);
    const std::string log = readText(output);
    EXPECT_NE(log.find("Release Authentication FAILED\n"), std::string::npos) << log;
    if (GetParam().logLine) {
        EXPECT_NE(log.find(std::string(GetParam().logLine) + "\n"), std::string::npos) << log;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Hostile, HostileInfoTest,
    ::testing::Values(HostileCase{"random_bytes",
                                  [] {
                                      std::mt19937 rng(8);
                                      std::string bytes(65536, '\0');
                                      for (char &c : bytes)
                                          c = static_cast<char>(rng());
                                      writeText("MERvO.nfo", bytes);
                                  },
                                  2},
                      HostileCase{"billion_entries",
                                  [] {
                                      writeText("a.bin", "a");
                                      const std::string count = "1000000000\r\n";
                                      writeText("MERvO.nfo",
                                                sealInfo({entryLine("a.bin")}, false, &count));
                                  },
                                  2},
                      HostileCase{"fifo_listed",
                                  [] {
                                      ASSERT_EQ(mkfifo("pipe", 0644), 0);
                                      writeText("MERvO.nfo", sealInfo({"pipe:000000"}));
                                  },
                                  1},
                      // A genuine release with a changed file whose count line was rewritten
                      // to -1 and the info file's own checksum.
                      HostileCase{
                          "negative_count_forgery",
                          [] {
                              writeText("brumvex.so", std::string(20000, 'b'));
                              writeText("presets.bin", "programs");
                              writeText("MERvO.nfo", composeInfo({"brumvex.so", "presets.bin"}));
                              writeText("presets.bin", "programs!");
                              forgeNegativeCount();
                          },
                          2,
                          "- MERvO.nfo lists no files: its last line is not a count "
                          "above 0."}),
    [](const ::testing::TestParamInfo<HostileCase> &info) { return info.param.what; });

// ---- What failed, read back from the screen ---------------------------------------------------

namespace {

// The rows of the shot from its first to its last row with anything but black in [top, bottom).
struct TextRows {
    int top = -1;
    int height = 0;
    std::vector<Pixel> pixels; // height rows of the shot's width
};

TextRows textRows(const Screenshot &shot, int top, int bottom) {
    TextRows rows;
    int last = -1;
    for (int y = top; y < bottom; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            if (!(shot.at(x, y) == kBlackPixel)) {
                if (rows.top < 0)
                    rows.top = y;
                last = y;
                break;
            }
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
int findRows(const Screenshot &shot, const TextRows &rows, int from) {
    for (int y = from; y + rows.height <= shot.height; ++y) {
        if (std::equal(rows.pixels.begin(), rows.pixels.end(),
                       shot.pixels.begin() + y * shot.width))
            return y;
    }
    return -1;
}

} // namespace

struct FailureCase {
    const char *what;
    // Builds a failing release in the current folder.
    void (*build)();
    // What the window must show under the red verdict, line by line.
    std::vector<std::string> lines;
    // 1 for a failed check, 2 for an info file that cannot describe a release.
    int exitCode = 1;
};

void PrintTo(const FailureCase &c, std::ostream *os) {
    *os << c.what;
}

class FailureTextTest : public CheckerProgramTest,
                        public ::testing::WithParamInterface<FailureCase> {
protected:
    // The text as this program draws it in its font: shown as a release's title, white and
    // centred across the window as the failure's lines are.
    TextRows drawnText(const std::string &text) {
        const std::string dir = folder + "/drawn" + std::to_string(drawn++);
        EXPECT_EQ(mkdir(dir.c_str(), 0755), 0);
        std::string info;
        for (int i = 0; i < 17; ++i)
            info += "art\r\n";
        writeText(dir + "/MERvO.nfo", info + "\xA6\xA6 " + text + " \xA6\xA6\r\n");
        const Window window = launch(dir);
        if (window == 0)
            return {};
        const Screenshot shot =
            waitFor(window, [](const Screenshot &s) { return nearWhite(s, 0, s.height / 2) > 10; });
        const TextRows rows = textRows(shot, 0, labelBottom(shot));
        closeAndExpectCleanExit(window);
        return rows;
    }

    int drawn = 0;
};

TEST_P(FailureTextTest, ShowsWhatFailedUnderTheVerdict) {
    const FailureCase &c = GetParam();
    std::vector<TextRows> expected;
    for (const std::string &line : c.lines) {
        expected.push_back(drawnText(line));
        ASSERT_GT(expected.back().height, 0) << line;
    }
    c.build();
    const Window window = launch();
    ASSERT_NE(window, 0u);
    Screenshot shot =
        waitFor(window, [](const Screenshot &s) { return nearWhite(s, 0, s.height / 2) > 10; });
    const int bottom = labelBottom(shot);
    ASSERT_LT(bottom, shot.height);
    x.click(window, shot.width / 2, (bottom + shot.height) / 2);
    shot = waitFor(window, [&](const Screenshot &s) {
        return s.count(kRedPixel, 0, bottom) > 10 && nearWhite(s, bottom, s.height) > 10;
    });
    EXPECT_GT(shot.count(kRedPixel, 0, bottom), 10);

    // Each line where the one before ended, and nothing else below the verdict.
    int y = bottom;
    int textRowsFound = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        const int at = findRows(shot, expected[i], y);
        ASSERT_GE(at, 0) << "line " << i << " is not \"" << c.lines[i] << "\"";
        y = at + expected[i].height;
        textRowsFound += expected[i].height;
    }
    const TextRows all = textRows(shot, bottom, shot.height);
    EXPECT_EQ(all.top, findRows(shot, expected.front(), bottom));
    EXPECT_EQ(all.top + all.height, y) << "more text below the last line";
    closeAndExpectExit(window, c.exitCode);
}

INSTANTIATE_TEST_SUITE_P(
    Releases, FailureTextTest,
    ::testing::Values(
        FailureCase{"first_of_three_changed",
                    [] {
                        for (const char *name : {"alpha.bin", "beta.bin", "gamma.bin"})
                            writeText(name, name);
                        writeText("MERvO.nfo", composeInfo({"alpha.bin", "beta.bin", "gamma.bin"}));
                        writeText("alpha.bin", "alphA.bin");
                    },
                    {"alpha.bin: CRC Failed", "2 more files not checked"}},
        FailureCase{"second_of_three_missing",
                    [] {
                        for (const char *name : {"alpha.bin", "beta.bin", "gamma.bin"})
                            writeText(name, name);
                        writeText("MERvO.nfo", composeInfo({"alpha.bin", "beta.bin", "gamma.bin"}));
                        ASSERT_EQ(remove("beta.bin"), 0);
                    },
                    {"beta.bin: FILE NOT FOUND", "1 more file not checked"}},
        // Too long for the window: its beginning and its end, the file's own name.
        FailureCase{"long_name_shortened",
                    [] {
                        for (const char *dir : {"plug-ins", "plug-ins/for every host",
                                                "plug-ins/for every host/64-bit Linux"})
                            ASSERT_EQ(mkdir(dir, 0755), 0);
                        const std::string name =
                            "plug-ins/for every host/64-bit Linux/brumvex-0.1-x86_64.so";
                        writeText(name, "library");
                        writeText("MERvO.nfo", composeInfo({name}));
                        writeText(name, "librarY");
                    },
                    {"plug-ins/for ... Linux/brumvex-0.1-x86_64.so: CRC Failed"}},
        FailureCase{"info_file_changed",
                    [] {
                        writeText("alpha.bin", "alpha");
                        std::string info = composeInfo({"alpha.bin"});
                        info[5] = static_cast<char>(info[5] ^ 1);
                        writeText("MERvO.nfo", info);
                    },
                    {"MERvO.nfo: check failed"}},
        FailureCase{"info_file_lists_no_files",
                    [] {
                        writeText("alpha.bin", "alpha");
                        const std::string info = composeInfo({"alpha.bin"});
                        writeText("MERvO.nfo", info.substr(0, info.size() - 3) + "0\r\n");
                    },
                    {"MERvO.nfo lists no files: its last line is not a count", "above 0."},
                    2}),
    [](const ::testing::TestParamInfo<FailureCase> &info) { return info.param.what; });

// The window for a release in another folder: relcheck FOLDER.
TEST_F(CheckerProgramTest, ChecksTheFolderItIsGiven) {
    ASSERT_EQ(mkdir("release", 0755), 0);
    ASSERT_EQ(chdir("release"), 0);
    makeRelease();
    ASSERT_EQ(chdir(".."), 0);
    const Window window = launch(folder, {"release"});
    ASSERT_NE(window, 0u);
    Screenshot shot =
        waitFor(window, [](const Screenshot &s) { return nearWhite(s, 0, s.height / 2) > 10; });
    const int bottom = labelBottom(shot);
    ASSERT_LT(bottom, shot.height);
    x.click(window, shot.width / 2, (bottom + shot.height) / 2);
    shot = waitFor(window,
                   [bottom](const Screenshot &s) { return s.count(kGreenPixel, 0, bottom) > 10; });
    EXPECT_GT(shot.count(kGreenPixel, 0, bottom), 10);
    closeAndExpectCleanExit(window);
    EXPECT_NE(readText(output).find("presets.bin OK!\nMERvO.nfo file is OK!\n"), std::string::npos);
}

// Without a display the window cannot show a verdict: the release is not checked (exit code 2),
// and relcheck says how to check it without a window.
TEST_F(ReleaseFolderTest, WindowWithoutADisplayPointsToTheCheck) {
    test_support::ProcessOptions options;
    options.unset = {"DISPLAY"};
    options.timeoutMs = 30000;
    const test_support::ProcessResult r = test_support::runProcess({RELCHECK_PATH}, options);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("relcheck: Can't open display", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("relcheck --check checks the release without a window.\n"),
              std::string::npos)
        << r.err;
}
