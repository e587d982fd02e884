// Builds and reads preset bank files byte by byte, independently of the plug-in's own code.
#ifndef BRUMVEX_TESTS_PLUGIN_BANK_FILE_H
#define BRUMVEX_TESTS_PLUGIN_BANK_FILE_H

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// A record is 32 name bytes and then 34 four-byte floats: 32 + 34 × 4 = 168. A bank is 128
// records.
constexpr size_t kRecordBytes = 168;
constexpr size_t kBankBytes = 128 * kRecordBytes;

// name: up to 32 bytes copied as they are (no terminator added when 32 long).
inline void putRecord(std::vector<unsigned char> &bytes, size_t program, const std::string &name,
                      const float *values) {
    // Grows the buffer with zeros to cover the record. For example, program 2 on an empty vector
    // gives 3 × 168 = 504 bytes, with records 0 and 1 all zero.
    if (bytes.size() < (program + 1) * kRecordBytes)
        bytes.resize((program + 1) * kRecordBytes, 0);
    unsigned char *r = bytes.data() + program * kRecordBytes;
    std::memset(r, 0, 32);
    std::memcpy(r, name.data(), name.size() < 32 ? name.size() : 32);
    // values must hold at least 34 floats. Each float's bits are stored least significant byte
    // first, whatever the machine's byte order.
    for (int i = 0; i < 34; ++i) {
        uint32_t bits;
        std::memcpy(&bits, &values[i], 4);
        for (int b = 0; b < 4; ++b)
            r[32 + 4 * i + b] = static_cast<unsigned char>(bits >> (8 * b));
    }
}

// There is no bounds check: the caller makes sure the record exists. The four bytes are
// reassembled in the same little-endian order.
inline float recordValue(const std::vector<unsigned char> &bytes, size_t program, int index) {
    const unsigned char *p = bytes.data() + program * kRecordBytes + 32 + 4 * index;
    const uint32_t bits = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                          (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}

inline std::string recordName(const std::vector<unsigned char> &bytes, size_t program) {
    const char *p = reinterpret_cast<const char *>(bytes.data() + program * kRecordBytes);
    // strnlen stops at 32, so a full 32-byte name with no terminator comes back whole.
    return std::string(p, strnlen(p, 32));
}

#endif
