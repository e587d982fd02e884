// Writing and strictly reading program chunks.
#include "instrument/program_chunk.h"

#include <array>
#include <cmath>
#include <cstring>

namespace brumvex {

namespace {

constexpr unsigned char kMagic[4] = {'B', 'R', 'V', 'X'};

// The bank holds every program; any other kind holds one.
size_t programsIn(ChunkKind kind) {
    return kind == ChunkKind::Bank ? kNumPrograms : 1;
}

// Least significant byte first, whatever the host's byte order; get32 undoes it.
void put32(unsigned char *p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

uint32_t get32(const unsigned char *p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// The table is built one bit at a time. (0u - (crc & 1u)) is all ones when the low bit is set and
// zero otherwise, so the constant is XORed in only then, without a branch.
constexpr std::array<uint32_t, 256> crcTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t crc = n;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        table[n] = crc;
    }
    return table;
}

// Computed at compile time, so no code runs to fill it.
constexpr std::array<uint32_t, 256> kCrcTable = crcTable();

} // namespace

// The register starts at all ones and is inverted at the end; one table lookup handles each byte.
uint32_t chunkCrc32(const unsigned char *data, size_t bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < bytes; ++i)
        crc = kCrcTable[(crc ^ data[i]) & 0xFFu] ^ (crc >> 8);
    return ~crc;
}

// Header, records and a 4-byte checksum. Each record is 64 + 34 * 4 = 200 bytes, so a bank is 32 +
// 128 * 200 + 4 = 25636 bytes and one program is 236.
size_t chunkBytes(ChunkKind kind) {
    return kChunkHeaderBytes + programsIn(kind) * kChunkRecordBytes + 4;
}

void writeChunk(ChunkKind kind, const ProgramRecord *programs, int current,
                std::vector<unsigned char> &out) {
    const size_t count = programsIn(kind);
    // Zero-filling first supplies the zeros after each name's terminator.
    out.assign(chunkBytes(kind), 0);
    unsigned char *p = out.data();
    std::memcpy(p, kMagic, 4);
    put32(p + 4, kChunkVersion);
    put32(p + 8, static_cast<uint32_t>(kind));
    put32(p + 12, static_cast<uint32_t>(out.size()));
    put32(p + 16, static_cast<uint32_t>(count));
    put32(p + 20, kNumParams);
    put32(p + 24, kChunkNameBytes);
    // current is written as given, without a range check.
    put32(p + 28, kind == ChunkKind::Bank ? static_cast<uint32_t>(current) : 0u);
    p += kChunkHeaderBytes;
    for (size_t i = 0; i < count; ++i, p += kChunkRecordBytes) {
        const char *name = programs[i].name;
        // Stopping at k + 1 < 64 copies at most 63 characters, so the record's last name byte
        // stays zero from the fill even when the stored name has no terminator.
        for (size_t k = 0; k + 1 < kChunkNameBytes && name[k] != 0; ++k)
            p[k] = static_cast<unsigned char>(name[k]);
        for (int v = 0; v < kNumParams; ++v) {
            uint32_t bits;
            std::memcpy(&bits, &programs[i].values[v], 4);
            put32(p + kChunkNameBytes + 4 * static_cast<size_t>(v), bits);
        }
    }
    // After the loop p points at the last 4 bytes, and the checksum covers every byte before them.
    put32(p, chunkCrc32(out.data(), out.size() - 4));
}

bool readChunk(const void *data, size_t bytes, ChunkKind kind, ProgramRecord *programs,
               int *current) {
    // The exact length is checked first, so every fixed offset read below lies inside data.
    if (data == nullptr || bytes != chunkBytes(kind))
        return false;
    const unsigned char *p = static_cast<const unsigned char *>(data);
    const size_t count = programsIn(kind);
    if (std::memcmp(p, kMagic, 4) != 0 || get32(p + 4) != kChunkVersion ||
        get32(p + 8) != static_cast<uint32_t>(kind) || get32(p + 12) != bytes ||
        get32(p + 16) != count || get32(p + 20) != kNumParams || get32(p + 24) != kChunkNameBytes)
        return false;
    const uint32_t at = get32(p + 28);
    // A bank must name a current program below kNumPrograms; a single program must carry 0.
    if (kind == ChunkKind::Bank ? at >= static_cast<uint32_t>(kNumPrograms) : at != 0)
        return false;
    if (get32(p + bytes - 4) != chunkCrc32(p, bytes - 4))
        return false;
    // Everything is checked before anything is written.
    for (size_t i = 0; i < count; ++i) {
        const unsigned char *record = p + kChunkHeaderBytes + i * kChunkRecordBytes;
        // Without a terminator in its 64 bytes the name is rejected. Any nonzero byte after the
        // terminator is rejected too, so the only names accepted are ones writeChunk could have
        // written.
        const void *end = std::memchr(record, 0, kChunkNameBytes);
        if (end == nullptr)
            return false;
        for (const unsigned char *q = static_cast<const unsigned char *>(end);
             q < record + kChunkNameBytes; ++q) {
            if (*q != 0)
                return false;
        }
        // Written as !(…), the test also rejects NaN, for which every comparison is false.
        for (int v = 0; v < kNumParams; ++v) {
            const uint32_t bits = get32(record + kChunkNameBytes + 4 * static_cast<size_t>(v));
            float value;
            std::memcpy(&value, &bits, 4);
            // -0 counts as outside: the parameter path would store it as +0.
            if (!(std::isfinite(value) && !std::signbit(value) && value <= 1.0f))
                return false;
        }
    }
    // This second pass runs only after every record has passed, so a failure anywhere leaves
    // programs and current untouched.
    for (size_t i = 0; i < count; ++i) {
        const unsigned char *record = p + kChunkHeaderBytes + i * kChunkRecordBytes;
        // All 64 bytes are copied, the zeros after the terminator included.
        std::memcpy(programs[i].name, record, kChunkNameBytes);
        for (int v = 0; v < kNumParams; ++v) {
            const uint32_t bits = get32(record + kChunkNameBytes + 4 * static_cast<size_t>(v));
            std::memcpy(&programs[i].values[v], &bits, 4);
        }
    }
    // current may be null when the caller does not want it; for one program it is set to 0.
    if (current != nullptr)
        *current = static_cast<int>(at);
    return true;
}

} // namespace brumvex
