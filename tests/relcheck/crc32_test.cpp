// Tests of the CRC-32 unit and of reading files for their CRC: every method against zlib's crc32
// for every length, start alignment and way of cutting the bytes into calls. Built for Linux and
// for Windows (run under Wine there).
#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "relcheck/crc32.h"
#include "relcheck/verification.h"
#include "relcheck_fixtures.h"
#include "tests/support/file_bytes.h"

using namespace brumvex::relcheck;
using relcheck_test::ReleaseFolderTest;

namespace {

const Crc32Method kMethods[] = {Crc32Method::Tables, Crc32Method::CarryLess,
                                Crc32Method::WideCarryLess};

// Each method forced, and the method the program itself takes.
struct Updater {
    const char *name;
    uint32_t (*update)(uint32_t, const void *, size_t);
};
const Updater kUpdaters[] = {
    {"tables",
     [](uint32_t crc, const void *bytes, size_t length) {
         return crc32UpdateBy(Crc32Method::Tables, crc, bytes, length);
     }},
    {"carry-less",
     [](uint32_t crc, const void *bytes, size_t length) {
         return crc32UpdateBy(Crc32Method::CarryLess, crc, bytes, length);
     }},
    {"wide carry-less",
     [](uint32_t crc, const void *bytes, size_t length) {
         return crc32UpdateBy(Crc32Method::WideCarryLess, crc, bytes, length);
     }},
    {"crc32Update", crc32Update},
};

const char *nameOf(Crc32Method method) {
    switch (method) {
    case Crc32Method::Tables:
        return "tables";
    case Crc32Method::CarryLess:
        return "carry-less";
    case Crc32Method::WideCarryLess:
        break;
    }
    return "wide carry-less";
}

// zlib's answer, the reference: the standard CRC with its pre- and post-inversion.
uint32_t zlibCrc(const unsigned char *bytes, size_t length) {
    return static_cast<uint32_t>(crc32_z(0, bytes, length));
}

std::vector<unsigned char> randomBytes(size_t size, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<unsigned char> bytes(size);
    for (unsigned char &b : bytes)
        b = static_cast<unsigned char>(rng());
    return bytes;
}

// Contents that random data rarely shows: all zero, all ones, a byte count, a short period.
struct Pattern {
    const char *name;
    unsigned char (*byteAt)(size_t);
};
const Pattern kPatterns[] = {
    {"zeros", [](size_t) -> unsigned char { return 0x00; }},
    {"ones", [](size_t) -> unsigned char { return 0xFF; }},
    {"counting", [](size_t i) -> unsigned char { return static_cast<unsigned char>(i); }},
    {"period 3", [](size_t i) -> unsigned char { return i % 3 == 0 ? 0x80 : 0x01; }},
};

std::vector<unsigned char> patternBytes(const Pattern &pattern, size_t size) {
    std::vector<unsigned char> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = pattern.byteAt(i);
    return bytes;
}

// Lengths 0 to 320 one by one (under, at and over each block and step of the folding), then
// large ones on both sides of powers of two.
std::vector<size_t> testLengths() {
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 320; ++n)
        lengths.push_back(n);
    for (size_t n : {1000, 4095, 4096, 65535, 65536, 65537, 262143, 262159, 1048576 + 63})
        lengths.push_back(n);
    return lengths;
}

} // namespace

TEST(Crc32Unit, TheProcessorsCarryLessMultiplicationIsUsedWhereItExists) {
    const bool narrow = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    const bool wide =
        narrow && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("vpclmulqdq");
    EXPECT_EQ(fastestCrc32Method(), wide     ? Crc32Method::WideCarryLess
                                    : narrow ? Crc32Method::CarryLess
                                             : Crc32Method::Tables);
}

