// PNG reading with zlib for the editor's panel images; writing is the shared test support's.
#include "rgb_image.h"

#include <cstdlib>
#include <zlib.h>

#include "tests/support/file_bytes.h"
#include "tests/support/png_file.h"

namespace editor_test {

namespace {

// This reads a big-endian 32-bit value, the byte order PNG uses for chunk lengths and image sizes.
uint32_t get32(const unsigned char *p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// This is the predictor of PNG filter type 4. It returns whichever of left a, above b or
// upper-left c lies closest to a + b − c, with ties going to a, then b. For a=10, b=20, c=15:
// p=15, distances 5, 5 and 0, so it returns c.
int paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a);
    const int pb = std::abs(p - b);
    const int pc = std::abs(p - c);
    if (pa <= pb && pa <= pc)
        return a;
    return pb <= pc ? b : c;
}

} // namespace

int red(uint32_t p) {
    return static_cast<int>((p >> 16) & 0xFF);
}
int green(uint32_t p) {
    return static_cast<int>((p >> 8) & 0xFF);
}
int blue(uint32_t p) {
    return static_cast<int>(p & 0xFF);
}

// For 0x102030 against 0x112A30 the channel differences are 1, 10 and 0, so the result is 10.
int channelDistance(uint32_t a, uint32_t b) {
    const int d[3] = {std::abs(red(a) - red(b)), std::abs(green(a) - green(b)),
                      std::abs(blue(a) - blue(b))};
    int m = d[0];
    for (int v : d)
        m = v > m ? v : m;
    return m;
}

// The source must hold at least width × height pixels, since that many are copied.
RgbImage::RgbImage(int width, int height, const uint32_t *source)
    : width(width), height(height),
      pixels(source, source + static_cast<size_t>(width) * static_cast<size_t>(height)) {}

bool RgbImage::writePng(const std::string &path) const {
    return test_support::writeRgbPng(path, width, height, pixels.data());
}

bool RgbImage::readPng(const std::string &path, RgbImage &image) {
    if (!test_support::fileExists(path))
        return false;
    const std::string file = test_support::readText(path);
    if (file.size() < 8 || file.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0)
        return false;
    const auto *bytes = reinterpret_cast<const unsigned char *>(file.data());
    size_t at = 8;
    int width = 0;
    int height = 0;
    int channels = 0;
    std::string packed;
    // Each chunk has 12 bytes besides its data: a 4-byte length, a 4-byte type and a 4-byte CRC.
    // The CRC is skipped, not checked.
    while (at + 12 <= file.size()) {
        const uint32_t length = get32(bytes + at);
        const std::string type = file.substr(at + 4, 4);
        if (at + 12 + length > file.size())
            return false;
        const unsigned char *data = bytes + at + 8;
        if (type == "IHDR") {
            width = static_cast<int>(get32(data));
            height = static_cast<int>(get32(data + 4));
            // Only 8-bit depth, colour type 2 (RGB) or 6 (RGBA), and no interlace are accepted.
            if (data[8] != 8 || (data[9] != 2 && data[9] != 6) || data[12] != 0)
                return false;
            channels = data[9] == 2 ? 3 : 4;
        } else if (type == "IDAT") {
            // All IDAT chunks are joined in order into one zlib stream before it is inflated.
            packed.append(reinterpret_cast<const char *>(data), length);
        } else if (type == "IEND") {
            break;
        }
        at += 12 + length;
    }
    // A file with no IHDR chunk leaves these at zero and is refused here.
    if (width <= 0 || height <= 0 || channels == 0)
        return false;
    const size_t rowBytes = static_cast<size_t>(width) * static_cast<size_t>(channels);
    // Each row is preceded by one filter byte. For an RGB image 2 pixels wide, each row takes 6 +
    // 1 = 7 bytes.
    std::vector<unsigned char> raw(static_cast<size_t>(height) * (rowBytes + 1));
    uLongf rawSize = raw.size();
    // The inflated data must fill the buffer exactly; a shorter stream is refused.
    if (uncompress(raw.data(), &rawSize, reinterpret_cast<const Bytef *>(packed.data()),
                   packed.size()) != Z_OK ||
        rawSize != raw.size())
        return false;
    // The row above the first one counts as all zeros.
    std::vector<unsigned char> previous(rowBytes, 0);
    std::vector<unsigned char> row(rowBytes);
    image.width = width;
    image.height = height;
    image.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    for (int y = 0; y < height; ++y) {
        const unsigned char *line = raw.data() + static_cast<size_t>(y) * (rowBytes + 1);
        const int filter = line[0];
        for (size_t i = 0; i < rowBytes; ++i) {
            // a is the same channel one pixel to the left in the row already decoded, and zero
            // within the first pixel.
            const int a = i >= static_cast<size_t>(channels) ? row[i - channels] : 0;
            const int b = previous[i];
            const int c = i >= static_cast<size_t>(channels) ? previous[i - channels] : 0;
            int predictor = 0;
            switch (filter) {
            case 0:
                break;
            case 1:
                predictor = a;
                break;
            case 2:
                predictor = b;
                break;
            case 3:
                // The average of a and b is rounded down.
                predictor = (a + b) / 2;
                break;
            case 4:
                predictor = paeth(a, b, c);
                break;
            default:
                return false;
            }
            // The sum wraps modulo 256 through the unsigned char, which is how PNG filters are
            // undone.
            row[i] = static_cast<unsigned char>(line[1 + i] + predictor);
        }
        for (int x = 0; x < width; ++x) {
            const unsigned char *p = row.data() + static_cast<size_t>(x) * channels;
            // Only the first three bytes of each pixel are used, so any alpha from an RGBA file is
            // dropped and the pixel is stored as opaque.
            image.pixels[static_cast<size_t>(y) * width + x] =
                0xFF000000u | (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
        }
        // The decoded row becomes the row above for the next one.
        previous = row;
    }
    return true;
}

} // namespace editor_test
