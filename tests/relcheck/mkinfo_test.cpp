// Tests of mkinfo, run as a program the way a publisher runs it, and of its info file composer.
#include <cctype>
#include <cstdio>
#include <dirent.h>
#include <random>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include <ostream>

#include <gtest/gtest.h>

#include "relcheck/info_file.h"
#include "relcheck/info_writer.h"
#include "relcheck/release_constants.h"
#include "relcheck/start_up.h"
#include "relcheck/verification.h"
#include "relcheck_fixtures.h"
#include "tests/support/file_bytes.h"

using namespace brumvex::relcheck;
using namespace relcheck_test;
using test_support::readText;
using test_support::writeText;

namespace {

// Runs the built mkinfo with the given arguments and waits for it to end; the tests below look for
// its messages in out only.
test_support::ProcessResult runMkinfo(const std::vector<std::string> &args) {
    std::vector<std::string> argv = {MKINFO_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    return test_support::runProcess(argv, mergedOutput());
}

// The names in one folder, "." and ".." included, or an empty set when the folder cannot be
// opened. Comparing two listings shows that a refused run added or removed nothing, though not
// that it left contents unchanged.
std::set<std::string> folderListing(const std::string &path) {
    std::set<std::string> names;
    if (DIR *dir = opendir(path.c_str())) {
        while (dirent *entry = readdir(dir))
            names.insert(entry->d_name);
        closedir(dir);
    }
    return names;
}

// Verifies the release in the current folder and keeps only the verdict, so a test must chdir into
// the release before calling it.
bool verifies() {
    RecordingWindow window;
    return verifyRelease(window, nullptr);
}

// Bytes of any value, CR, LF and Ctrl-Z among them, so file contents are never plain text lines.
std::string randomText(std::mt19937 &rng, size_t size) {
    std::string text(size, '\0');
    for (char &c : text)
        c = static_cast<char>(rng() & 0xFF);
    return text;
}

} // namespace

class MkinfoTest : public ReleaseFolderTest {
protected:
    // Three files that test what may be listed: one in a subfolder, one with a Ctrl-Z byte in its
    // contents, and one of zero bytes; files holds their names in the order passed to mkinfo.
    void makeRelease() {
        std::mt19937 rng(21);
        ASSERT_EQ(mkdir("sub", 0755), 0);
        writeText("brumvex.so", randomText(rng, 64));
        writeText("sub/presets.bin", std::string("ctrl\x1Az inside") + randomText(rng, 40));
        writeText("empty", "");
        files = {"brumvex.so", "sub/presets.bin", "empty"};
    }
    std::vector<std::string> files;
};

TEST_F(MkinfoTest, WritesAnInfoFileThatVerifiesAndShowsTheTitle) {
    makeRelease();
    // The title has blanks around it; the start-up check below must show it without them.
    std::vector<std::string> args = {"--title", "  Brumvex 0.1 for Linux  "};
    args.insert(args.end(), files.begin(), files.end());
    const test_support::ProcessResult run = runMkinfo(args);
    ASSERT_EQ(run.exitCode, 0) << run.out;

    const std::string text = readText("MERvO.nfo");
    // Every CR must be followed by LF and every LF preceded by CR, so the whole file uses CRLF
    // line ends.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            ASSERT_EQ(text[i + 1], '\n') << "lone CR at " << i;
        }
        if (text[i] == '\n') {
            ASSERT_EQ(text[i - 1], '\r') << "lone LF at " << i;
        }
    }
    // Counted from the end for three files: the last line is the count, the three lines before it
    // are the entries in listed order, and the line before those is the info file's own entry at
    // count - 5.
    const InfoLines lines = readInfoLines();
    EXPECT_EQ(lines.line(lines.count() - 1), "3");
    EXPECT_EQ(splitEntry(lines.line(lines.count() - 5)).name, "MERvO.nfo");
    // The second of the three entries; 16 is the length of "sub/presets.bin:", so only the value
    // part of entryLine is kept.
    EXPECT_EQ(lines.line(lines.count() - 3),
              "sub/presets.bin:" + entryLine("sub/presets.bin").substr(16));
    EXPECT_EQ(lines.line(17).front(), '\xA6');
    EXPECT_EQ(lines.line(17).back(), '\xA6');

    RecordingWindow startup;
    runStartupCheck(startup);
    EXPECT_EQ(startup.status, "Brumvex 0.1 for Linux");

    // The log joins the lines without separators: the files in listed order, then the info file's
    // own check last.
    RecordingWindow window;
    EXPECT_TRUE(verifyRelease(window, nullptr)) << window.log;
    EXPECT_EQ(window.log, "Checking started..." + std::string(38, '-') +
                              "brumvex.so OK!sub/presets.bin OK!empty OK!MERvO.nfo file is OK!");
}