TEST(Crc32Unit, EveryMethodEqualsZlibForEveryLengthAndStartAlignment) {
    const std::vector<size_t> lengths = testLengths();
    const size_t longest = lengths.back() + 16;
    const std::vector<unsigned char> random = randomBytes(longest, 11);
    for (Crc32Method method : kMethods) {
        for (size_t length : lengths) {
            // Big lengths at a few alignments only: the alignment matters at the edges.
            const size_t alignments = length <= 320 ? 16 : 4;
            for (size_t align = 0; align < alignments; ++align) {
                const unsigned char *bytes = random.data() + align * (16 / alignments);
                ASSERT_EQ(~crc32UpdateBy(method, 0xFFFFFFFFu, bytes, length),
                          zlibCrc(bytes, length))
                    << nameOf(method) << ", random bytes, length " << length << ", start "
                    << reinterpret_cast<uintptr_t>(bytes) % 16 << " past a 16-byte boundary";
            }
        }
    }
}

TEST(Crc32Unit, EveryMethodEqualsZlibOnPatternedBytes) {
    for (const Pattern &pattern : kPatterns) {
        const std::vector<unsigned char> bytes = patternBytes(pattern, 1048576 + 79);
        for (Crc32Method method : kMethods) {
            for (size_t length : testLengths()) {
                ASSERT_EQ(~crc32UpdateBy(method, 0xFFFFFFFFu, bytes.data() + 1, length),
                          zlibCrc(bytes.data() + 1, length))
                    << nameOf(method) << ", " << pattern.name << ", length " << length;
            }
        }
    }
}

TEST(Crc32Unit, ChainedCallsEqualOneCallWhereverTheBytesAreCut) {
    const std::vector<unsigned char> bytes = randomBytes(300000, 5);
    const uint32_t whole = zlibCrc(bytes.data(), bytes.size());
    // Piece lengths around the block (16) and step (64) of the folding and the tables' threshold,
    // cycled through until the bytes run out; each list cuts at other offsets.
    const std::vector<std::vector<size_t>> cuttings = {
        {1},        {15, 17},    {63, 1, 64, 65},         {16, 48, 3},        {127, 129, 0},
        {4097, 31}, {200, 7},    {65536, 13, 100000, 77}, {262145, 15},       {5, 262139, 64},
        {0, 320},   {79, 33, 2}, {31, 47, 95, 111, 143},  {1000, 1, 1, 1, 1}, {299999},
    };
    for (const Updater &updater : kUpdaters) {
        for (const auto &pieces : cuttings) {
            uint32_t reg = 0xFFFFFFFFu;
            size_t done = 0;
            for (size_t k = 0; done < bytes.size(); ++k) {
                const size_t piece = std::min(pieces[k % pieces.size()], bytes.size() - done);
                reg = updater.update(reg, bytes.data() + done, piece);
                done += piece;
            }
            EXPECT_EQ(~reg, whole) << updater.name << ", cut into pieces of " << pieces[0]
                                   << " bytes, then the list's others in turn";
        }
    }
}

TEST(Crc32Unit, NoBytesLeaveAnyRegisterAsItWas) {
    for (Crc32Method method : kMethods) {
        EXPECT_EQ(crc32UpdateBy(method, 0x89ABCDEFu, nullptr, 0), 0x89ABCDEFu) << nameOf(method);
        EXPECT_EQ(crc32UpdateBy(method, 0u, nullptr, 0), 0u) << nameOf(method);
    }
}

// One reader through files of every size class in turn: its buffer, sized for the first file,
// must grow for a longer one and still serve a shorter one after it.
TEST_F(ReleaseFolderTest, OneReaderGivesZlibsCrcOfFilesOfEverySizeInTurn) {
    const size_t sizes[] = {0, 1,      17,      4095, 4096,   4097,   262143, 262144,      262145,
                            3, 786765, 1048576, 100,  524288, 524289, 65,     2097152 + 13};
    FileCrcReader reader;
    uint32_t seed = 1;
    for (size_t size : sizes) {
        const std::vector<unsigned char> bytes = randomBytes(size, seed++);
        const std::string name = "f" + std::to_string(size) + ".bin";
        test_support::writeBytes(name, bytes);
        uint32_t crc = 0x5555AAAAu;
        ASSERT_TRUE(reader.crc32(name.c_str(), crc)) << name;
        EXPECT_EQ(crc, zlibCrc(bytes.data(), bytes.size())) << name;
        uint32_t alone = 0x5555AAAAu;
        ASSERT_TRUE(fileCrc32(name.c_str(), alone)) << name;
        EXPECT_EQ(alone, crc) << name;
    }
}
