// Helpers for the render tests where libsndfile is missing (Windows): WAV data read back by
// walking the RIFF chunks. Knows the two forms brumvex-render writes; format carries libsndfile's
// codes for them so that tests compare alike on both platforms.
#include "render_test_support.h"

#include <cstring>

#include "tests/support/file_bytes.h"

namespace {

// libsndfile's major format and subtype codes, combined with | as libsndfile does.
constexpr int kFormatWav = 0x010000;
constexpr int kSubtypePcm24 = 0x0003;
constexpr int kSubtypeFloat = 0x0006;

// Reads little-endian from the highest byte down: 44 AC 00 00 gives 0xAC44, 44100. The caller must
// keep at + bytes within b.
std::uint32_t little(const std::vector<std::uint8_t> &b, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | b[at + static_cast<std::size_t>(i)];
    return v;
}

} // namespace

Wav readWav(const std::string &path) {
    Wav wav;
    const std::vector<std::uint8_t> b = test_support::readBytes(path);
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 ||
        std::memcmp(b.data() + 8, "WAVE", 4) != 0)
        return wav;
    int encoding = 0;
    int bits = 0;
    // Each chunk is a four-byte id and a four-byte length; fewer than 8 bytes left ends the walk.
    for (std::size_t at = 12; at + 8 <= b.size();) {
        const std::size_t size = little(b, at + 4, 4);
        const std::size_t body = at + 8;
        if (body + size > b.size())
            return wav;
        // Fields of the fmt body: format tag at 0, channels at 2, rate at 4, bits per sample at
        // 14.
        if (std::memcmp(b.data() + at, "fmt ", 4) == 0 && size >= 16) {
            encoding = static_cast<int>(little(b, body, 2));
            wav.channels = static_cast<int>(little(b, body + 2, 2));
            wav.rate = static_cast<int>(little(b, body + 4, 4));
            bits = static_cast<int>(little(b, body + 14, 2));
        } else if (std::memcmp(b.data() + at, "data", 4) == 0) {
            if (encoding == 3 && bits == 32) {
                wav.format = kFormatWav | kSubtypeFloat;
                for (std::size_t i = 0; i + 4 <= size; i += 4) {
                    const std::uint32_t word = little(b, body + i, 4);
                    float f;
                    std::memcpy(&f, &word, sizeof f);
                    wav.samples.push_back(f);
                }
            } else if (encoding == 1 && bits == 24) {
                wav.format = kFormatWav | kSubtypePcm24;
                for (std::size_t i = 0; i + 3 <= size; i += 3) {
                    // Shifting the 24 bits to the top puts the sign bit in bit 31; dividing by
                    // 2^31 maps 0x800000 to -1.0.
                    const std::int32_t v = static_cast<std::int32_t>(little(b, body + i, 3) << 8);
                    wav.samples.push_back(static_cast<float>(v) / 2147483648.0f);
                }
            } else {
                return wav;
            }
            // Reading stops at the first data chunk, which counts as valid only if a fmt chunk
            // came before it.
            wav.ok = wav.channels > 0;
            return wav;
        }
        // An odd-sized chunk is followed by a pad byte.
        at = body + size + (size & 1);
    }
    return wav;
}
