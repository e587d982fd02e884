// Panel images for the editor's tests: 0xFFRRGGBB pixels, saved and read as 8-bit RGB PNG files.
#ifndef BRUMVEX_TESTS_EDITOR_RGB_IMAGE_H
#define BRUMVEX_TESTS_EDITOR_RGB_IMAGE_H

#include <cstdint>
#include <string>
#include <vector>

namespace editor_test {

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;

    RgbImage() = default;
    RgbImage(int width, int height, const uint32_t *source);
    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
    bool writePng(const std::string &path) const;
    // Reads a non-interlaced 8-bit RGB or RGBA PNG; false for anything else.
    static bool readPng(const std::string &path, RgbImage &image);
};

int red(uint32_t p);
int green(uint32_t p);
int blue(uint32_t p);
// The largest difference of one channel.
int channelDistance(uint32_t a, uint32_t b);

} // namespace editor_test

#endif
