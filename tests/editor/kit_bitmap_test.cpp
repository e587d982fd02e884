// BMP decoding of the kit: row order, row padding, colour order, and files it must refuse.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "editor/kit/bitmap.h"

using brumvex::CBitmap;

namespace {

// A BMP file of width × height pixels given top row first as 0xRRGGBB, stored bottom-up unless
// topDown, each row padded to four bytes.
std::vector<unsigned char> bmpFile(int width, int height, const std::vector<uint32_t> &rgb,
                                   bool topDown = false, int bits = 24) {
    // Each pixel takes three bytes at 24 bits and four at 32, so the stride for the three-pixel
    // rows below is 9 bytes padded up to 12 at 24 bits, and exactly 12 with no padding at 32 bits.
    const int bytesPerPixel = bits / 8;
    const size_t stride = (static_cast<size_t>(width) * bytesPerPixel + 3) & ~size_t{3};
    // The 54 header bytes are the 14-byte file header followed by the 40-byte info header; the
    // pixel rows start right after them.
    std::vector<unsigned char> out(54 + stride * height, 0);
    auto put = [&](size_t at, uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            out[at + i] = static_cast<unsigned char>(v >> (8 * i));
    };
    // Fields are written little-endian at their standard offsets: file size, pixel offset, info
    // header size, width, height, planes and bits per pixel; compression stays zero.
    out[0] = 'B';
    out[1] = 'M';
    put(2, static_cast<uint32_t>(out.size()), 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, static_cast<uint32_t>(width), 4);
    // A negative height marks the rows as stored top row first; a positive one means the last
    // stored row is the top of the picture.
    put(22, static_cast<uint32_t>(topDown ? -height : height), 4);
    put(26, 1, 2);
    put(28, static_cast<uint32_t>(bits), 2);
    for (int y = 0; y < height; ++y) {
        // The index y counts picture rows from the top, while row counts stored rows. For a
        // bottom-up file of height 2, picture row 0 is stored second.
        const int row = topDown ? y : height - 1 - y;
        for (int x = 0; x < width; ++x) {
            const uint32_t p = rgb[static_cast<size_t>(y * width + x)];
            unsigned char *dst = out.data() + 54 + stride * row + x * bytesPerPixel;
            // Bytes go blue, green, red. At 32 bits the fourth byte of each pixel stays zero.
            dst[0] = p & 0xFF;
            dst[1] = (p >> 8) & 0xFF;
            dst[2] = (p >> 16) & 0xFF;
        }
    }
    return out;
}

const std::vector<uint32_t> kPixels = {0x112233, 0x445566, 0x778899,  // top row
                                       0xAABBCC, 0xDDEEFF, 0x102030}; // bottom row

} // namespace

TEST(KitBitmap, DecodesRowsInOrderWithTheirPadding) {
    for (bool topDown : {false, true}) {
        for (int bits : {24, 32}) {
            const std::vector<unsigned char> file = bmpFile(3, 2, kPixels, topDown, bits);
            int width = 0, height = 0;
            std::vector<uint32_t> pixels;
            // The decoder must give the pixels top row first, whatever the stored order, with the
            // alpha byte set to opaque.
            ASSERT_TRUE(CBitmap::decodeBmp(file.data(), file.size(), width, height, pixels))
                << topDown << " " << bits;
            ASSERT_EQ(width, 3);
            ASSERT_EQ(height, 2);
            for (size_t i = 0; i < kPixels.size(); ++i)
                EXPECT_EQ(pixels[i], 0xFF000000u | kPixels[i]) << i;
        }
    }
}

TEST(KitBitmap, RefusesWhatItCannotRead) {
    const std::vector<unsigned char> good = bmpFile(3, 2, kPixels);
    // Each case spoils one copy of a valid 3×2 file. Cutting to 40 bytes ends inside the 54-byte
    // header. Byte 30 is the low byte of the compression field. Setting byte 11 to 0x40 moves the
    // pixel offset to 54 + 0x40·256 = 16438, past the file's end. Setting byte 21 to 0x7F puts
    // 0x7F in the width's top byte, giving more than two thousand million pixels per row.
    const struct {
        const char *what;
        void (*spoil)(std::vector<unsigned char> &);
    } cases[] = {
        {"cut inside the pixels", [](std::vector<unsigned char> &f) { f.resize(f.size() - 1); }},
        {"cut inside the header", [](std::vector<unsigned char> &f) { f.resize(40); }},
        {"not BM", [](std::vector<unsigned char> &f) { f[1] = 'X'; }},
        {"8 bits per pixel", [](std::vector<unsigned char> &f) { f[28] = 8; }},
        {"compressed", [](std::vector<unsigned char> &f) { f[30] = 1; }},
        {"no width", [](std::vector<unsigned char> &f) { f[18] = 0; }},
        {"pixels beyond the end", [](std::vector<unsigned char> &f) { f[11] = 0x40; }},
        {"absurdly wide", [](std::vector<unsigned char> &f) { f[21] = 0x7F; }},
    };
    for (const auto &c : cases) {
        std::vector<unsigned char> file = good;
        c.spoil(file);
        // The outputs are preset to 7 so that the checks below can show a refused file leaves the
        // width untouched and the pixels empty.
        int width = 7, height = 7;
        std::vector<uint32_t> pixels;
        EXPECT_FALSE(CBitmap::decodeBmp(file.data(), file.size(), width, height, pixels)) << c.what;
        EXPECT_EQ(width, 7) << c.what;
        EXPECT_TRUE(pixels.empty()) << c.what;
    }
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    // A null buffer with a zero size must also be refused.
    EXPECT_FALSE(CBitmap::decodeBmp(nullptr, 0, width, height, pixels));
}

TEST(KitBitmap, ResourcesLoadAtTheirSizesAndAnUnknownOneIsEmpty) {
    const struct {
        int id, width, height;
    } cases[] = {{101, 734, 328}, {103, 75, 14}, {104, 75, 14}, {105, 7, 14}, {106, 25, 13}};
    for (const auto &c : cases) {
        const CBitmap bitmap(c.id);
        EXPECT_TRUE(bitmap.isLoaded()) << c.id;
        EXPECT_EQ(bitmap.getWidth(), c.width) << c.id;
        EXPECT_EQ(bitmap.getHeight(), c.height) << c.id;
        int width = 0, height = 0;
        // Asking for only the size must agree with what loading the bitmap reports.
        EXPECT_TRUE(CBitmap::resourceSize(c.id, width, height));
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
    }
    EXPECT_FALSE(CBitmap(102).isLoaded());
    int width = 0, height = 0;
    EXPECT_FALSE(CBitmap::resourceSize(102, width, height));
}