TEST_F(MkinfoTest, AnySingleChangedByteTurnsTheVerdictRed) {
    makeRelease();
    std::vector<std::string> args = {"--title", "Tamper test"};
    args.insert(args.end(), files.begin(), files.end());
    ASSERT_EQ(runMkinfo(args).exitCode, 0);
    // A verifying release to start from, so each later failure is owed to the one changed byte.
    ASSERT_TRUE(verifies());

    // "empty" has no byte to flip; it gets a byte added after the loop instead.
    for (const std::string &name : {std::string("MERvO.nfo"), files[0], files[1]}) {
        const std::string original = readText(name);
        // Flipping 0x20 also turns letters to the other case, which value comparison ignores:
        // the info file's checksum must catch those.
        for (const unsigned char flip : {0x01, 0x20, 0x80}) {
            for (size_t i = 0; i < original.size(); ++i) {
                std::string changed = original;
                changed[i] = static_cast<char>(changed[i] ^ flip);
                writeText(name, changed);
                ASSERT_FALSE(verifies()) << name << " byte " << i << " ^ " << int(flip);
            }
        }
        // Restored and verified again before the next file, so a failure there belongs to that
        // file alone.
        writeText(name, original);
        ASSERT_TRUE(verifies());
    }
    // A byte added to the empty file.
    writeText("empty", "x");
    EXPECT_FALSE(verifies());
}

TEST_F(MkinfoTest, WritesIntoTheFolderOfOutputAndNamesRelativeToIt) {
    ASSERT_EQ(mkdir("rel", 0755), 0);
    ASSERT_EQ(mkdir("rel/data", 0755), 0);
    writeText("rel/a.bin", "a");
    writeText("rel/data/b.bin", "b");
    // The second name reaches b.bin through "." and ".."; it must be stored as "data/b.bin",
    // relative to the folder that holds the info file.
    const test_support::ProcessResult run = runMkinfo(
        {"--title", "Nested", "rel/a.bin", "./rel/data/../data/b.bin", "-o", "rel/MERvO.nfo"});
    ASSERT_EQ(run.exitCode, 0) << run.out;
    // verifyRelease checks the current folder, so the check runs from inside rel.
    ASSERT_EQ(chdir("rel"), 0);
    EXPECT_TRUE(verifies());
    const InfoLines lines = readInfoLines();
    // count - 2 is the entry of the second and last file, as count - 1 is the count.
    EXPECT_EQ(splitEntry(lines.line(lines.count() - 2)).name, "data/b.bin");
}

TEST_F(MkinfoTest, CustomBannerKeepsTheTitleOnItsLine) {
    writeText("a.bin", "a");
    std::string art;
    // 25 banner lines whose ends alternate between LF and CRLF; both kinds must come out as
    // separate lines.
    for (int i = 0; i < 25; ++i)
        art += "banner " + std::to_string(i) + (i % 2 ? "\n" : "\r\n");
    writeText("art.txt", art);
    ASSERT_EQ(runMkinfo({"--title", "Custom", "--banner", "art.txt", "a.bin"}).exitCode, 0);
    const InfoLines lines = readInfoLines();
    // The title goes in after the 17th banner line, so "banner 16" stays at 16 and "banner 17"
    // moves down to 18.
    EXPECT_EQ(lines.line(16), "banner 16");
    // The broken bars and the framing blanks are stripped, leaving the title alone.
    EXPECT_EQ(trimText(removeChars(lines.line(17), "\xA6")), "Custom");
    EXPECT_EQ(lines.line(18), "banner 17");
    EXPECT_TRUE(verifies());
}

