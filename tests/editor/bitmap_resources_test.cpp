// The editor's compiled-in bitmaps: their BMP headers, their sizes, their bytes against the
// committed files, and a panel whose printing stays clear of every control.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "editor/bitmaps/bitmap_resources.h"
#include "tests/support/file_bytes.h"

namespace {

using brumvex::BitmapResourceBytes;
using brumvex::findBitmapResource;

// Reads a little-endian 32-bit field, the byte order of every BMP header field: the bytes 36 00 00
// 00 give 54.
std::uint32_t le32(const unsigned char *p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}
// Reads a little-endian 16-bit field, such as the plane count and the bits per pixel.
std::uint16_t le16(const unsigned char *p) {
    return std::uint16_t(p[0] | p[1] << 8);
}

// Channels are ints, so sums such as r + g + b in the read-out test cannot wrap; operator== lets
// EXPECT_EQ compare colours.
struct Rgb {
    int r, g, b;
    bool operator==(const Rgb &o) const { return r == o.r && g == o.g && b == o.b; }
};

// Turns a colour into text like "(12, 34, 56)" for failure messages.
std::string describe(Rgb c) {
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) +
           ")";
}

// An uncompressed 24-bit BMP read from its header; `error` says what is wrong with it.
struct Bmp {
    // Empty when parseBmp accepted the data; the other fields are set only then.
    std::string error;
    int width = 0, height = 0;
    // Points into the resource's own bytes at the pixel offset; nothing is copied.
    const unsigned char *pixels = nullptr;
    // Stored bytes per row, each row padded to a multiple of 4.
    std::size_t rowBytes = 0;
    // A positive height in the header means the rows are stored bottom row first.
    bool bottomUp = true;

    // Takes y counted from the top whatever the storage order and swaps the stored blue, green,
    // red order into Rgb. There is no bounds check, so callers keep x and y inside the image.
    // Example: in the 328-row panel, y 0 of a bottom-up file reads stored row 327.
    Rgb at(int x, int y) const {
        const int row = bottomUp ? height - 1 - y : y;
        const unsigned char *p = pixels + std::size_t(row) * rowBytes + std::size_t(x) * 3;
        return {p[2], p[1], p[0]};
    }
};

// Runs the checks in header order and stops at the first that fails, giving its reason in error.
// 54 bytes is the 14-byte file header plus the smallest 40-byte info header.
Bmp parseBmp(BitmapResourceBytes bytes) {
    Bmp bmp;
    const unsigned char *d = bytes.data;
    if (d == nullptr || bytes.size < 54) {
        bmp.error = "shorter than the two BMP headers";
        return bmp;
    }
    if (d[0] != 'B' || d[1] != 'M') {
        bmp.error = "no BM signature";
        return bmp;
    }
    // The size field must equal the resource's length exactly, so extra trailing bytes also fail.
    if (le32(d + 2) != bytes.size) {
        bmp.error = "file size field " + std::to_string(le32(d + 2)) + ", resource has " +
                    std::to_string(bytes.size) + " bytes";
        return bmp;
    }
    // The pixel data offset, the info header size and the signed width and height sit at these
    // fixed header positions.
    const std::uint32_t offset = le32(d + 10);
    const std::uint32_t infoSize = le32(d + 14);
    const auto width = std::int32_t(le32(d + 18));
    const auto height = std::int32_t(le32(d + 22));
    // The info header must be at least the 40-byte form and must end before the pixel data begins.
    if (infoSize < 40 || 14 + infoSize > offset) {
        bmp.error = "info header of " + std::to_string(infoSize) + " bytes";
        return bmp;
    }
    if (le16(d + 26) != 1 || le16(d + 28) != 24) {
        bmp.error = "not one plane of 24 bits per pixel";
        return bmp;
    }
    // Compression method 0 means plain uncompressed rows.
    if (le32(d + 30) != 0) {
        bmp.error = "compressed (method " + std::to_string(le32(d + 30)) + ")";
        return bmp;
    }
    // A negative width is rejected too; only the height may be negative, which means the rows are
    // stored top down.
    if (width <= 0 || height == 0) {
        bmp.error = "empty image";
        return bmp;
    }
    bmp.width = width;
    bmp.height = height < 0 ? -height : height;
    bmp.bottomUp = height > 0;
    // Each pixel takes 3 bytes and the row is rounded up to 4. Width 734 gives 2202 bytes, padded
    // to 2204; width 7 gives 21, padded to 24.
    bmp.rowBytes = (std::size_t(bmp.width) * 3 + 3) / 4 * 4;
    // All padded rows must fit between the offset and the end, so at() never reads past the
    // resource.
    if (offset + bmp.rowBytes * std::size_t(bmp.height) > bytes.size) {
        bmp.error = "pixel rows run past the end";
        return bmp;
    }
    bmp.pixels = d + offset;
    return bmp;
}

