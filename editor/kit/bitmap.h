// A decoded bitmap: the kit's resource images (24-bit BMP files) as 0xFFRRGGBB pixels.
#ifndef BRUMVEX_EDITOR_KIT_BITMAP_H
#define BRUMVEX_EDITOR_KIT_BITMAP_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace brumvex {

class CBitmap {
public:
    // Loads bitmap resource resourceId; a missing or unreadable resource gives an empty bitmap,
    // which draws nothing.
    explicit CBitmap(int resourceId);
    CBitmap(int width, int height, std::vector<uint32_t> pixels);
    CBitmap(const CBitmap &) = delete;
    CBitmap &operator=(const CBitmap &) = delete;

    int getWidth() const { return width; }
    int getHeight() const { return height; }
    bool isLoaded() const { return width > 0 && height > 0; }
    // Rows top to bottom, getWidth() pixels each.
    const uint32_t *getPixels() const { return pixels.data(); }
    uint32_t pixelAt(int x, int y) const {
        return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    }

    // Decodes an uncompressed 24- or 32-bit BMP file (rows bottom-up or top-down, each padded to
    // four bytes); false, with nothing written, for anything else or a file cut short.
    static bool decodeBmp(const unsigned char *data, size_t size, int &width, int &height,
                          std::vector<uint32_t> &pixels);

    // The size of bitmap resource resourceId from its header alone; false when it is missing.
    static bool resourceSize(int resourceId, int &width, int &height);

private:
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};

} // namespace brumvex

#endif
