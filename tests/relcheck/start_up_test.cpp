// Tests of the checker's start-up check: the title line, and what shows without one.
#include <cctype>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <ostream>

#include <gtest/gtest.h>

#include "relcheck/start_up.h"
#include "relcheck_fixtures.h"
#include "tests/support/file_bytes.h"

using namespace brumvex::relcheck;
using namespace relcheck_test;
using test_support::writeText;

namespace {

// Puts bannerLine after linesBefore filler lines, so by default it is the 18th line, then adds a
// line in name:value form and a last line of 0, every line ended by CR LF.
std::string withBanner(const std::string &bannerLine, int linesBefore = 17) {
    std::string text;
    for (int i = 0; i < linesBefore; ++i)
        text += "art\r\n";
    return text + bannerLine + "\r\nMERvO.nfo:000000\r\n0\r\n";
}

} // namespace

// Status and width are expected separately because a refused title still asks for a width.
struct StartupCase {
    const char *what;
    std::string info;
    std::string status;
    int widthRequest;
};

// Lets gtest print a case by its description instead of dumping its bytes.
void PrintTo(const StartupCase &c, std::ostream *os) {
    *os << c.what;
}

class StartupTest : public ReleaseFolderTest, public ::testing::WithParamInterface<StartupCase> {};

// Every case here has a file to read, so infoMissing stays false, the status is white and the
// button stays shown, whatever text the status holds.
TEST_P(StartupTest, ShowsTitleOrWarningInWhite) {
    const StartupCase &c = GetParam();
    writeText("MERvO.nfo", c.info);
    RecordingWindow window;
    const StartupOutcome outcome = runStartupCheck(window);
    EXPECT_FALSE(outcome.infoMissing);
    EXPECT_EQ(outcome.widthRequest, c.widthRequest);
    EXPECT_EQ(window.status, c.status);
    EXPECT_EQ(window.statusColour.r, 255);
    EXPECT_EQ(window.statusColour.g, 255);
    EXPECT_EQ(window.statusColour.b, 255);
    EXPECT_FALSE(window.buttonHidden);
}

// The width is 8 per character of the banner once every framing byte is removed, before blanks are
// trimmed: "  Brumvex 1.0  " keeps 15, so 120, while the status shows the trimmed title. A
// four-character title is refused yet asks for 32; too few lines or an empty file ask for 0.
// Literals are split so a hex escape ends before a following hex digit such as B or a.
INSTANTIATE_TEST_SUITE_P(
    Banners, StartupTest,
    ::testing::Values(
        StartupCase{"framed title", withBanner("\xA6\xA6\xA6  Brumvex 1.0  \xA6\xA6\xA6"),
                    "Brumvex 1.0", 8 * 15},
        StartupCase{"bars inside the title go too",
                    withBanner("\xA6 A\xA6"
                               "B C \xA6"),
                    "AB C", 8 * 6},
        StartupCase{"four characters",
                    withBanner("\xA6"
                               "abcd"
                               "\xA6"),
                    "INCORRECT MERvO.NFO", 32},
        StartupCase{"fewer than 18 lines", withBanner("Title", 3), "INCORRECT MERvO.NFO", 0},
        StartupCase{"empty file", "", "INCORRECT MERvO.NFO", 0},
        StartupCase{"blanks only", withBanner("        "), "", 64}),
    [](const ::testing::TestParamInfo<StartupCase> &info) {
        // Test names allow only letters, digits and underscores, so every other character of the
        // description becomes an underscore.
        std::string name;
        for (const char *p = info.param.what; *p; ++p)
            name.push_back(std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_');
        return name;
    });

TEST_F(ReleaseFolderTest, StartupWithoutInfoFileIsRedWithoutButton) {
    // Variant 0 has no MERvO.nfo at all; variant 1 has a directory of that name.
    for (int variant = 0; variant < 2; ++variant) {
        // A directory of that name counts as missing.
        if (variant == 1) {
            ASSERT_EQ(mkdir("MERvO.nfo", 0755), 0);
        }
        RecordingWindow window;
        const StartupOutcome outcome = runStartupCheck(window);
        EXPECT_TRUE(outcome.infoMissing);
        EXPECT_EQ(outcome.widthRequest, 0);
        EXPECT_EQ(window.status, "Missing MERvO.nfo file");
        EXPECT_EQ(window.statusColour.r, 255);
        EXPECT_EQ(window.statusColour.g, 0);
        EXPECT_TRUE(window.buttonHidden);
    }
}

// The FIFO exists, so nothing is missing, but it yields no lines; the check must return rather
// than wait for a writer.
TEST_F(ReleaseFolderTest, StartupWithFifoInfoFileDoesNotBlock) {
    ASSERT_EQ(mkfifo("MERvO.nfo", 0644), 0);
    RecordingWindow window;
    const StartupOutcome outcome = runStartupCheck(window);
    EXPECT_FALSE(outcome.infoMissing);
    EXPECT_EQ(window.status, "INCORRECT MERvO.NFO");
}
