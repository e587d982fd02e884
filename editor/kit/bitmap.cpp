// BMP decoding for the kit's bitmap resources.
#include "editor/kit/bitmap.h"

#include <map>
#include <mutex>
#include <utility>

#include "editor/bitmaps/bitmap_resources.h"

namespace brumvex {

namespace {

// Little-endian reads, as BMP headers store them.
uint32_t read16(const unsigned char *p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8);
}

uint32_t read32(const unsigned char *p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

constexpr size_t kFileHeaderBytes = 14;
// The greatest width or height accepted. It bounds the pixel count, and with it the size products
// below, at 4096 × 4096.
constexpr int kMaxSide = 4096;

} // namespace

namespace {

struct Decoded {
    int width = 0;
    int height = 0;
    std::shared_ptr<const std::vector<uint32_t>> pixels;
};

// Resource id to its decoded pixels, for the life of the process; an id that failed to decode is
// kept as empty, so it is not tried again.
const Decoded &decodedResource(int id) {
    // Static and locked, so editors on any thread share one cache. References into a std::map stay
    // valid after later insertions, so callers may keep what is returned.
    static std::mutex lock;
    static std::map<int, Decoded> decoded;
    std::lock_guard<std::mutex> guard(lock);
    const auto found = decoded.find(id);
    if (found != decoded.end())
        return found->second;
    Decoded d;
    std::vector<uint32_t> pixels;
    const BitmapResourceBytes bytes = findBitmapResource(id);
    if (bytes.data != nullptr &&
        CBitmap::decodeBmp(bytes.data, bytes.size, d.width, d.height, pixels)) {
        d.pixels = std::make_shared<const std::vector<uint32_t>>(std::move(pixels));
    } else {
        // A failed decode is stored as 0 × 0 with null pixels; the constructor tests pixels and
        // leaves its own empty default.
        d.width = d.height = 0;
    }
    return decoded.emplace(id, std::move(d)).first->second;
}

// One shared empty vector, so pixels is never null even for a bitmap that failed to load.
const std::shared_ptr<const std::vector<uint32_t>> &noPixels() {
    static const std::shared_ptr<const std::vector<uint32_t>> none =
        std::make_shared<const std::vector<uint32_t>>();
    return none;
}

} // namespace

CBitmap::CBitmap(int resourceId, int wantedScale) : pixels(noPixels()) {
    // Any scale other than 2 loads the resource itself at scale 1.
    if (wantedScale == 2) {
        const Decoded &twin = decodedResource(resourceId + kScaledIdOffset);
        // Only a twin of even size maps onto whole panel pixels.
        if (twin.pixels && twin.width % 2 == 0 && twin.height % 2 == 0) {
            width = twin.width;
            height = twin.height;
            scale = 2;
            pixels = twin.pixels;
            return;
        }
    }
    // Also reached when the twin is missing, unreadable or of odd size: the 1x pixels are then
    // drawn enlarged.
    const Decoded &own = decodedResource(resourceId);
    if (own.pixels) {
        width = own.width;
        height = own.height;
        pixels = own.pixels;
    }
}

CBitmap::CBitmap(int width, int height, std::vector<uint32_t> pixels)
    : width(width), height(height), pixels(noPixels()) {
    // Any size that does not match the pixel count gives an empty bitmap; the given pixels are
    // dropped.
    if (width <= 0 || height <= 0 ||
        pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height)) {
        this->width = 0;
        this->height = 0;
    } else {
        this->pixels = std::make_shared<const std::vector<uint32_t>>(std::move(pixels));
    }
}

bool CBitmap::resourceSize(int resourceId, int &width, int &height) {
    const BitmapResourceBytes bytes = findBitmapResource(resourceId);
    // The file header is 14 bytes and is followed by an info header of at least 40 bytes; both
    // must be present before any field is read.
    if (bytes.data == nullptr || bytes.size < kFileHeaderBytes + 40 || bytes.data[0] != 'B' ||
        bytes.data[1] != 'M')
        return false;
    const unsigned char *info = bytes.data + kFileHeaderBytes;
    const int32_t w = static_cast<int32_t>(read32(info + 4));
    const int32_t h = static_cast<int32_t>(read32(info + 8));
    // Checked as decodeBmp checks it, except that this reads no pixel format, so decodeBmp may
    // still refuse a resource that passes here.
    if (w <= 0 || w > kMaxSide || h == 0 || h < -kMaxSide || h > kMaxSide)
        return false;
    width = w;
    height = h < 0 ? -h : h;
    return true;
}

bool CBitmap::decodeBmp(const unsigned char *data, size_t size, int &width, int &height,
                        std::vector<uint32_t> &pixels) {
    if (data == nullptr || size < kFileHeaderBytes + 40 || data[0] != 'B' || data[1] != 'M')
        return false;
    // The offset of the pixel rows from the start of the file, read from the file header.
    const uint32_t pixelOffset = read32(data + 10);
    const unsigned char *info = data + kFileHeaderBytes;
    const uint32_t infoBytes = read32(info);
    if (infoBytes < 40)
        return false;
    const int32_t w = static_cast<int32_t>(read32(info + 4));
    const int32_t h = static_cast<int32_t>(read32(info + 8));
    const uint32_t planes = read16(info + 12);
    const uint32_t bits = read16(info + 14);
    const uint32_t compression = read32(info + 16);
    // A negative height stores the rows top-down.
    const bool topDown = h < 0;
    const int32_t rows = topDown ? -h : h;
    // Only one plane, 24 or 32 bits and no compression are accepted; palettes, bit fields and RLE
    // are all refused.
    if (planes != 1 || (bits != 24 && bits != 32) || compression != 0 || w <= 0 || rows <= 0 ||
        w > kMaxSide || rows > kMaxSide)
        return false;
    const size_t bytesPerPixel = bits / 8;
    // Rows are padded to four bytes. For example, 75 pixels at 24 bits make 225 bytes, padded to
    // 228.
    const size_t stride = (static_cast<size_t>(w) * bytesPerPixel + 3) & ~size_t{3};
    // Written as a subtraction from size, which the first test has made safe, so that pixelOffset
    // plus the rows cannot wrap around.
    if (pixelOffset > size || stride * static_cast<size_t>(rows) > size - pixelOffset)
        return false;
    // Reserved, not sized: every pixel is written once, with no zeroing pass first (the 2x
    // panel is close to four megabytes).
    std::vector<uint32_t> out;
    out.reserve(static_cast<size_t>(w) * static_cast<size_t>(rows));
    for (int32_t y = 0; y < rows; ++y) {
        // Bottom-up files store the lowest row first, so output row y reads file row rows − 1 − y.
        const int32_t fileRow = topDown ? y : rows - 1 - y;
        const unsigned char *src = data + pixelOffset + static_cast<size_t>(fileRow) * stride;
        for (int32_t x = 0; x < w; ++x, src += bytesPerPixel) {
            // Stored blue, green, red.
            out.push_back(0xFF000000u | (uint32_t{src[2]} << 16) | (uint32_t{src[1]} << 8) |
                          src[0]);
        }
    }
    // The outputs are written only here, so on every refusal above the caller's values stay as
    // they were.
    width = w;
    height = rows;
    pixels = std::move(out);
    return true;
}

} // namespace brumvex