// The start-up check takes a banner line for a title only from 5 characters on, the framing
// blanks included: the shortest title mkinfo writes must show as itself.
TEST_F(MkinfoTest, ShortestTitlesShowAtStartUp) {
    writeText("a.bin", "a");
    for (const char *title : {"abc", "a b", "1.0"}) {
        // --force, as each pass replaces the info file the previous pass wrote.
        ASSERT_EQ(runMkinfo({"--title", title, "a.bin", "--force"}).exitCode, 0) << title;
        RecordingWindow startup;
        runStartupCheck(startup);
        EXPECT_EQ(startup.status, title);
        EXPECT_TRUE(verifies()) << title;
    }
}

TEST_F(MkinfoTest, ReplacesAnExistingInfoFileOnlyWithForce) {
    writeText("a.bin", "a");
    writeText("MERvO.nfo", "old");
    // Without --force the run ends with 1, names the option in its message and leaves the old
    // file's contents as they were.
    const test_support::ProcessResult refused = runMkinfo({"--title", "Again", "a.bin"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.out.find("--force"), std::string::npos) << refused.out;
    EXPECT_EQ(readText("MERvO.nfo"), "old");
    ASSERT_EQ(runMkinfo({"--title", "Again", "a.bin", "--force"}).exitCode, 0);
    EXPECT_TRUE(verifies());
}

struct RefusalCase {
    const char *what;
    std::vector<std::string> args;
    // A piece of mkinfo's output that names the reason for the refusal.
    const char *message;
};

void PrintTo(const RefusalCase &c, std::ostream *os) {
    *os << c.what;
}

class MkinfoRefusalTest : public ReleaseFolderTest,
                          public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(MkinfoRefusalTest, RefusesAndWritesNothing) {
    const RefusalCase &c = GetParam();
    // rel holds names an info file cannot carry (colon, line break, Ctrl-Z), a folder, a fifo and
    // a readable file; outside.bin lies beside rel and art.txt is a banner with a Ctrl-Z byte.
    ASSERT_EQ(mkdir("rel", 0755), 0);
    ASSERT_EQ(mkdir("rel/dir", 0755), 0);
    writeText("rel/ok.bin", "ok");
    writeText("rel/a:b", "colon");
    writeText("rel/line\nbreak", "lf");
    writeText("rel/ctrl\x1Az", "ctrl-z");
    writeText("outside.bin", "outside");
    ASSERT_EQ(mkfifo("rel/fifo", 0644), 0);
    writeText("art.txt", "a\r\nb\x1A\r\n");
    // Taken after the setup, so a refused run that wrote MERvO.nfo or any other file into rel
    // changes the listing.
    const std::set<std::string> before = folderListing("rel");

    const test_support::ProcessResult run = runMkinfo(c.args);
    EXPECT_NE(run.exitCode, 0) << run.out;
    EXPECT_NE(run.out.find(c.message), std::string::npos) << run.out;
    EXPECT_EQ(folderListing("rel"), before);
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, MkinfoRefusalTest,
    ::testing::Values(
        RefusalCase{"colon", {"--title", "Rel", "rel/ok.bin", "rel/a:b", "-o", "rel"}, "colon"},
        RefusalCase{"line break", {"--title", "Rel", "rel/line\nbreak", "-o", "rel"}, "line break"},
        RefusalCase{"ctrl-z", {"--title", "Rel", "rel/ctrl\x1Az", "-o", "rel"}, "Ctrl-Z"},
        RefusalCase{"outside", {"--title", "Rel", "outside.bin", "-o", "rel"}, "outside"},
        RefusalCase{"dot-dot", {"--title", "Rel", "rel/../outside.bin", "-o", "rel"}, "outside"},
        RefusalCase{"absolute", {"--title", "Rel", "/etc/hostname", "-o", "rel"}, "outside"},
        RefusalCase{"missing", {"--title", "Rel", "rel/nope.bin", "-o", "rel"}, "cannot be read"},
        RefusalCase{"directory", {"--title", "Rel", "rel/dir", "-o", "rel"}, "not a regular file"},
        RefusalCase{"fifo", {"--title", "Rel", "rel/fifo", "-o", "rel"}, "not a regular file"},
        RefusalCase{"twice", {"--title", "Rel", "rel/ok.bin", "rel/ok.bin", "-o", "rel"}, "twice"},
        RefusalCase{"itself",
                    {"--title", "Rel", "rel/MERvO.nfo", "-o", "rel", "--force"},
                    "info file itself"},
        RefusalCase{"other name", {"--title", "Rel", "rel/ok.bin", "-o", "rel/x.nfo"}, "MERvO.nfo"},
        RefusalCase{"broken bar",
                    {"--title",
                     "A\xA6"
                     "B",
                     "rel/ok.bin", "-o", "rel"},
                    "broken bar"},
        RefusalCase{"long title",
                    {"--title", std::string(57, 'T'), "rel/ok.bin", "-o", "rel"},
                    "longer than 56"},
        RefusalCase{"blank title", {"--title", "   ", "rel/ok.bin", "-o", "rel"}, "empty"},
        RefusalCase{"one-character title",
                    {"--title", "T", "rel/ok.bin", "-o", "rel"},
                    "shorter than 3 characters"},
        RefusalCase{"two-character title after trimming",
                    {"--title", "  ab ", "rel/ok.bin", "-o", "rel"},
                    "shorter than 3 characters"},
        RefusalCase{"no title", {"rel/ok.bin", "-o", "rel"}, "--title"},
        RefusalCase{"no files", {"--title", "Rel", "-o", "rel"}, "no files"},
        RefusalCase{"bad banner",
                    {"--title", "Rel", "--banner", "art.txt", "rel/ok.bin", "-o", "rel"},
                    "Ctrl-Z"}),
    [](const ::testing::TestParamInfo<RefusalCase> &info) {
        // gtest test names take only letters, digits and underscores: "one-character title"
        // becomes "one_character_title".
        std::string name;
        for (const char *p = info.param.what; *p; ++p)
            name.push_back(std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_');
        return name;
    });

TEST_F(MkinfoTest, RefusesToListTheInfoFileItself) {
    // A first run writes the info file so that it exists to be listed.
    writeText("a.bin", "a");
    ASSERT_EQ(runMkinfo({"--title", "Rel", "a.bin"}).exitCode, 0);
    const test_support::ProcessResult run =
        runMkinfo({"--title", "Rel", "a.bin", "MERvO.nfo", "--force"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.out.find("info file itself"), std::string::npos) << run.out;
    // The refused second run left the first run's info file in place, as it still verifies.
    EXPECT_TRUE(verifies());
}

// Names that reach the info file by another route than its own name. Listed, each would carry the
// checksum of the info file this run replaces, and the checker would fail the untouched release.
struct RouteCase {
    const char *what;
    bool infoWritten;                                       // the release has its info file already
    std::vector<std::pair<std::string, std::string>> links; // name in rel, link text
    const char *hardLink; // name in rel of a hard link, or nullptr
    std::string listed;   // the name given, from the test folder
    // False only for a name that must be listed and the run succeed.
    bool refused = true;
};

void PrintTo(const RouteCase &c, std::ostream *os) {
    *os << c.what;
}

class MkinfoRouteTest : public ReleaseFolderTest,
                        public ::testing::WithParamInterface<RouteCase> {};

TEST_P(MkinfoRouteTest, ListsNoOtherRouteToTheInfoFile) {
    const RouteCase &c = GetParam();
    ASSERT_EQ(mkdir("rel", 0755), 0);
    ASSERT_EQ(mkdir("rel/sub", 0755), 0);
    writeText("rel/a.bin", "a");
    if (c.infoWritten) {
        // The info file exists before the links are made, so they resolve to it.
        ASSERT_EQ(runMkinfo({"--title", "Rel", "rel/a.bin", "-o", "rel"}).exitCode, 0);
    }
    for (const auto &[name, text] : c.links) {
        // "@" stands for the test folder, for links by absolute name.
        const std::string linkText = text[0] == '@' ? folder + text.substr(1) : text;
        // A relative link text resolves from the link's own folder: "../MERvO.nfo" in rel/sub
        // reaches rel/MERvO.nfo.
        ASSERT_EQ(symlink(linkText.c_str(), ("rel/" + name).c_str()), 0) << name;
    }
    if (c.hardLink) {
        // A second name for the same file, with no link text that names the info file; only the
        // file's identity shows the route.
        ASSERT_EQ(link("rel/MERvO.nfo", (std::string("rel/") + c.hardLink).c_str()), 0);
    }
    // Content and listing before the run, to show that a refused run neither replaced the info
    // file nor added a file.
    const std::string infoBefore = readText("rel/MERvO.nfo");
    const std::set<std::string> before = folderListing("rel");

    const test_support::ProcessResult run =
        runMkinfo({"--title", "Rel", "rel/a.bin", c.listed, "-o", "rel", "--force"});
    if (c.refused) {
        EXPECT_EQ(run.exitCode, 1) << run.out;
        EXPECT_NE(run.out.find("info file itself"), std::string::npos) << run.out;
        EXPECT_EQ(folderListing("rel"), before);
        EXPECT_TRUE(readText("rel/MERvO.nfo") == infoBefore) << "the info file was replaced";
    } else {
        EXPECT_EQ(run.exitCode, 0) << run.out;
        // a.bin keeps its content: the run replaced the MERvO.nfo link itself instead of writing
        // through sub/b.bin into a.bin.
        EXPECT_EQ(readText("rel/a.bin"), "a");
    }
    ASSERT_EQ(chdir("rel"), 0);
    // When no info file was written and the run was refused, rel has no info file to verify.
    if (c.infoWritten || !c.refused) {
        RecordingWindow window;
        EXPECT_TRUE(verifyRelease(window, nullptr)) << window.log;
    }
}

// Each listed name ends at rel/MERvO.nfo through symbolic links, absolute or relative, a chain or
// a hard link, whether or not that file exists yet, except the last case, whose name ends at
// a.bin.
INSTANTIATE_TEST_SUITE_P(
    Routes, MkinfoRouteTest,
    ::testing::Values(
        RouteCase{"link beside it", true, {{"link.nfo", "MERvO.nfo"}}, nullptr, "rel/link.nfo"},
        RouteCase{"link from a subfolder",
                  true,
                  {{"sub/up.nfo", "../MERvO.nfo"}},
                  nullptr,
                  "rel/sub/up.nfo"},
        RouteCase{"chain of links",
                  true,
                  {{"link.nfo", "MERvO.nfo"}, {"sub/chain.nfo", "../link.nfo"}},
                  nullptr,
                  "rel/sub/chain.nfo"},
        RouteCase{"absolute link", true, {{"abs.nfo", "@/rel/MERvO.nfo"}}, nullptr, "rel/abs.nfo"},
        RouteCase{"hard link", true, {}, "hard.nfo", "rel/hard.nfo"},
        RouteCase{"link to the info file not written yet",
                  false,
                  {{"link.nfo", "MERvO.nfo"}},
                  nullptr,
                  "rel/link.nfo"},
        RouteCase{"link from a subfolder to the info file not written yet",
                  false,
                  {{"sub/up.nfo", "../MERvO.nfo"}},
                  nullptr,
                  "rel/sub/up.nfo"},
        // Writing the info file replaces a link of its name, never the file the link names.
        RouteCase{"file an old info file's link names",
                  false,
                  {{"MERvO.nfo", "sub/b.bin"}, {"sub/b.bin", "../a.bin"}},
                  nullptr,
                  "rel/sub/b.bin",
                  false}),
    [](const ::testing::TestParamInfo<RouteCase> &info) {
        // Same rule as the refusal names: every character outside letters and digits becomes '_'.
        std::string name;
        for (const char *p = info.param.what; *p; ++p)
            name.push_back(std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_');
        return name;
    });

TEST(InfoWriter, RefusesMoreThanItCanList) {
    std::string text;
    std::string error;
    // One entry past the limit must be refused by count.
    std::vector<InfoEntry> many(kMaxEntries + 1, InfoEntry{"a", 0});
    EXPECT_FALSE(buildInfoText("Rel", defaultBanner(), many, text, error));
    EXPECT_NE(error.find("more than"), std::string::npos) << error;

    std::vector<InfoEntry> longNames;
    // 3000 names of 3001 to 3004 characters each, about 9 million characters of names, must be
    // refused for the size of the text.
    for (int i = 0; i < 3000; ++i)
        longNames.push_back({std::string(3000, 'n') + std::to_string(i), 0});
    EXPECT_FALSE(buildInfoText("Rel", defaultBanner(), longNames, text, error));
    EXPECT_NE(error.find("larger than"), std::string::npos) << error;
    // A refused build leaves no partial text behind.
    EXPECT_TRUE(text.empty());
}

// A title the writer accepts shows as itself at start-up; a title it refuses as too short would,
// framed the same way, show as an incorrect info file.
TEST_F(MkinfoTest, TitleRuleAgreesWithTheStartUpCheck) {
    // Titles as titleProblem is given them, untrimmed, so " ab" is refused for its leading blank
    // although mkinfo's command line trims first.
    struct Case {
        std::string title;
        const char *problem; // empty: accepted
    };
    const Case cases[] = {
        {"", "is empty"},
        {"a", "shorter than 3 characters"},
        {"ab", "shorter than 3 characters"},
        {"\xE9\xE9", "shorter than 3 characters"},
        {"abc", ""},
        {"a b", ""},
        {"x\ty", ""},
        {"\xA6\xA6\xA6", "broken bar"},
        {" ab", "blank"},
        {std::string(56, 'x'), ""},
        {std::string(57, 'x'), "longer than 56"},
    };
    writeText("a.bin", "a");
    for (const Case &c : cases) {
        const std::string problem = titleProblem(c.title);
        if (*c.problem) {
            EXPECT_NE(problem.find(c.problem), std::string::npos) << c.title << ": " << problem;
            std::string text;
            std::string error;
            EXPECT_FALSE(buildInfoText(c.title, defaultBanner(), {{"a.bin", 0}}, text, error));
            // Only the too-short titles are written by hand, framed as mkinfo frames them, with 17
            // banner lines before the title line: "ab" framed is " ab ", 4 characters, under the 5
            // the start-up check needs, while "abc" gives 5.
            if (problem.find("shorter than") != std::string::npos) {
                std::string art;
                for (int i = 0; i < 17; ++i)
                    art += "art\r\n";
                writeText("MERvO.nfo", art + "\xA6\xA6\xA6 " + c.title + " \xA6\xA6\xA6\r\n");
                RecordingWindow startup;
                runStartupCheck(startup);
                EXPECT_EQ(startup.status, "INCORRECT MERvO.NFO") << c.title;
            }
            continue;
        }
        EXPECT_EQ(problem, "") << c.title;
        writeText("MERvO.nfo", composeInfo({"a.bin"}, c.title));
        RecordingWindow startup;
        const StartupOutcome outcome = runStartupCheck(startup);
        EXPECT_EQ(startup.status, c.title);
        // 8 per character of the title and its two framing blanks: "abc" asks for 8 * 5 = 40 and
        // 56 x's ask for 464; size() counts bytes.
        EXPECT_EQ(outcome.widthRequest, 8 * static_cast<int>(c.title.size() + 2)) << c.title;
    }
}

TEST(InfoWriter, FindsASelfConsistentCheckValueForAnyContent) {
    std::mt19937 rng(99);
    // 300 rounds of 1 to 6 random names and values, each built text read back for a well-formed
    // layout.
    for (int round = 0; round < 300; ++round) {
        std::vector<InfoEntry> entries;
        const int count = 1 + static_cast<int>(rng() % 6);
        for (int i = 0; i < count; ++i)
            entries.push_back(
                {"file" + std::to_string(rng() % 100000), static_cast<uint32_t>(rng())});
        std::string text;
        std::string error;
        ASSERT_TRUE(
            buildInfoText("Title " + std::to_string(round), defaultBanner(), entries, text, error))
            << error;
        const InfoLines lines = splitInfoLines(text);
        EXPECT_TRUE(readInfoLayout(lines).wellFormed()) << readInfoLayout(lines).problem;
        // With count entries, the count line last and the entries before it, the info file's own
        // entry is at count - 2 - count, as count - 5 was for three files.
        const EntryFields check = splitEntry(lines.line(lines.count() - 2 - count));
        // That entry's value lies inside the text it checks, so the builder must find a value
        // equal to the text's own checksum xored with kReleaseMask.
        EXPECT_EQ(check.value, hexText(infoChecksumOf(text) ^ kReleaseMask));
    }
}
