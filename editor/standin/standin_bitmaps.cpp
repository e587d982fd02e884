// Temporary stand-in artwork drawn in code: plain panels of the right sizes, until the real
// bitmaps land.
#include <cstdint>
#include <vector>

#include "editor/bitmaps/bitmap_resources.h"

namespace brumvex {

namespace {

struct Image {
    int width, height;
    std::vector<uint32_t> pixels;
    // Pixels are row-major, width × height, each set to fill; the count is multiplied as size_t so
    // it cannot overflow int.
    Image(int w, int h, uint32_t fill) : width(w), height(h), pixels(size_t(w) * h, fill) {}
    // Fills columns l..r−1 and rows t..b−1, skipping pixels outside the image, so a box may reach
    // past the edges.
    void fill(int l, int t, int r, int b, uint32_t c) {
        for (int y = t; y < b; ++y)
            for (int x = l; x < r; ++x)
                if (x >= 0 && y >= 0 && x < width && y < height)
                    pixels[size_t(y) * width + x] = c;
    }
    // A one-pixel outline on the box's own border: rows t and b−1, columns l and r−1.
    void frame(int l, int t, int r, int b, uint32_t c) {
        fill(l, t, r, t + 1, c);
        fill(l, b - 1, r, b, c);
        fill(l, t, l + 1, b, c);
        fill(r - 1, t, r, b, c);
    }
    std::vector<unsigned char> bmp() const {
        // Three bytes per pixel, each row padded to a multiple of four: width 25 gives 75 bytes,
        // padded to 76.
        const size_t stride = (size_t(width) * 3 + 3) & ~size_t(3);
        const size_t bytes = 54 + stride * height;
        std::vector<unsigned char> out(bytes, 0);
        auto put = [&](size_t at, uint32_t v, int n) {
            for (int i = 0; i < n; ++i)
                out[at + i] = static_cast<unsigned char>(v >> (8 * i));
        };
        // A 14-byte file header and a 40-byte info header, little-endian through put; fields left
        // at zero mean no compression.
        out[0] = 'B';
        out[1] = 'M';
        put(2, uint32_t(bytes), 4);
        put(10, 54, 4);
        put(14, 40, 4);
        put(18, uint32_t(width), 4);
        put(22, uint32_t(height), 4);
        put(26, 1, 2);
        put(28, 24, 2);
        for (int y = 0; y < height; ++y) {
            // Rows go in bottom-up, as the format keeps them: image row y lands at file row height
            // − 1 − y.
            unsigned char *row = out.data() + 54 + stride * size_t(height - 1 - y);
            for (int x = 0; x < width; ++x) {
                const uint32_t p = pixels[size_t(y) * width + x];
                // Bytes are written blue, green, red, so a pixel value reads as 0xRRGGBB.
                row[3 * x] = p & 0xFF;
                row[3 * x + 1] = (p >> 8) & 0xFF;
                row[3 * x + 2] = (p >> 16) & 0xFF;
            }
        }
        return out;
    }
};

// The level repeated in all three colour bytes: grey(90) gives 0x5A5A5A.
uint32_t grey(int v) {
    return uint32_t(v) * 0x010101u;
}

struct Resources {
    std::vector<unsigned char> panel, menu, track, handle, display;
    Resources() {
        Image p(734, 328, 0x3A3F46);
        p.frame(70, 30, 190, 170, 0x8A9099);
        p.frame(195, 30, 310, 170, 0x8A9099);
        p.frame(313, 30, 430, 170, 0x8A9099);
        p.frame(435, 30, 545, 140, 0x8A9099);
        p.frame(553, 28, 650, 110, 0x8A9099);
        p.frame(553, 140, 650, 225, 0x8A9099);
        p.fill(205, 280, 517, 298, 0x101412);
        panel = p.bmp();
        Image m(75, 14, 0xFFFFFF);
        // Row y gets level 255 − 4y, from 255 at the top to 203 at row 13.
        for (int y = 0; y < 14; ++y)
            m.fill(0, y, 75, y + 1, grey(255 - y * 4));
        m.frame(0, 0, 75, 14, grey(90));
        menu = m.bmp();
        Image t(75, 14, 0x9AA8B8);
        t.frame(0, 0, 75, 14, grey(40));
        track = t.bmp();
        Image h(7, 14, grey(205));
        h.frame(0, 0, 7, 14, grey(80));
        handle = h.bmp();
        Image d(25, 13, grey(245));
        d.frame(0, 0, 25, 13, grey(110));
        display = d.bmp();
    }
};

} // namespace

BitmapResourceBytes findBitmapResource(int id) {
    // Drawn once, on the first call; the bytes live until the program ends, so the returned
    // pointer stays valid.
    static const Resources resources;
    const std::vector<unsigned char> *bytes = nullptr;
    switch (id) {
    case 101:
        bytes = &resources.panel;
        break;
    case 103:
        bytes = &resources.menu;
        break;
    case 104:
        bytes = &resources.track;
        break;
    case 105:
        bytes = &resources.handle;
        break;
    case 106:
        bytes = &resources.display;
        break;
    default:
        // Any other id yields a null pointer and size zero.
        return {nullptr, 0};
    }
    return {bytes->data(), bytes->size()};
}

} // namespace brumvex