struct ResourceCase {
    int id;
    const char *file;
    int width, height;
};

// Each 2x bitmap's id is its 1x id plus 1000, at exactly twice the width and height.
const ResourceCase kResources[] = {
    {101, "panel_101.bmp", 734, 328}, // the panel
    {103, "panel_103.bmp", 75, 14},   // option menu background
    {104, "panel_104.bmp", 75, 14},   // slider track
    {105, "panel_105.bmp", 7, 14},    // slider handle
    {106, "panel_106.bmp", 25, 13},   // value display background
    // The same at twice the size, for the panel at 2x.
    {1101, "panel_1101.bmp", 1468, 656},
    {1103, "panel_1103.bmp", 150, 28},
    {1104, "panel_1104.bmp", 150, 28},
    {1105, "panel_1105.bmp", 14, 28},
    {1106, "panel_1106.bmp", 50, 26},
};

// Each listed id must be present, pass every parseBmp check and have the listed size.
TEST(BitmapResources, EachIsAnUncompressed24BitBmpOfItsSize) {
    for (const ResourceCase &c : kResources) {
        SCOPED_TRACE("bitmap " + std::to_string(c.id));
        const BitmapResourceBytes bytes = findBitmapResource(c.id);
        ASSERT_NE(bytes.data, nullptr);
        const Bmp bmp = parseBmp(bytes);
        ASSERT_EQ(bmp.error, "");
        EXPECT_EQ(bmp.width, c.width);
        EXPECT_EQ(bmp.height, c.height);
    }
}

// Compares byte for byte with the file of the same name in BRUMVEX_BITMAP_DIR. An empty read means
// the file is missing. The size assert comes first, so std::equal never reads past bytes.data.
TEST(BitmapResources, AreTheCommittedFiles) {
    for (const ResourceCase &c : kResources) {
        SCOPED_TRACE(c.file);
        const std::vector<std::uint8_t> file =
            test_support::readBytes(std::string(BRUMVEX_BITMAP_DIR) + "/" + c.file);
        ASSERT_FALSE(file.empty());
        const BitmapResourceBytes bytes = findBitmapResource(c.id);
        ASSERT_EQ(bytes.size, file.size());
        EXPECT_TRUE(std::equal(file.begin(), file.end(), bytes.data));
    }
}

// Ids next to the listed ones, a 2x-style id with no bitmap, and a negative id must all return no
// data and size 0.
TEST(BitmapResources, OtherIdsAreAbsent) {
    for (int id : {0, 1, 100, 102, 107, 201, -101}) {
        const BitmapResourceBytes bytes = findBitmapResource(id);
        EXPECT_EQ(bytes.data, nullptr) << id;
        EXPECT_EQ(bytes.size, 0u) << id;
    }
}

// Every control of the editor: where it sits on the panel and how big it is.
struct ControlRect {
    const char *name;
    // x and y are the top-left corner in panel pixels counted from the top, the same convention as
    // Bmp::at.
    int x, y, width, height;
};

