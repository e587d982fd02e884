// The render's WAV file written directly: a RIFF header (IEEE float with its fact chunk, or
// 24-bit PCM), the samples, and the sizes filled in at the end.
#include "tools/render/wav_output.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/file_open.h"

namespace brumvex {

// One open file: frames counts what write accepted so close can fill in the sizes, and bytes is
// the conversion buffer kept across write calls so its capacity is reused.
struct WavOutput::State {
    std::FILE *file = nullptr;
    int rate = 0;
    bool pcm24 = false;
    std::uint64_t frames = 0;
    std::vector<unsigned char> bytes;
};

namespace {

constexpr int kChannels = 2;

// Little-endian, as RIFF requires, whatever the host's byte order.
void put16(std::vector<unsigned char> &out, std::uint32_t v) {
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
}

void put32(std::vector<unsigned char> &out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

void putTag(std::vector<unsigned char> &out, const char *tag) {
    out.insert(out.end(), tag, tag + 4);
}

// The header for the frames written so far; the same length whatever the count.
std::vector<unsigned char> header(int rate, bool pcm24, std::uint64_t frames) {
    const std::uint32_t bytesPerSample = pcm24 ? 3 : 4;
    const std::uint32_t blockAlign = kChannels * bytesPerSample;
    // Truncated to 32 bits; the caller keeps the file under 4 GiB.
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(frames * blockAlign);
    std::vector<unsigned char> h;
    putTag(h, "RIFF");
    put32(h, 0); // filled in below
    putTag(h, "WAVE");
    putTag(h, "fmt ");
    // Float uses the 18-byte fmt chunk with a zero extension size plus a fact chunk holding the
    // frame count; 24-bit PCM uses the plain 16-byte chunk.
    put32(h, pcm24 ? 16 : 18);
    put16(h, pcm24 ? 1 : 3); // PCM or IEEE float
    put16(h, kChannels);
    put32(h, static_cast<std::uint32_t>(rate));
    put32(h, static_cast<std::uint32_t>(rate) * blockAlign);
    put16(h, blockAlign);
    put16(h, bytesPerSample * 8);
    if (!pcm24) {
        put16(h, 0); // no extension
        putTag(h, "fact");
        put32(h, 4);
        put32(h, static_cast<std::uint32_t>(frames));
    }
    putTag(h, "data");
    put32(h, dataBytes);
    // Everything after the RIFF size field: a float file with 100 frames has a 58-byte header and
    // 800 data bytes, so 850.
    const std::uint32_t riffBytes = static_cast<std::uint32_t>(h.size() - 8 + dataBytes);
    for (int i = 0; i < 4; ++i)
        h[4 + i] = static_cast<unsigned char>(riffBytes >> (8 * i));
    return h;
}

// Callers reset errno before the call, so an old errno isn't reported; without one the generic
// text is used.
std::string reason() {
    return errno != 0 ? std::strerror(errno) : "write error";
}

} // namespace

WavOutput::WavOutput() : state(std::make_unique<State>()) {}

WavOutput::~WavOutput() {
    if (state->file)
        std::fclose(state->file);
}

bool WavOutput::open(const std::string &path, int rate, bool pcm24, std::string &error) {
    errno = 0;
    state->file = brumvex::openFile(path, "wb");
    if (!state->file) {
        error = reason();
        return false;
    }
    state->pcm24 = pcm24;
    state->frames = 0;
    state->rate = rate;
    // A zero-frame header reserves the space; close rewrites it in place with the real counts,
    // which works because its length doesn't change.
    const std::vector<unsigned char> h = header(rate, pcm24, 0);
    if (std::fwrite(h.data(), 1, h.size(), state->file) != h.size()) {
        error = reason();
        return false;
    }
    return true;
}

bool WavOutput::write(const float *interleaved, int frames, std::string &error) {
    std::vector<unsigned char> &out = state->bytes;
    out.clear();
    const std::size_t samples = static_cast<std::size_t>(frames) * kChannels;
    for (std::size_t i = 0; i < samples; ++i) {
        const float s = interleaved[i];
        if (state->pcm24) {
            // As libsndfile scales with clipping: to 32 bits first, then the top three bytes.
            const double scaled = static_cast<double>(s) * 2147483647.0;
            std::int32_t v;
            if (std::isnan(scaled))
                v = 0;
            else if (scaled >= 2147483647.0)
                v = 0x7FFFFFFF;
            else if (scaled <= -2147483648.0)
                v = INT32_MIN;
            else
                v = static_cast<std::int32_t>(std::lrint(scaled));
            const std::uint32_t bits = static_cast<std::uint32_t>(v) >> 8;
            out.push_back(static_cast<unsigned char>(bits));
            out.push_back(static_cast<unsigned char>(bits >> 8));
            out.push_back(static_cast<unsigned char>(bits >> 16));
        } else {
            std::uint32_t bits;
            // The float's bit pattern is copied and written little-endian through put32.
            std::memcpy(&bits, &s, sizeof bits);
            put32(out, bits);
        }
    }
    errno = 0;
    if (std::fwrite(out.data(), 1, out.size(), state->file) != out.size()) {
        error = reason();
        return false;
    }
    // Counted only after a successful write, so the header reflects what reached the file.
    state->frames += static_cast<std::uint64_t>(frames);
    return true;
}

bool WavOutput::close(std::string &error) {
    std::FILE *file = state->file;
    // Cleared first so a second close or the destructor never closes the file again; a second
    // close returns true.
    state->file = nullptr;
    if (!file)
        return true;
    const std::vector<unsigned char> h = header(state->rate, state->pcm24, state->frames);
    errno = 0;
    // The final header overwrites the placeholder at offset 0, and fclose runs even when that
    // fails.
    const bool ok = std::fseek(file, 0, SEEK_SET) == 0 &&
                    std::fwrite(h.data(), 1, h.size(), file) == h.size() && std::fflush(file) == 0;
    const bool closed = std::fclose(file) == 0;
    if (!ok || !closed) {
        error = "closing the file failed";
        return false;
    }
    return true;
}

} // namespace brumvex
