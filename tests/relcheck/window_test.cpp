// The relcheck program under Xvfb, used as a person would: look at it, click CHECK, close it.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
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

    Window launch() {
        program = startProgram(RELCHECK_PATH, folder, x.displayName(), output);
        const Window window = x.findWindow("MERvO CRC_CHECKER", 20000);
        EXPECT_NE(window, 0u) << "no checker window appeared";
        return window;
    }

    // Captures until the condition holds (the program draws in its own time), up to 10 s.
    Screenshot waitFor(Window window, const std::function<bool(const Screenshot &)> &condition) {
        Screenshot shot;
        for (int i = 0; i < 200; ++i) {
            shot = x.capture(window);
            if (shot.width > 0 && condition(shot))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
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
        shot.writePng(std::string(dir) + "/" + info->name() + "_" + std::to_string(shots++) +
                      ".png");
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

    void closeAndExpectCleanExit(Window window) {
        x.requestClose(window);
        EXPECT_EQ(waitProgram(program, 10000), 0);
        program = -1;
    }

    XSession x;
    pid_t program = -1;
    std::string output;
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
    EXPECT_EQ(shot.count(kBlackPixel, bottom, shot.height), shot.width * (shot.height - bottom));
    closeAndExpectCleanExit(window);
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
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(x.capture(window).pixels, shot.pixels);
    closeAndExpectCleanExit(window);
    EXPECT_EQ(readText(output), "");
}

// Hostile info files: the program must stay responsive and end red.
struct HostileCase {
    const char *what;
    void (*build)();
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
    closeAndExpectCleanExit(window);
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
                                  }},
                      HostileCase{"billion_entries",
                                  [] {
                                      writeText("a.bin", "a");
                                      const std::string count = "1000000000\r\n";
                                      writeText("MERvO.nfo",
                                                sealInfo({entryLine("a.bin")}, false, &count));
                                  }},
                      HostileCase{"fifo_listed",
                                  [] {
                                      ASSERT_EQ(mkfifo("pipe", 0644), 0);
                                      writeText("MERvO.nfo", sealInfo({"pipe:000000"}));
                                  }},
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
                          "- MERvO.nfo lists no files: its last line is not a count "
                          "above 0."}),
    [](const ::testing::TestParamInfo<HostileCase> &info) { return info.param.what; });
