// Tests of the verification core: CRC-32, value texts, info file lines, checksum and verdicts.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <grp.h>
#include <random>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ostream>

#include <gtest/gtest.h>

#include "relcheck/file_checks.h"
#include "relcheck/info_file.h"
#include "relcheck/release_constants.h"
#include "relcheck/verification.h"
#include "relcheck_fixtures.h"
#include "tests/support/file_bytes.h"

using namespace brumvex::relcheck;
using namespace relcheck_test;
using test_support::writeText;

namespace {

// The separator the log shows right after "Checking started...".
const std::string kHyphens(38, '-');

// Seeding std::mt19937 gives every case the same bytes on every run; only the low 8 bits of each
// draw are kept.
std::string randomBytes(size_t size, uint32_t seed) {
    std::mt19937 rng(seed);
    std::string bytes(size, '\0');
    for (char &c : bytes)
        c = static_cast<char>(rng() & 0xFF);
    return bytes;
}

std::string lower(std::string text) {
    for (char &c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool contains(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

} // namespace

// ---- CRC-32 ------------------------------------------------------------------------------------

TEST(Crc32, GoldenValuesOfFiles) {
    struct Case {
        std::string bytes;
        uint32_t crc;
    };
    // CBF43926 is the published check value of this CRC; the CRC of no bytes is 0.
    const Case cases[] = {
        {"", 0x00000000u},
        {"123456789", 0xCBF43926u},
        {"a", 0xE8B7BE43u},
        {std::string("ab\x1A"
                     "cd"),
         referenceCrc32(std::string("ab\x1A"
                                    "cd"))},
    };
    const test_support::TempDir dir("relcheck-test");
    const std::string &folder = dir.path();
    // Every case reuses file f and starts crc at a value none of them expects, so a pass shows
    // fileCrc32 overwrote it. The last case has a 0x1A byte mid-file, and its expected CRC from
    // the bitwise reference covers the bytes after it.
    for (const auto &c : cases) {
        const std::string path = folder + "/f";
        writeText(path, c.bytes);
        uint32_t crc = 0x12345678u;
        ASSERT_TRUE(fileCrc32(path.c_str(), crc));
        EXPECT_EQ(crc, c.crc) << c.bytes;
    }
}

// The register carries across calls: start at 0xFFFFFFFF, update over bytes before cut and then
// over the rest, complement at the end, and the result must equal the bitwise reference CRC of the
// whole buffer.
TEST(Crc32, UpdateAgreesWithBitwiseReferenceAcrossPieces) {
    std::mt19937 rng(7);
    for (int round = 0; round < 40; ++round) {
        const std::string bytes = randomBytes(rng() % 5000, rng());
        // An empty buffer takes cut 0, so the modulo never divides by zero.
        const size_t cut = bytes.empty() ? 0 : rng() % bytes.size();
        uint32_t reg = crc32Update(0xFFFFFFFFu, bytes.data(), cut);
        reg = crc32Update(reg, bytes.data() + cut, bytes.size() - cut);
        EXPECT_EQ(~reg, referenceCrc32(bytes));
    }
    // No bytes leaves the register as it was, whatever it holds.
    EXPECT_EQ(crc32Update(0x89ABCDEFu, nullptr, 0), 0x89ABCDEFu);
}

// 3 MiB plus 17 bytes, a size no power-of-two buffer divides, so reading it in pieces ends with a
// short piece.
TEST(Crc32, LargeFileReadInPiecesMatchesWholeBufferCrc) {
    const test_support::TempDir dir("relcheck-test");
    const std::string &folder = dir.path();
    const std::string path = folder + "/big";
    const std::string bytes = randomBytes(3 * 1024 * 1024 + 17, 3);
    writeText(path, bytes);
    uint32_t crc = 0;
    ASSERT_TRUE(fileCrc32(path.c_str(), crc));
    EXPECT_EQ(crc, ~crc32Update(0xFFFFFFFFu, bytes.data(), bytes.size()));
}

// Each name fails for its own reason: nothing there, a directory, a FIFO that must not be waited
// on, and a symlink to itself. Every failure must leave crc at 0x5555AAAA.
TEST(Crc32, FailureLeavesValueAsItWas) {
    const test_support::TempDir dir("relcheck-test");
    const std::string &folder = dir.path();
    const std::string fifo = folder + "/fifo";
    const std::string loop = folder + "/loop";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    // Links loop to its own path, so opening it fails with too many levels of symbolic links.
    ASSERT_EQ(symlink(loop.c_str(), loop.c_str()), 0);
    for (const std::string &name : {folder + "/missing", folder, fifo, loop}) {
        uint32_t crc = 0x5555AAAAu;
        EXPECT_FALSE(fileCrc32(name.c_str(), crc)) << name;
        EXPECT_EQ(crc, 0x5555AAAAu) << name;
    }
}

// A relative name stays in the folder unless a .. component climbs out; ..a and a.. are plain
// names, absolute names are refused, and sub/.. is refused although it lands on the folder itself.
TEST(FileAccess, NamesThatStayInTheFolder) {
    const std::pair<const char *, bool> cases[] = {
        {"a.bin", true},   {"sub/a.bin", true},    {"..a", true},   {"a..", true},
        {"./a", true},     {"/etc/passwd", false}, {"../a", false}, {"sub/../../a", false},
        {"sub/..", false}, {"..", false},
    };
    for (const auto &[name, inside] : cases)
        EXPECT_EQ(staysInFolder(name), inside) << name;
}

// ---- Value texts -------------------------------------------------------------------------------

TEST(ValueText, HexTextHasAtLeastSixDigitsAndNoLeadingZeroBeyond) {
    // Upper-case hex, zero-padded to six digits and no further: 0xABCDE gives 0ABCDE, while
    // 0x1000000 needs seven digits and gets 1000000 unpadded.
    const std::pair<uint32_t, const char *> cases[] = {
        {0x0u, "000000"},          {0xABCDEu, "0ABCDE"},      {0xFFFFFFu, "FFFFFF"},
        {0x1000000u, "1000000"},   {0xF000000u, "F000000"},   {0x10000000u, "10000000"},
        {0xDEADBEEFu, "DEADBEEF"}, {0xFFFFFFFFu, "FFFFFFFF"},
    };
    for (const auto &[value, text] : cases)
        EXPECT_EQ(hexText(value), text);
}

// Letters match in either case, but otherwise the texts must be equal: 000ABCDE and 0ABCDE differ
// though they hold the same number, as do a trailing blank, and an empty text against 000000.
TEST(ValueText, ComparisonIgnoresCaseButNotPadding) {
    EXPECT_TRUE(sameValueText("deadbeef", "DEADBEEF"));
    EXPECT_TRUE(sameValueText("0aBcDe", "0ABCDE"));
    EXPECT_FALSE(sameValueText("000ABCDE", "0ABCDE"));
    EXPECT_FALSE(sameValueText("0ABCDE ", "0ABCDE"));
    EXPECT_FALSE(sameValueText("", "000000"));
}

// ---- Info file lines, count and entries --------------------------------------------------------

TEST(InfoLines, SplittingRules) {
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    };
    // CR LF or a lone CR ends a line, a lone LF stays inside it, and a final line end adds no
    // empty line. In a, CR, CR LF, b the CR ends a and the CR LF ends an empty line. A NUL inside
    // a line drops the rest of that line; a NUL at the start of a line ends the text, so NUL then
    // abc has no lines.
    const Case cases[] = {
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\r\nb", {"a", "b"}},
        {"a\r\n\r\n", {"a", ""}},
        {"a\rb", {"a", "b"}},
        {"a\nb\nc\n", {"a\nb\nc\n"}},
        {"a\r\n\nb", {"a", "\nb"}},
        {"a\r\r\nb", {"a", "", "b"}},
        {"", {}},
        {"\r\n", {""}},
        {std::string("a\0b\r\nc", 6), {"a", "c"}},
        {std::string("a\r\n\0b\r\nc", 8), {"a"}},
        {std::string("\0abc", 4), {}},
    };
    for (const auto &c : cases) {
        const InfoLines lines = splitInfoLines(c.text);
        ASSERT_EQ(lines.count(), static_cast<long long>(c.lines.size())) << c.text;
        for (size_t i = 0; i < c.lines.size(); ++i)
            EXPECT_EQ(lines.line(static_cast<long long>(i)), c.lines[i]) << c.text;
        // Any index outside 0 to count() - 1, however far negative, reads as an empty line, so
        // indexes computed from a bad count never go out of bounds.
        EXPECT_EQ(lines.line(-1), "");
        EXPECT_EQ(lines.line(lines.count()), "");
        EXPECT_EQ(lines.line(-1000000000000LL), "");
    }
}

// Missing, a directory and a FIFO all give no lines; the FIFO case would hang if the read waited
// for a writer.
TEST_F(ReleaseFolderTest, InfoLinesFromFileOrNothing) {
    writeText("MERvO.nfo", "x\r\ny\r\n");
    EXPECT_EQ(readInfoLines().count(), 2);
    ASSERT_EQ(remove("MERvO.nfo"), 0);
    EXPECT_EQ(readInfoLines().count(), 0);
    ASSERT_EQ(mkdir("MERvO.nfo", 0755), 0);
    EXPECT_EQ(readInfoLines().count(), 0);
    ASSERT_EQ(rmdir("MERvO.nfo"), 0);
    // A FIFO would block a plain open until some writer came along.
    ASSERT_EQ(mkfifo("MERvO.nfo", 0644), 0);
    EXPECT_EQ(readInfoLines().count(), 0);
}

// An optional sign, then the leading digits up to the first other byte: 12abc is 12 and 007 is 7,
// while a leading blank, a lone sign or a doubled sign gives 0.
TEST(InfoLines, ParseCount) {
    const std::pair<const char *, long long> cases[] = {
        {"2", 2},
        {"+7", 7},
        {"-3", -3},
        {" 5", 0},
        {"12abc", 12},
        {"", 0},
        {"-", 0},
        {"--1", 0},
        {"x9", 0},
        {"007", 7},
        {"1000000000", 1000000000},
    };
    for (const auto &[text, count] : cases)
        EXPECT_EQ(parseCount(text), count) << text;
    // Digit runs past the range of long long still read as huge numbers of the right sign instead
    // of wrapping.
    EXPECT_GE(parseCount("99999999999999999999999999"), 1000000000000000000LL);
    EXPECT_LE(parseCount("-99999999999999999999999999"), -1000000000000000000LL);
}

// Every run of digits, however long, reads as its value or the ceiling with the sign kept: a
// count that wrapped round could read as negative or as a small number.
TEST(InfoLines, ParseCountSaturatesLongRunsOfDigits) {
    // 999999999999999999 reads exactly; 1000000000000000000 and anything larger reads as
    // kMaxCount. 18446744073709551617 is 2^64 + 1, which wrapping modulo 2^64 would turn into 1.
    // Leading zeros do not count toward the ceiling, so forty zeros then 12 read as 12.
    const std::pair<std::string, long long> cases[] = {
        {"999999999999999999", 999999999999999999LL},
        {"1000000000000000000", kMaxCount},
        {"1000000000000000001", kMaxCount},
        {"9223372036854775807", kMaxCount},
        {"9223372036854775808", kMaxCount},
        {"9999999999999999999", kMaxCount},
        {"-9999999999999999999", -kMaxCount},
        {"18446744073709551615", kMaxCount},
        {"18446744073709551617:", kMaxCount},
        {"+" + std::string(300, '9'), kMaxCount},
        {"-" + std::string(300, '9') + "x", -kMaxCount},
        {std::string(40, '0') + "12", 12},
    };
    for (const auto &[text, count] : cases)
        EXPECT_EQ(parseCount(text), count) << text;
}

// A file of L lines with count N is well formed when N >= 1 and L >= N + 2: the check line, N
// entries and the count line all lie inside the file. The banner line plays no part.
TEST(InfoLines, LayoutFromCountLine) {
    // checkLine is L - N - 2 and firstEntry the line after it: x, y, c:v, a:v, +1 has L = 5 and N
    // = 1, so checkLine is 2. Bad counts use the same sum: -2 for the empty file, and 1 -
    // kMaxCount for 25 nines, which the ceiling keeps far from the long long limit. A trailing
    // empty line becomes the count line and reads as 0.
    struct Case {
        std::string text;
        long long count;
        long long checkLine;
        bool wellFormed;
    };
    const Case cases[] = {
        {"c:v\r\na:v\r\n1\r\n", 1, 0, true},
        {"c:v\r\na:v\r\nb:v\r\n2", 2, 0, true},
        {"x\r\ny\r\nc:v\r\na:v\r\n+1\r\n", 1, 2, true},
        {"a:v\r\n1\r\n", 1, -1, false},
        {"a:v\r\nb:v\r\n2\r\n", 2, -1, false},
        {"a:v\r\n3\r\n", 3, -3, false},
        {"1\r\n", 1, -2, false},
        {"c:v\r\na:v\r\n0\r\n", 0, 1, false},
        {"c:v\r\na:v\r\n-1:ABCDEF\r\n", -1, 2, false},
        {"c:v\r\na:v\r\n-2\r\n", -2, 3, false},
        {"c:v\r\na:v\r\n1\r\n\r\n", 0, 2, false},
        {"c:v\r\na:v\r\n" + std::string(25, '9'), kMaxCount, 1 - kMaxCount, false},
        {"", 0, -2, false},
    };
    for (const auto &c : cases) {
        const InfoLines lines = splitInfoLines(c.text);
        const InfoLayout layout = readInfoLayout(lines);
        EXPECT_EQ(layout.count, c.count) << c.text;
        EXPECT_EQ(layout.checkLine, c.checkLine) << c.text;
        EXPECT_EQ(layout.firstEntry, c.checkLine + 1) << c.text;
        EXPECT_EQ(layout.wellFormed(), c.wellFormed) << c.text;
        // problem holds a message exactly when the layout is not well formed.
        EXPECT_EQ(layout.problem.empty(), c.wellFormed) << c.text;
    }
}

// The name is everything before the first colon and the value the text after it, cut to 8
// characters; a line without a colon is its own name, and its first 8 characters are its value.
// Blanks around the name are kept.
TEST(InfoLines, SplitEntryAtFirstColon) {
    struct Case {
        const char *line;
        const char *name;
        const char *value;
    };
    const Case cases[] = {
        {"a.bin:ABCDEF", "a.bin", "ABCDEF"},
        {"a:b:c", "a", "b:c"},
        {"x:0123456789", "x", "01234567"},
        {" a :ab", " a ", "ab"},
        {":", "", ""},
        {"noColon123456", "noColon123456", "noColon1"},
        {"abc", "abc", "abc"},
    };
    for (const auto &c : cases) {
        const EntryFields fields = splitEntry(c.line);
        EXPECT_EQ(fields.name, c.name) << c.line;
        EXPECT_EQ(fields.value, c.value) << c.line;
    }
}

// ---- Info file checksum ------------------------------------------------------------------------

TEST(InfoChecksum, BytesUpToCtrlZWithSpaceWeight) {
    // Bytes add as unsigned values, so 0xFF counts 255, up to the first 0x1A, which ends the sum;
    // a blank counts kSpaceWeight instead of its code, and CR LF adds 13 + 10 = 23.
    const std::pair<std::string, uint32_t> cases[] = {
        {"", 0u},
        {"A", 65u},
        {" ", kSpaceWeight},
        {"\r\n", 23u},
        {"\xFF", 255u},
        {"a b", 'a' + kSpaceWeight + 'b'},
        {std::string("ab\x1A"
                     "zz"),
         'a' + 'b'},
        {std::string("\x1A"
                     "ab"),
         0u},
    };
    for (const auto &[bytes, sum] : cases)
        EXPECT_EQ(infoChecksumOf(bytes), sum) << bytes;
    // The sum wraps modulo 2^32.
    const std::string spaces(70000, ' ');
    // The product is taken in 64 bits and cut to 32 bits to give the wrapped sum.
    EXPECT_EQ(infoChecksumOf(spaces), static_cast<uint32_t>(70000ull * kSpaceWeight));
}

TEST_F(ReleaseFolderTest, InfoFileChecksumReadsTheFile) {
    // The random bytes may hold 0x1A; the expected sum comes from infoChecksumOf on the same
    // bytes, so it stops where the file read must stop too.
    const std::string bytes = randomBytes(200000, 11);
    writeText("MERvO.nfo", bytes);
    uint32_t sum = 1;
    ASSERT_TRUE(infoFileChecksum(sum));
    EXPECT_EQ(sum, infoChecksumOf(bytes));
    ASSERT_EQ(remove("MERvO.nfo"), 0);
    // Once the file is gone the call must fail and leave sum at 77.
    sum = 77;
    EXPECT_FALSE(infoFileChecksum(sum));
    EXPECT_EQ(sum, 77u);
}

// ---- verifyRelease -----------------------------------------------------------------------------

class VerifyReleaseTest : public ReleaseFolderTest {
protected:
    // Runs the whole check with no echo stream, every window call recorded in window.
    bool verify() { return verifyRelease(window, nullptr); }
    RecordingWindow window;
};

TEST_F(VerifyReleaseTest, CleanReleaseLogsEveryStepAndAuthenticates) {
    writeText("a.bin", "123456789");
    writeText("b.bin", randomBytes(1000, 1));
    writeText("MERvO.nfo", sealInfo({entryLine("a.bin"), entryLine("b.bin")}));
    EXPECT_TRUE(verify());
    const std::vector<std::string> expected = {
        "Checking started...", kHyphens, "a.bin", " OK!", "b.bin", " OK!", "MERvO.nfo file is OK!"};
    EXPECT_EQ(window.appends, expected);
    // Before any line is logged, the check button is hidden and the log cleared; setting the green
    // 0, 128, 0 status is the last call.
    ASSERT_GE(window.calls.size(), 2u);
    EXPECT_EQ(window.calls[0], "hideCheckButton");
    EXPECT_EQ(window.calls[1], "clearLog");
    EXPECT_EQ(window.calls.back(), "setStatus");
    EXPECT_EQ(window.status, "Release Authenticated");
    EXPECT_EQ(window.statusColour.r, 0);
    EXPECT_EQ(window.statusColour.g, 128);
    EXPECT_EQ(window.statusColour.b, 0);
}

// Each case builds a release in an empty folder; the verdict and, where given, a piece of the log
// are checked.
struct VerdictCase {
    const char *what;
    // build lays out the release in the current folder; logPart is text the log must contain.
    void (*build)();
    bool authenticated;
    const char *logPart;
};

void PrintTo(const VerdictCase &c, std::ostream *os) {
    *os << c.what;
}

// The hand-made values below follow entryLine: a name, a colon, then hexText of the file's CRC XOR
// kReleaseMask.
const VerdictCase kVerdictCases[] = {
    {"lower-case entry and check values match",
     [] {
         writeText("a.bin", randomBytes(300, 2));
         // Both the entry and the check value are lower-case, and sameValueText must still accept
         // them.
         writeText("MERvO.nfo", sealInfo({lower(entryLine("a.bin"))}, true));
     },
     true, "a.bin OK!"},
    {"Ctrl-Z inside a listed file is data",
     [] {
         // The entry is sealed over the first content, then bytes after 0x1A change: a listed
         // file's CRC covers them, unlike the info file's checksum.
         writeText("z.bin", std::string("before\x1A"
                                        "after"));
         writeText("MERvO.nfo", sealInfo({entryLine("z.bin")}));
         writeText("z.bin", std::string("before\x1A"
                                        "AFTER"));
     },
     false, "z.bin CRC Failed"},
    {"bytes after Ctrl-Z in the info file are not checked",
     [] {
         writeText("a.bin", "x");
         // The count has no line end, so the appended 0x1A lands on the count line, where
         // parseCount stops, and the info checksum stops there too.
         const std::string count = "1";
         writeText("MERvO.nfo",
                   sealInfo({entryLine("a.bin")}, false, &count) + "\x1A" + randomBytes(99, 4));
     },
     true, "MERvO.nfo file is OK!"},
    {"entry line without a colon names the whole line and takes its first 8 characters",
     [] {
         // The file's name is also its own entry. value is the masked CRC of its content, and the
         // file is renamed to value, plus .bin when value has 8 digits, so the colonless line's
         // first 8 characters are the value. A 6- or 7-digit value is used alone, since .bin would
         // then fall inside the first 8 characters.
         writeText("seed", "colonless");
         uint32_t crc = 0;
         fileCrc32("seed", crc);
         const std::string value = hexText(crc ^ kReleaseMask);
         const std::string name = value.size() == 8 ? value + ".bin" : value;
         ASSERT_EQ(rename("seed", name.c_str()), 0);
         writeText("MERvO.nfo", sealInfo({name}));
     },
     true, " OK!"},
    {"entry line without a colon naming no file",
     [] { writeText("MERvO.nfo", sealInfo({"nothing-here"})); }, false,
     "nothing-here FILE NOT FOUND"},
    {"8-digit zero-padded value of a 6-digit masked CRC does not match",
     [] {
         // Find content whose masked CRC is below 16^6.
         for (int i = 0;; ++i) {
             // Tries pad0, pad1 and so on until the masked CRC has its top 8 bits clear, so
             // hexText gives exactly six digits.
             const std::string bytes = "pad" + std::to_string(i);
             if (((referenceCrc32(bytes) ^ kReleaseMask) >> 24) == 0) {
                 writeText("p.bin", bytes);
                 break;
             }
         }
         const std::string line = entryLine("p.bin");
         ASSERT_EQ(line.size(), std::string("p.bin:").size() + 6);
         // Pads the six digits to eight with 00; sameValueText compares padding, so the entry must
         // fail. substr(6) skips p.bin and its colon.
         writeText("MERvO.nfo", sealInfo({"p.bin:00" + line.substr(6)}));
     },
     false, "p.bin CRC Failed"},
    {"count 0",
     [] {
         writeText("a.bin", "x");
         // The count line reads 0, which is not a count above 0.
         const std::string count = "0\r\n";
         writeText("MERvO.nfo", sealInfo({entryLine("a.bin")}, false, &count));
     },
     false, "- Verification failed."},
    {"negative count",
     [] {
         writeText("a.bin", "x");
         // The count line reads -1, which is not a count above 0.
         const std::string count = "-1\r\n";
         writeText("MERvO.nfo", sealInfo({entryLine("a.bin")}, false, &count));
     },
     false, "- Verification failed."},
    {"fewest lines a release can have: info check line, one entry, count",
     [] {
         writeText("a.bin", "x");
         // Three lines in all, so checkLine is 3 - 1 - 2 = 0; selfCheckValue supplies the value
         // for the check line from this head and tail.
         const std::string tail = "\r\n" + entryLine("a.bin") + "\r\n1\r\n";
         const std::string head = "MERvO.nfo:";
         writeText("MERvO.nfo", head + selfCheckValue(head, tail) + tail);
     },
     true, "a.bin OK!MERvO.nfo file is OK!"},
    {"any text before the info check line's colon",
     [] {
         writeText("a.bin", "x");
         const std::string tail = "\r\n" + entryLine("a.bin") + "\r\n1\r\n";
         // Only the text after the check line's colon is compared, so anything may stand before
         // it.
         const std::string head = "Sealed 2024 by QFL, checksum:";
         writeText("MERvO.nfo", head + selfCheckValue(head, tail) + tail);
     },
     true, "MERvO.nfo file is OK!"},
    {"entries from line 0 leave no line for the info check",
     [] {
         writeText("a.bin", "x");
         // Two lines with a count of 1 give checkLine 2 - 1 - 2 = -1.
         writeText("MERvO.nfo", entryLine("a.bin") + "\r\n1\r\n");
     },
     false, "- MERvO.nfo is too short for the 1 files its last line counts."},
    {"count line of -1 holding the info file's own checksum",
     [] {
         writeText("a.bin", "x");
         // Three lines with count -1 put checkLine at 3 + 1 - 2 = 2, the count line itself, whose
         // value is made to match; only the rule that the count must be above 0 refuses a file
         // that would read no entry.
         const std::string head = "banner\r\n" + entryLine("a.bin") + "\r\n-1:";
         writeText("MERvO.nfo", head + selfCheckValue(head, "\r\n") + "\r\n");
     },
     false, "- MERvO.nfo lists no files: its last line is not a count above 0."},
    {"count of 19 digits holding the info file's own checksum",
     [] {
         writeText("a.bin", "x");
         const std::string head = "banner\r\n" + entryLine("a.bin") + "\r\n9999999999999999999:";
         writeText("MERvO.nfo", head + selfCheckValue(head, "\r\n") + "\r\n");
     },
     false, "- MERvO.nfo is too short for the 1000000000000000000 files its last line counts."},
    {"count larger than the file",
     [] {
         writeText("a.bin", "x");
         const std::string count = "40\r\n";
         writeText("MERvO.nfo", sealInfo({entryLine("a.bin")}, false, &count));
     },
     false, " FILE NOT FOUND"},
    {"trailing empty line after the count line",
     [] {
         writeText("a.bin", "x");
         // The extra CR LF adds an empty last line, which becomes the count line and reads as 0.
         writeText("MERvO.nfo", sealInfo({entryLine("a.bin")}) + "\r\n");
     },
     false, "- Verification failed."},
    {"line-feed-only info file is one line",
     [] {
         writeText("a.bin", "x");
         std::string text = sealInfo({entryLine("a.bin")});
         // With every CR dropped only LFs remain, and a lone LF ends no line, so the whole file is
         // one line.
         std::string lf;
         for (char c : text) {
             if (c != '\r')
                 lf.push_back(c);
         }
         writeText("MERvO.nfo", lf);
     },
     false, "- Verification failed."},
    {"one changed byte in a listed file",
     [] {
         writeText("a.bin", "payload");
         writeText("MERvO.nfo", sealInfo({entryLine("a.bin")}));
         writeText("a.bin", "pAyload");
     },
     false, "a.bin CRC Failed"},
    {"one changed byte in the info file's banner",
     [] {
         writeText("a.bin", "payload");
         std::string text = sealInfo({entryLine("a.bin")});
         // Flips the low bit of the fourth byte, inside the banner, so only the info file's own
         // check can notice.
         text[3] = static_cast<char>(text[3] ^ 1);
         writeText("MERvO.nfo", text);
     },
     false, "MERvO.nfo check failed"},
    {"a directory named like a listed file",
     [] {
         writeText("d", "x");
         writeText("MERvO.nfo", sealInfo({entryLine("d")}));
         // The entry was sealed over a real file, now replaced by a directory of the same name.
         ASSERT_EQ(remove("d"), 0);
         ASSERT_EQ(mkdir("d", 0755), 0);
     },
     false, "d FILE NOT FOUND"},
    {"a FIFO named like a listed file",
     [] {
         writeText("f", "x");
         writeText("MERvO.nfo", sealInfo({entryLine("f")}));
         // The sealed file is replaced by a FIFO, which must be refused, not waited on.
         ASSERT_EQ(remove("f"), 0);
         ASSERT_EQ(mkfifo("f", 0644), 0);
     },
     false, "f FILE NOT FOUND"},
    {"a symlink loop named like a listed file",
     [] {
         writeText("s", "x");
         writeText("MERvO.nfo", sealInfo({entryLine("s")}));
         ASSERT_EQ(remove("s"), 0);
         // s and t point at each other, so opening s fails.
         ASSERT_EQ(symlink("t", "s"), 0);
         ASSERT_EQ(symlink("s", "t"), 0);
     },
     false, "s FILE NOT FOUND"},
    {"a device named like a listed file",
     [] { writeText("MERvO.nfo", sealInfo({"/dev/zero:000000"})); }, false,
     "/dev/zero FILE NOT FOUND"},
    {"a name reaching outside the folder",
     [] {
         writeText("outside.bin", "outside");
         // The info file goes inside release while outside.bin sits in its parent, so
         // ../outside.bin names a real file that must still be refused.
         ASSERT_EQ(mkdir("release", 0755), 0);
         ASSERT_EQ(chdir("release"), 0);
         writeText("MERvO.nfo", sealInfo({entryLine("../outside.bin")}));
     },
     false, "../outside.bin FILE NOT FOUND"},
    {"an absolute name",
     [] {
         // The absolute path of a real file in this folder; absolute names are refused even when
         // they lead inside it.
         char here[4096];
         ASSERT_NE(getcwd(here, sizeof here), nullptr);
         writeText("abs.bin", "absolute");
         writeText("MERvO.nfo", sealInfo({entryLine(std::string(here) + "/abs.bin")}));
     },
     false, "/abs.bin FILE NOT FOUND"},
    {"no info file", [] {}, false, "- MERvO.nfo has no lines (missing, unreadable or empty)."},
    {"info file of random bytes", [] { writeText("MERvO.nfo", randomBytes(100000, 5)); }, false,
     "- Verification failed."},
    {"info file of NUL bytes", [] { writeText("MERvO.nfo", std::string(5000, '\0')); }, false,
     "- Verification failed."},
};

class VerdictTest : public ReleaseFolderTest, public ::testing::WithParamInterface<VerdictCase> {};

TEST_P(VerdictTest, Verdict) {
    const VerdictCase &c = GetParam();
    // An ASSERT inside build only returns from the lambda; HasFatalFailure stops the test before
    // it checks a half-built release.
    c.build();
    if (HasFatalFailure())
        return;
    RecordingWindow window;
    // The log is printed whenever the verdict is wrong.
    EXPECT_EQ(verifyRelease(window, nullptr), c.authenticated) << window.log;
    EXPECT_TRUE(window.buttonHidden);
    EXPECT_EQ(window.status,
              c.authenticated ? "Release Authenticated" : "Release Authentication FAILED");
    EXPECT_EQ(window.statusColour.r, c.authenticated ? 0 : 255);
    EXPECT_EQ(window.statusColour.g, c.authenticated ? 128 : 0);
    EXPECT_TRUE(contains(window.log, c.logPart)) << window.log;
    // The closing failure line appears exactly when the release is not authenticated.
    EXPECT_EQ(contains(window.log, "- Verification failed."), !c.authenticated) << window.log;
}

// Same naming rule as the start-up tests: every character other than a letter or digit becomes an
// underscore.
std::string caseName(const char *what) {
    std::string name;
    for (const char *p = what; *p; ++p)
        name.push_back(std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(Releases, VerdictTest, ::testing::ValuesIn(kVerdictCases),
                         [](const ::testing::TestParamInfo<VerdictCase> &info) {
                             return caseName(info.param.what);
                         });

TEST_F(VerifyReleaseTest, MissingFirstFileStillListsLaterNamesUnread) {
    writeText("b.bin", "b");
    writeText("c.bin", "c");
    // a.bin is missing, so b.bin and c.bin must be listed as not checked without being read,
    // though both would match.
    writeText("MERvO.nfo", sealInfo({"a.bin:000000", entryLine("b.bin"), entryLine("c.bin")}));
    EXPECT_FALSE(verify());
    const std::vector<std::string> expected = {
        "Checking started...", kHyphens, "a.bin",        " FILE NOT FOUND",       "b.bin",
        " NOT CHECKED",        "c.bin",  " NOT CHECKED", "- Verification failed."};
    EXPECT_EQ(window.appends, expected);
}

// A genuine release, one listed file changed, and the count line rewritten to carry the info
// file's own checksum: no entry would be read and the count line would pass as the check line.
TEST_F(VerifyReleaseTest, NegativeCountForgeryOfAGenuineReleaseFails) {
    writeText("brumvex.so", randomBytes(5000, 12));
    writeText("presets.bin", "programs");
    writeText("MERvO.nfo", composeInfo({"brumvex.so", "presets.bin"}, "Brumvex 0.1"));
    {
        // Proves the release genuine before it is changed; the block keeps this window apart from
        // the fixture's.
        RecordingWindow genuine;
        ASSERT_TRUE(verifyRelease(genuine, nullptr)) << genuine.log;
    }
    // One byte appended to a listed file, so any real entry check would fail.
    writeText("brumvex.so", test_support::readText("brumvex.so") + "!");
    forgeNegativeCount();
    if (HasFatalFailure())
        return;
    // The forgery is real: its count line holds the value the info file check computes.
    const InfoLines lines = readInfoLines();
    uint32_t sum = 0;
    ASSERT_TRUE(infoFileChecksum(sum));
    ASSERT_EQ(parseCount(lines.line(lines.count() - 1)), -1);
    ASSERT_TRUE(sameValueText(splitEntry(lines.line(lines.count() - 1)).value,
                              hexText(sum ^ kReleaseMask)));

    EXPECT_FALSE(verify()) << window.log;
    EXPECT_EQ(window.status, "Release Authentication FAILED");
    EXPECT_EQ(window.statusColour.r, 255);
    // The verdict comes from the count alone: no entry is named and the info file is never
    // checked.
    const std::vector<std::string> expected = {
        "Checking started...", kHyphens,
        "- MERvO.nfo lists no files: its last line is not a count above 0.",
        "- Verification failed."};
    EXPECT_EQ(window.appends, expected);
}

TEST_F(VerifyReleaseTest, InfoFileIsCheckedOnlyWhenEveryEntryPassed) {
    writeText("a.bin", "a");
    std::string text = sealInfo({entryLine("a.bin")});
    // Breaks the info file as well, so a MERvO.nfo line would show if its check ran after the
    // failed entry.
    text[0] = 'X';
    writeText("MERvO.nfo", text);
    writeText("a.bin", "changed");
    EXPECT_FALSE(verify());
    EXPECT_FALSE(contains(window.log, "MERvO.nfo")) << window.log;
}

TEST_F(VerifyReleaseTest, BillionEntryCountFailsWithShortLog) {
    writeText("a.bin", "x");
    const std::string count = "1000000000\r\n";
    writeText("MERvO.nfo", sealInfo({entryLine("a.bin")}, false, &count));
    EXPECT_FALSE(verify());
    // A count of 10^9 must not produce 10^9 log lines.
    EXPECT_LT(window.log.size(), 100000u);
    EXPECT_TRUE(contains(window.log, " FILE NOT FOUND"));
    // Lines 0 to L-2 hold entries; the other entries have no line, the first of them is read.
    const long long withoutLine = 1000000000LL - (readInfoLines().count() - 1);
    EXPECT_TRUE(contains(window.log, "(" + std::to_string(withoutLine - 1) +
                                         " more entries without a line) NOT CHECKED"))
        << window.log;
}

TEST_F(VerifyReleaseTest, ManyUnreadEntriesAreSummarised) {
    std::vector<std::string> lines;
    for (int i = 0; i < 5000; ++i)
        lines.push_back("missing" + std::to_string(i) + ":000000");
    // missing0 is read and not found, missing1 to missing1000 are listed as not checked, and the
    // remaining 5000 - 1 - 1000 = 3999 share one summary line.
    writeText("MERvO.nfo", sealInfo(lines));
    EXPECT_FALSE(verify());
    EXPECT_TRUE(contains(window.log, "missing0 FILE NOT FOUND"));
    EXPECT_TRUE(contains(window.log, "missing1000 NOT CHECKED"));
    EXPECT_FALSE(contains(window.log, "missing1001 NOT CHECKED"));
    EXPECT_TRUE(contains(window.log, "(3999 more entries) NOT CHECKED")) << window.log.size();
}

TEST_F(VerifyReleaseTest, LogGoesToEchoLineByLineWithControlBytesMasked) {
    writeText("a.bin", "a");
    // A listed name holding 0x1B, which must not reach the echo stream as it is.
    const std::string hostile = "b\x1B[2Jx";
    writeText("MERvO.nfo", sealInfo({entryLine("a.bin"), hostile + ":000000"}));
    // The echo goes to a temporary file, read back from the start once the check is done.
    std::FILE *echo = std::tmpfile();
    ASSERT_NE(echo, nullptr);
    EXPECT_FALSE(verifyRelease(window, echo));
    std::rewind(echo);
    std::string out;
    for (int c; (c = std::fgetc(echo)) != EOF;)
        out.push_back(static_cast<char>(c));
    std::fclose(echo);
    // Each logged line is written with its pieces joined and one line end, 0x1B shows as ?, and
    // the status follows the log.
    EXPECT_EQ(out, "Checking started...\n" + kHyphens +
                       "\na.bin OK!\nb?[2Jx FILE NOT FOUND\n- Verification failed.\n"
                       "Release Authentication FAILED\n");
    // The window's log keeps the bytes as listed.
    EXPECT_TRUE(contains(window.log, hostile));
}

// Root opens any file for writing, so the check runs as an unprivileged user where it can: the
// file's permission then really refuses write access, and the release must still verify.
TEST_F(VerifyReleaseTest, ReadOnlyFileVerifies) {
    writeText("ro.bin", "read only");
    writeText("MERvO.nfo", sealInfo({entryLine("ro.bin")}));
    ASSERT_EQ(chmod("ro.bin", 0444), 0);
    ASSERT_EQ(chmod("MERvO.nfo", 0444), 0);
    // The folder must be searchable by the unprivileged user of the child.
    ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
    // Without root the file mode already refuses write access, which is checked before the
    // verdict.
    if (geteuid() != 0) {
        errno = 0;
        EXPECT_LT(open("ro.bin", O_RDWR), 0);
        EXPECT_EQ(errno, EACCES);
        EXPECT_TRUE(verify()) << window.log;
        return;
    }
    // Root runs the check in a child that gives up root, leaving the parent's privileges
    // untouched.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const gid_t nogroup = 65534;
        // Supplementary groups, then group, then user: once the user is changed, the process can
        // no longer change its groups.
        if (setgroups(1, &nogroup) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
            _exit(10);
        if (chdir(folder.c_str()) != 0)
            _exit(11);
        if (open("ro.bin", O_RDWR) >= 0 || errno != EACCES)
            _exit(12); // write access not refused: the test would prove nothing
        RecordingWindow unprivileged;
        // _exit leaves the child without running the copied test framework's exit handlers; its
        // status carries the verdict.
        _exit(verifyRelease(unprivileged, nullptr) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: verdict failed; 10-12: set-up of the test";
}

// ---- What a failed check tells ----------------------------------------------------------------

namespace {

std::string repeated(const std::string &text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

const std::string kMountain = "\xE5\xB1\xB1"; // one character, three bytes

} // namespace

// Each case builds a release in an empty folder; the window's text under the verdict and the exit
// code a check without a window gives are checked.
struct FailureReportCase {
    const char *what;
    void (*build)();
    std::string shown; // empty: nothing shown
    // exitCodeOf gives 0 for an authentic release, 1 when an entry or the info check failed, and 2
    // when the info file cannot describe a release.
    int exitCode;
};

void PrintTo(const FailureReportCase &c, std::ostream *os) {
    *os << c.what;
}

const FailureReportCase kFailureReportCases[] = {
    {"authentic",
     [] {
         writeText("a.bin", "a");
         writeText("MERvO.nfo", sealInfo({entryLine("a.bin")}));
     },
     "", 0},
    {"first of three changed",
     [] {
         for (const char *name : {"a.bin", "b.bin", "c.bin"})
             writeText(name, name);
         writeText("MERvO.nfo",
                   sealInfo({entryLine("a.bin"), entryLine("b.bin"), entryLine("c.bin")}));
         // a.bin fails first, so b.bin and c.bin are counted as not checked.
         writeText("a.bin", "A.bin");
     },
     "a.bin: CRC Failed\n2 more files not checked", 1},
    {"last of three missing",
     [] {
         for (const char *name : {"a.bin", "b.bin"})
             writeText(name, name);
         // c.bin is last, so no count of unchecked files follows.
         writeText("MERvO.nfo", sealInfo({entryLine("a.bin"), entryLine("b.bin"), "c.bin:000000"}));
     },
     "c.bin: FILE NOT FOUND", 1},
    {"info file changed",
     [] {
         writeText("a.bin", "a");
         std::string info = sealInfo({entryLine("a.bin")});
         // Changing the first byte leaves every entry passing and fails only the info file's
         // check.
         info[0] = static_cast<char>(info[0] ^ 1);
         writeText("MERvO.nfo", info);
     },
     "MERvO.nfo: check failed", 1},
    {"empty listed name", [] { writeText("MERvO.nfo", sealInfo({":000000"})); },
     "\"\": FILE NOT FOUND", 1},
    {"control bytes in a listed name",
     [] { writeText("MERvO.nfo", sealInfo({"b\x1B[2J\x7Fx:000000"})); }, "b?[2J?x: FILE NOT FOUND",
     1},
    // Beyond the thousand listed in the log: every entry not read is counted.
    {"five thousand missing",
     [] {
         std::vector<std::string> lines;
         for (int i = 0; i < 5000; ++i)
             lines.push_back("missing" + std::to_string(i) + ":000000");
         writeText("MERvO.nfo", sealInfo(lines));
     },
     "missing0: FILE NOT FOUND\n4999 more files not checked", 1},
    // Shortened by characters, never inside one: 13 from the start and 28 from the end.
    {"long name outside ASCII",
     [] {
         // Fifty three-byte characters plus .bin make 54 characters; the failure keeps the first
         // 13 and the last 28, which are 24 of them and .bin.
         const std::string name = repeated(kMountain, 50) + ".bin";
         writeText(name, "x");
         writeText("MERvO.nfo", sealInfo({entryLine(name)}));
         writeText(name, "y");
     },
     repeated(kMountain, 13) + "..." + repeated(kMountain, 24) + ".bin: CRC Failed", 1},
    // The info file cannot describe a release: its problem, over two lines of the window.
    {"count beyond the file",
     [] {
         writeText("a.bin", "x");
         // The problem is wrapped at a blank, between last and line, onto the second line.
         const std::string count = "1000000000\r\n";
         writeText("MERvO.nfo", sealInfo({entryLine("a.bin")}, false, &count));
     },
     "MERvO.nfo is too short for the 1000000000 files its last\nline counts.", 2},
    {"no info file", [] { writeText("a.bin", "x"); },
     "MERvO.nfo has no lines (missing, unreadable or empty).", 2},
};

class FailureReportTest : public ReleaseFolderTest,
                          public ::testing::WithParamInterface<FailureReportCase> {};

TEST_P(FailureReportTest, TellsTheFirstFailureAndHowManyWereNotChecked) {
    const FailureReportCase &c = GetParam();
    c.build();
    if (HasFatalFailure())
        return;
    RecordingWindow window;
    // checkRelease gives the verdict and fills window.failure; exitCodeOf turns the verdict into
    // the exit code.
    const CheckOutcome outcome = checkRelease(window, nullptr);
    EXPECT_EQ(window.failure, c.shown) << window.log;
    EXPECT_EQ(exitCodeOf(outcome.verdict), c.exitCode);
    // Only a failure that shows text must end with showFailure.
    if (!c.shown.empty()) {
        EXPECT_EQ(window.calls.back(), "showFailure");
        EXPECT_EQ(window.status, "Release Authentication FAILED");
    }
    // Every line fits the window.
    size_t lines = 0;
    // Splits the failure text at each line end; start <= size keeps a final line, and an empty
    // text counts no lines.
    for (size_t start = 0; start <= window.failure.size() && !window.failure.empty(); ++lines) {
        // find gives npos on the last line, which min turns into the text's end.
        const size_t end = std::min(window.failure.find('\n', start), window.failure.size());
        size_t characters = 0;
        for (size_t i = start; i < end; ++i)
            characters += (static_cast<unsigned char>(window.failure[i]) & 0xC0) != 0x80;
        EXPECT_LE(characters, kFailureLineLength);
        start = end + 1;
    }
    EXPECT_LE(lines, kFailureLines);
}

INSTANTIATE_TEST_SUITE_P(Releases, FailureReportTest, ::testing::ValuesIn(kFailureReportCases),
                         [](const ::testing::TestParamInfo<FailureReportCase> &info) {
                             return caseName(info.param.what);
                         });
