// A decoded bitmap: the kit's resource images (24-bit BMP files) as 0xFFRRGGBB pixels, drawn at
// 1x or, from the resource holding it at twice the size, at 2x.
#ifndef BRUMVEX_EDITOR_KIT_BITMAP_H
#define BRUMVEX_EDITOR_KIT_BITMAP_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace brumvex {

class CBitmap {
public:
    // Resource resourceId + kScaledIdOffset holds resource resourceId drawn at twice the size.
    static constexpr int kScaledIdOffset = 1000;

    // Loads bitmap resource resourceId for drawing at scale 1 or 2: at 2 its twice-size twin, or
    // the resource itself (drawn enlarged) when it has none. A missing or unreadable resource
    // gives an empty bitmap, which draws nothing. A resource is decoded once per process and its
    // pixels shared by every bitmap loaded from it: the 2x panel alone is close to four
    // megabytes, and an editor that opens again draws at once.
    explicit CBitmap(int resourceId, int scale = 1);
    CBitmap(int width, int height, std::vector<uint32_t> pixels);
    CBitmap(const CBitmap &) = delete;
    CBitmap &operator=(const CBitmap &) = delete;

    // The size in panel pixels, whatever the scale of the pixels themselves.
    int getWidth() const { return width / scale; }
    int getHeight() const { return height / scale; }
    // 1, or 2 when each panel pixel holds 2 × 2 pixels of the bitmap.
    int getScale() const { return scale; }
    int getPixelWidth() const { return width; }
    int getPixelHeight() const { return height; }
    bool isLoaded() const { return width > 0 && height > 0; }
    // Rows top to bottom, getPixelWidth() pixels each.
    const uint32_t *getPixels() const { return pixels->data(); }
    // In pixels of the bitmap, not panel pixels.
    uint32_t pixelAt(int x, int y) const {
        return (
            *pixels)[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    }

    // Decodes an uncompressed 24- or 32-bit BMP file (rows bottom-up or top-down, each padded to
    // four bytes); false, with nothing written, for anything else or a file cut short.
    static bool decodeBmp(const unsigned char *data, size_t size, int &width, int &height,
                          std::vector<uint32_t> &pixels);

    // The size of bitmap resource resourceId from its header alone; false when it is missing.
    static bool resourceSize(int resourceId, int &width, int &height);

private:
    int width = 0; // in pixels
    int height = 0;
    int scale = 1;
    // Never null; immutable once made, so bitmaps share them across threads.
    std::shared_ptr<const std::vector<uint32_t>> pixels;
};

} // namespace brumvex

#endif