// These are the sizes of bitmaps 103 to 106: menu background, slider track and value display
// background.
constexpr int kMenuW = 75, kMenuH = 14, kSliderW = 75, kSliderH = 14;
constexpr int kDisplayW = 25, kDisplayH = 13;

// Each slider's handle (105) rests on its track, so only the 75x14 track rectangle is listed.
const ControlRect kControls[] = {
    {"OSC1 Wave menu", 81, 51, kMenuW, kMenuH},
    {"OSC2 Wave menu", 203, 52, kMenuW, kMenuH},
    {"OSC3 Wave menu", 321, 53, kMenuW, kMenuH},
    {"LFO1 Target menu", 205, 185, kMenuW, kMenuH},
    {"LFO2 Target menu", 323, 185, kMenuW, kMenuH},
    {"Chorus Freq", 443, 182, kSliderW, kSliderH},
    {"Chorus Depth", 443, 241, kSliderW, kSliderH},
    {"Chorus Range", 443, 212, kSliderW, kSliderH},
    {"LFO1 Freq", 205, 243, kSliderW, kSliderH},
    {"LFO1 Amount", 205, 214, kSliderW, kSliderH},
    {"LFO2 Freq", 323, 243, kSliderW, kSliderH},
    {"LFO2 Amount", 323, 214, kSliderW, kSliderH},
    {"Filter Attack", 563, 38, kSliderW, kSliderH},
    {"Filter Decay", 563, 54, kSliderW, kSliderH},
    {"Filter Sustain", 563, 70, kSliderW, kSliderH},
    {"Filter Release", 563, 86, kSliderW, kSliderH},
    {"Attack", 564, 152, kSliderW, kSliderH},
    {"Decay", 564, 168, kSliderW, kSliderH},
    {"Sustain", 564, 184, kSliderW, kSliderH},
    {"Release", 564, 200, kSliderW, kSliderH},
    {"Filter Res", 443, 112, kSliderW, kSliderH},
    {"Filter Env Amt", 443, 54, kSliderW, kSliderH},
    {"Filter Freq", 443, 83, kSliderW, kSliderH},
    {"Shaper Amount", 575, 278, kSliderW, kSliderH},
    {"OSC1 Volume", 81, 214, kSliderW, kSliderH},
    {"OSC2 Volume", 81, 244, kSliderW, kSliderH},
    {"OSC3 Volume", 81, 273, kSliderW, kSliderH},
    {"OSC1 Range", 81, 80, kSliderW, kSliderH},
    {"OSC1 Fine Tune", 81, 109, kSliderW, kSliderH},
    {"OSC1 FM Amount", 81, 138, kSliderW, kSliderH},
    {"OSC2 Range", 203, 81, kSliderW, kSliderH},
    {"OSC2 Fine Tune", 203, 110, kSliderW, kSliderH},
    {"OSC3 Range", 321, 82, kSliderW, kSliderH},
    {"OSC3 Fine Tune", 321, 111, kSliderW, kSliderH},
    {"OSC1 Range display", 131, 66, kDisplayW, kDisplayH},
    {"OSC2 Range display", 253, 67, kDisplayW, kDisplayH},
    {"OSC3 Range display", 371, 68, kDisplayW, kDisplayH},
    {"OSC1 Fine Tune display", 131, 95, kDisplayW, kDisplayH},
    {"OSC2 Fine Tune display", 253, 96, kDisplayW, kDisplayH},
    {"OSC3 Fine Tune display", 371, 97, kDisplayW, kDisplayH},
};

// The window where the editor prints the hovered parameter: x 205..516, y 280..297.
const ControlRect kReadout = {"read-out", 205, 280, 312, 18};

// Parses bitmap 101 again on each call; callers check error before reading pixels.
Bmp panel() {
    return parseBmp(findBitmapResource(101));
}

