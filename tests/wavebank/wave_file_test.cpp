// The ".dat" waveform file: round trip, layout, refusal of corrupt files, and write failures.
#include "test_support.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

#include "wavebank/builtin_waves.h"
#include "wavebank/wave_tools.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace brumvex;

namespace {

using test_support::readText;
using test_support::TempDir;
using test_support::writeText;
using wavebank_test::dat_file_size;
using wavebank_test::expect_same_wave;

using Wave = WavePtr;

// A small record whose written file is 672 bytes, with maxHarm 4 and two tables of size 32: 72 + 4
// x 4 + 2 x (12 + 8 x 35) = 672.
Wave tiny_wave(const char *name = "tiny") {
    const double amplitude[] = {0, 1, 0.5, 0.25, 0.125};
    const double phase[] = {0, 0.1, 0.2, 0.3, 0.4};
    return construct_wave(name, amplitude, phase, 4, 2);
}

// Reads a little-endian 32-bit value, starting from the highest byte at offset + 3.
int32_t get_i32(const std::string &bytes, size_t offset) {
    uint32_t v = 0;
    for (int b = 3; b >= 0; --b)
        v = v << 8 | static_cast<unsigned char>(bytes[offset + b]);
    return static_cast<int32_t>(v);
}

// Writes value little-endian, lowest byte first, over the four bytes at offset.
void put_i32(std::string &bytes, size_t offset, int32_t value) {
    const uint32_t v = static_cast<uint32_t>(value);
    for (int b = 0; b < 4; ++b)
        bytes[offset + b] = static_cast<char>(v >> (8 * b));
}

// lstat does not follow links, so a link to /dev/full or a dangling link still counts as present.
bool exists(const std::string &path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

TEST(WaveFileRoundTrip, EveryBuiltInWaveform) {
    TempDir dir;
    for (int i = 0; i < kBuiltinWaveCount; ++i) {
        const BuiltinWavePtr wd = builtin_wave(i);
        ASSERT_TRUE(write_wave_file(wd.get(), dir.path().c_str())) << wd->waveName;
        const std::string path = dir.file(std::string(wd->waveName) + ".dat");
        // The file must have the size given by dat_file_size and read back equal to the loaded
        // wave.
        EXPECT_EQ(static_cast<long>(readText(path).size()), dat_file_size(wd.get()));
        std::string error;
        Wave back(read_wave_file(path.c_str(), &error));
        ASSERT_NE(back, nullptr) << error;
        expect_same_wave(wd.get(), back.get());
    }
    EXPECT_EQ(readText(dir.file("sawtooth.dat")).size(), 51296u);
    // The sine: 72 + 4 x 1 + 12 + 8 x 515 = 4208.
    EXPECT_EQ(readText(dir.file("sine.dat")).size(), 4208u);
}

TEST(WaveFileRoundTrip, LayoutStoresHfDataBeforeLfData) {
    TempDir dir;
    Wave wd = tiny_wave();
    ASSERT_TRUE(write_wave_file(wd.get(), dir.path().c_str()));
    const std::string bytes = readText(dir.file("tiny.dat"));
    ASSERT_EQ(bytes.size(), 672u);
    // The 64-byte name field is zero-padded after "tiny".
    EXPECT_EQ(bytes.substr(0, 64), std::string("tiny") + std::string(60, '\0'));
    EXPECT_EQ(get_i32(bytes, 64), 4);  // maxHarm
    EXPECT_EQ(get_i32(bytes, 68), 2);  // numTables
    EXPECT_EQ(get_i32(bytes, 72), 0);  // lookup[0]
    EXPECT_EQ(get_i32(bytes, 84), 1);  // lookup[3]
    EXPECT_EQ(get_i32(bytes, 88), 32); // table 0: size, hfHarm, lfHarm
    EXPECT_EQ(get_i32(bytes, 92), 1);
    EXPECT_EQ(get_i32(bytes, 96), 4);
    const WAVETABLE *t0 = wd->table[0];
    float first;
    // hfData starts at 100, after the 12 bytes of table 0's fields. lfData follows its 35 floats,
    // at 100 + 140 = 240.
    std::memcpy(&first, bytes.data() + 100, 4);
    EXPECT_EQ(first, t0->hfData[0]);
    std::memcpy(&first, bytes.data() + 100 + 4 * 35, 4);
    EXPECT_EQ(first, t0->lfData[0]);
    // The two versions differ here, so the order check above cannot pass by chance.
    EXPECT_NE(t0->hfData[0], t0->lfData[0]);
}

TEST(WaveFileRead, MissingFileGivesNone) {
    std::string error;
    EXPECT_EQ(read_wave_file("/nonexistent/wave.dat", &error), nullptr);
    EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
    // A null path gives no record even without an error string.
    EXPECT_EQ(read_wave_file(nullptr), nullptr);
}

TEST(WaveFileRead, EveryTruncationIsRefused) {
    TempDir dir;
    Wave wd = tiny_wave();
    ASSERT_TRUE(write_wave_file(wd.get(), dir.path().c_str()));
    const std::string bytes = readText(dir.file("tiny.dat"));
    const std::string path = dir.file("cut.dat");
    // Every length through the counts and the first table's fields, then a stride through the
    // sample data, then every length just short of the whole file.
    std::vector<size_t> lengths;
    // Lengths up to 104 cut through the header, the lookup, table 0's three fields and its first
    // float. 376..396 spans the end of table 0 and the fields of table 1 at 380. The last eight
    // lengths stop just short of the whole file.
    for (size_t length = 0; length < bytes.size(); ++length)
        if (length <= 104 || length % 11 == 0 || length + 8 >= bytes.size() ||
            (length >= 376 && length <= 396))
            lengths.push_back(length);
    for (size_t length : lengths) {
        writeText(path, bytes.substr(0, length));
        std::string error;
        EXPECT_EQ(read_wave_file(path.c_str(), &error), nullptr) << length;
        EXPECT_FALSE(error.empty()) << length;
    }
}

TEST(WaveFileRead, CorruptCountsAreRefused) {
    // The tiny file: header 0..71, lookup 72..87, table 0 at 88, table 1 at 380 (672 bytes).
    struct Corruption {
        const char *what;
        size_t offset;
        int32_t value;
        const char *reason;
    };
    // "at the bound" counts pass the range check, but the longer lookup or extra tables that
    // follow are not in the file. Table 1's size 33 asks for 8 more bytes than stored, and 31
    // leaves 8 bytes over.
    const Corruption cases[] = {
        {"maxHarm 0", 64, 0, "harmonic count"},
        {"maxHarm negative", 64, -1, "harmonic count"},
        {"maxHarm absurd", 64, kMaxWaveHarmonics + 1, "harmonic count"},
        {"maxHarm at the bound but no data", 64, kMaxWaveHarmonics, "ends early"},
        {"numTables 0", 68, 0, "table count"},
        {"numTables negative", 68, INT_MIN, "table count"},
        {"numTables above 1024", 68, 1025, "table count"},
        {"numTables 1024 but two stored", 68, 1024, "ends early"},
        {"lookup past the tables", 72, 2, "lookup entry"},
        {"lookup negative", 84, -1, "lookup entry"},
        {"size negative", 88, -1, "size"},
        {"size zero", 88, 0, "size"},
        {"size huge", 88, kMaxWaveTableSize + 1, "size"},
        {"size INT_MAX", 88, INT_MAX, "size"},
        {"size larger than stored", 380, 33, "ends early"},
        {"hfHarm zero", 92, 0, "harmonic counts"},
        {"lfHarm below hfHarm", 96, 0, "harmonic counts"},
        {"size smaller than stored", 380, 31, "after the last table"},
    };
    TempDir dir;
    Wave wd = tiny_wave();
    ASSERT_TRUE(write_wave_file(wd.get(), dir.path().c_str()));
    const std::string bytes = readText(dir.file("tiny.dat"));
    const std::string path = dir.file("bad.dat");
    for (const Corruption &c : cases) {
        std::string bad = bytes;
        // Each case changes one count in a fresh copy, so only one fault is present at a time.
        put_i32(bad, c.offset, c.value);
        writeText(path, bad);
        std::string error;
        EXPECT_EQ(read_wave_file(path.c_str(), &error), nullptr) << c.what;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    }

    std::string unterminated = bytes;
    // The name field has no zero byte at all.
    unterminated.replace(0, 64, std::string(64, 'a'));
    writeText(path, unterminated);
    std::string error;
    EXPECT_EQ(read_wave_file(path.c_str(), &error), nullptr);
    EXPECT_NE(error.find("zero-terminated"), std::string::npos) << error;

    // A single extra byte after the last table is enough to refuse the file.
    writeText(path, bytes + std::string(1, '\0'));
    EXPECT_EQ(read_wave_file(path.c_str(), &error), nullptr);
    EXPECT_NE(error.find("after the last table"), std::string::npos) << error;

    // The unchanged bytes still read back equal, so the refusals above come from the changes and
    // not from the copying.
    writeText(path, bytes);
    Wave good(read_wave_file(path.c_str(), &error));
    ASSERT_NE(good, nullptr) << error;
    expect_same_wave(wd.get(), good.get());
}

// A NaN or infinity in the tables would reach the generated source as "nanf" or "inff", which
// does not compile, and the plug-in's oscillators as noise-free silence or overflow.
TEST(WaveFileRead, NonFiniteSamplesAreRefused) {
    // The tiny file: table 0 hfData at 100, lfData at 240; table 1 hfData at 392, lfData at 532;
    // 35 values each.
    struct Case {
        const char *what;
        size_t offset;
        uint32_t bits;
        bool accepted;
        const char *reason;
    };
    // 668 is the last four bytes of the file: 532 + 4 x 34, table 1's last lfData guard. 240 + 4 x
    // 5 is lfData value 5 of table 0.
    const Case cases[] = {
        {"quiet NaN, first value", 100, 0x7FC00000u, false, "table 0: hfData value 0"},
        {"negative NaN with payload", 240 + 4 * 5, 0xFFC00001u, false, "table 0: lfData value 5"},
        {"signalling NaN", 392 + 4 * 17, 0x7F800001u, false, "table 1: hfData value 17"},
        {"plus infinity in the last guard", 668, 0x7F800000u, false, "table 1: lfData value 34"},
        {"minus infinity", 532, 0xFF800000u, false, "table 1: lfData value 0"},
        {"largest finite value", 100, 0x7F7FFFFFu, true, ""},
        {"smallest subnormal", 668, 0x00000001u, true, ""},
    };
    TempDir dir;
    Wave wd = tiny_wave();
    ASSERT_TRUE(write_wave_file(wd.get(), dir.path().c_str()));
    const std::string bytes = readText(dir.file("tiny.dat"));
    ASSERT_EQ(bytes.size(), 672u);
    const std::string path = dir.file("bad.dat");
    for (const Case &c : cases) {
        std::string bad = bytes;
        put_i32(bad, c.offset, static_cast<int32_t>(c.bits));
        writeText(path, bad);
        std::string error;
        Wave back(read_wave_file(path.c_str(), &error));
        // The largest finite value and the smallest subnormal are finite, so they are accepted and
        // no error text is checked.
        EXPECT_EQ(back != nullptr, c.accepted) << c.what;
        if (!c.accepted) {
            EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
            EXPECT_NE(error.find("not a finite number"), std::string::npos)
                << c.what << ": " << error;
        }
    }
}

// Tests run as root, so an unwritable place is a missing folder, a file used as a folder, or
// /dev/full behind a symbolic link (creation succeeds, every write fails).
TEST(WaveFileWrite, FailuresAreReported) {
    TempDir dir;
    Wave wd = tiny_wave();
    const std::string plainFile = dir.file("plain");
    // A plain file that later calls use as if it were a folder.
    writeText(plainFile, "x");
    const std::string full = dir.file("full");
    ASSERT_EQ(mkdir(full.c_str(), 0700), 0);
    // Each output name is a link to /dev/full, so opening it for writing succeeds and the writes
    // fail.
    for (const char *name : {"tiny.dat", "tiny.cpp", "tiny.h"})
        ASSERT_EQ(symlink("/dev/full", (full + "/" + name).c_str()), 0);

    for (const std::string &target : {dir.file("missing/deeper"), plainFile}) {
        EXPECT_FALSE(write_wave_file(wd.get(), target.c_str())) << target;
        EXPECT_FALSE(write_wave_source(wd.get(), target.c_str())) << target;
    }
    EXPECT_FALSE(write_wave_file(wd.get(), full.c_str()));
    // The link made above must be gone as well, so a failed write leaves nothing under the output
    // name.
    EXPECT_FALSE(exists(full + "/tiny.dat"));
    EXPECT_FALSE(write_wave_source(wd.get(), full.c_str()));
    EXPECT_FALSE(exists(full + "/tiny.cpp"));

    // The same record writes into the real folder, so the failures above come from the places and
    // not from the record.
    EXPECT_TRUE(write_wave_file(wd.get(), dir.path().c_str()));
    EXPECT_TRUE(write_wave_source(wd.get(), dir.path().c_str()));
}

TEST(WaveFileWrite, UnusableRecordsAreRefused) {
    TempDir dir;
    // d points into dir's string and stays valid while dir lives.
    const char *d = dir.path().c_str();
    EXPECT_FALSE(write_wave_file(nullptr, d));
    EXPECT_FALSE(write_wave_source(nullptr, d));
    struct Case {
        const char *name;
        bool dat;
        bool source;
    };
    // "1st" and "with-dash" are accepted for the ".dat" file but refused for the source. Only
    // "good_name2" passes both.
    const Case cases[] = {
        {"", false, false},   {"..", false, false},       {"a/b", false, false},
        {"1st", true, false}, {"with-dash", true, false}, {"good_name2", true, true},
    };
    for (const Case &c : cases) {
        Wave wd = tiny_wave(c.name);
        ASSERT_NE(wd, nullptr);
        EXPECT_EQ(write_wave_file(wd.get(), d), c.dat) << "'" << c.name << "'";
        EXPECT_EQ(write_wave_source(wd.get(), d), c.source) << "'" << c.name << "'";
    }
    Wave wd = tiny_wave();
    // 2 equals numTables, so this lookup entry names a table that does not exist.
    wd->lookup[3] = 2;
    EXPECT_FALSE(write_wave_file(wd.get(), d));
    wd->lookup[3] = 1;
    wd->table[1]->size = 0;
    EXPECT_FALSE(write_wave_file(wd.get(), d));
    // Each field is put back before the next change, so every refusal comes from one field alone.
    // The restored record then writes.
    wd->table[1]->size = 32;
    EXPECT_TRUE(write_wave_file(wd.get(), d));
}

TEST(WaveFileWrite, NonFiniteSamplesAreRefused) {
    TempDir dir;
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        int table;
        bool lf;
        int index;
        float value;
    };
    // The positions include index 34, the last guard value, so guards are checked as well as
    // samples.
    const Case cases[] = {
        {0, false, 0, nan},
        {0, true, 7, -nan},
        {1, false, 34, inf},
        {1, true, 34, -inf},
    };
    for (const Case &c : cases) {
        Wave wd = tiny_wave();
        float *data = c.lf ? wd->table[c.table]->lfData : wd->table[c.table]->hfData;
        const float kept = data[c.index];
        data[c.index] = c.value;
        const std::string at =
            "table " + std::to_string(c.table) + (c.lf ? " lf " : " hf ") + std::to_string(c.index);
        EXPECT_FALSE(write_wave_file(wd.get(), dir.path().c_str())) << at;
        EXPECT_FALSE(write_wave_source(wd.get(), dir.path().c_str())) << at;
        // A refused write leaves none of the three files behind.
        for (const char *name : {"tiny.dat", "tiny.cpp", "tiny.h"})
            EXPECT_FALSE(exists(dir.file(name))) << at << " " << name;
        data[c.index] = kept;
        EXPECT_TRUE(write_wave_file(wd.get(), dir.path().c_str())) << at;
        EXPECT_TRUE(write_wave_source(wd.get(), dir.path().c_str())) << at;
        // Removing the files lets the next case start from an empty folder.
        for (const char *name : {"tiny.dat", "tiny.cpp", "tiny.h"})
            std::remove(dir.file(name).c_str());
    }
}

} // namespace
