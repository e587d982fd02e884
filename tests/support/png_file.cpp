// PNG writing with zlib: one IDAT chunk of unfiltered rows.
#include "tests/support/png_file.h"

#include <cstdio>
#include <zlib.h>

namespace test_support {

namespace {

// Writes v big-endian, which is how PNG stores chunk lengths, sizes and CRCs.
void put32(std::string &out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>(v >> shift));
}

// The length counts the data only, while the CRC-32 covers the type plus the data but not the
// length.
void chunk(std::string &out, const char *type, const std::string &data) {
    put32(out, static_cast<uint32_t>(data.size()));
    const std::string body = std::string(type, 4) + data;
    out += body;
    put32(out, static_cast<uint32_t>(
                   crc32(0, reinterpret_cast<const Bytef *>(body.data()), body.size())));
}

} // namespace

// Each row is one filter byte 0 followed by R, G, B per pixel. The raw size is therefore height ×
// (1 + 3 × width); a 2×2 picture gives 14 bytes.
bool writeRgbPng(const std::string &path, int width, int height, const std::uint32_t *pixels) {
    std::string raw;
    raw.reserve(static_cast<size_t>(height) * (1 + 3 * static_cast<size_t>(width)));
    for (int y = 0; y < height; ++y) {
        raw.push_back('\0'); // filter type: none
        for (int x = 0; x < width; ++x) {
            const uint32_t p = pixels[static_cast<size_t>(y) * static_cast<size_t>(width) +
                                      static_cast<size_t>(x)];
            raw.push_back(static_cast<char>(p >> 16));
            raw.push_back(static_cast<char>(p >> 8));
            raw.push_back(static_cast<char>(p));
        }
    }
    // compressBound gives the worst-case size. compress2 lowers packedSize to the size it actually
    // used, which the resize then applies.
    uLongf packedSize = compressBound(raw.size());
    std::string packed(packedSize, '\0');
    if (compress2(reinterpret_cast<Bytef *>(packed.data()), &packedSize,
                  reinterpret_cast<const Bytef *>(raw.data()), raw.size(), 9) != Z_OK)
        return false;
    packed.resize(packedSize);
    std::string header;
    put32(header, static_cast<uint32_t>(width));
    put32(header, static_cast<uint32_t>(height));
    header += std::string("\x08\x02\x00\x00\x00", 5); // 8 bits, RGB, no interlace
    // The signature comes first, then IHDR, IDAT and IEND in the order PNG requires.
    std::string png = "\x89PNG\r\n\x1a\n";
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", packed);
    chunk(png, "IEND", "");
    FILE *out = std::fopen(path.c_str(), "wb");
    if (out == nullptr)
        return false;
    const bool written = std::fwrite(png.data(), 1, png.size(), out) == png.size();
    // fclose is checked too, because buffered bytes are flushed there and can still fail.
    return std::fclose(out) == 0 && written;
}

} // namespace test_support