// The first pixel that differs from the rectangle's top-left one, as text; empty if none.
std::string firstOddPixel(const Bmp &bmp, const ControlRect &r) {
    // Scans the rectangle row by row, taking its top-left pixel as the reference colour.
    const Rgb first = bmp.at(r.x, r.y);
    for (int y = r.y; y < r.y + r.height; ++y) {
        for (int x = r.x; x < r.x + r.width; ++x) {
            if (!(bmp.at(x, y) == first)) {
                return describe(bmp.at(x, y)) + " at " + std::to_string(x) + ", " +
                       std::to_string(y) + " against " + describe(first);
            }
        }
    }
    return "";
}

TEST(PanelArtwork, UnderEveryControlIsPlainBackground) {
    const Bmp bmp = panel();
    ASSERT_EQ(bmp.error, "");
    // The count guards the table: a control added to or dropped from it fails here first.
    ASSERT_EQ(std::size(kControls), 40u);
    // All controls sit on the same flat plate colour, so no printing hides under any of them.
    const Rgb plate = bmp.at(kControls[0].x, kControls[0].y);
    for (const ControlRect &r : kControls) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(firstOddPixel(bmp, r), "");
        EXPECT_EQ(bmp.at(r.x, r.y), plate)
            << describe(bmp.at(r.x, r.y)) << " against " << describe(plate);
    }
}

// The read-out rectangle must be one colour, and dark: a channel sum under 3 × 48 means the
// average channel is below 48.
TEST(PanelArtwork, ReadoutWindowIsOneDarkColour) {
    const Bmp bmp = panel();
    ASSERT_EQ(bmp.error, "");
    EXPECT_EQ(firstOddPixel(bmp, kReadout), "");
    const Rgb c = bmp.at(kReadout.x, kReadout.y);
    EXPECT_LT(c.r + c.g + c.b, 3 * 48) << describe(c) << ": light text would not read on it";
    // Its frame is drawn around it, not inside: the pixels just outside differ.
    EXPECT_FALSE(bmp.at(kReadout.x - 1, kReadout.y) == c);
    EXPECT_FALSE(bmp.at(kReadout.x + kReadout.width, kReadout.y) == c);
    EXPECT_FALSE(bmp.at(kReadout.x, kReadout.y - 1) == c);
    EXPECT_FALSE(bmp.at(kReadout.x, kReadout.y + kReadout.height) == c);
}

// Light grey, as the labels are printed; the coloured caption tabs do not count.
bool isLabelInk(Rgb c) {
    // The lowest channel must be at least 150 and the channels at most 40 apart: (200, 200, 190)
    // counts, but (220, 120, 60) does not, since its lowest channel is 60.
    const int hi = std::max({c.r, c.g, c.b}), lo = std::min({c.r, c.g, c.b});
    return lo >= 150 && hi - lo <= 40;
}

// The strip is half-open, [left, right) × [top, bottom), and is clipped to the image, so callers
// may pass strips that run past an edge.
bool hasLabelInk(const Bmp &bmp, int left, int top, int right, int bottom) {
    for (int y = std::max(top, 0); y < std::min(bottom, bmp.height); ++y) {
        for (int x = std::max(left, 0); x < std::min(right, bmp.width); ++x) {
            if (isLabelInk(bmp.at(x, y))) {
                return true;
            }
        }
    }
    return false;
}

TEST(PanelArtwork, EveryMenuAndSliderHasALabelBesideIt) {
    const Bmp bmp = panel();
    ASSERT_EQ(bmp.error, "");
    for (const ControlRect &r : kControls) {
        // Displays are told apart from menus and sliders only by their 25-pixel width.
        if (r.width == kDisplayW) {
            continue; // a display sits beside its slider's label
        }
        SCOPED_TRACE(r.name);
        // The strip above is the 13 rows just over the control; for OSC1 Wave menu at y 51 that is
        // rows 38 to 50. The strip to the right is 45 pixels wide and as tall as the control.
        const bool above = hasLabelInk(bmp, r.x, r.y - 13, r.x + r.width, r.y);
        const bool right = hasLabelInk(bmp, r.x + r.width, r.y, r.x + r.width + 45, r.y + r.height);
        EXPECT_TRUE(above || right);
    }
}

} // namespace
