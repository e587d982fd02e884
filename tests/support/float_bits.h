// A float's bits and the float of given bits, for comparing floats exactly (+0 and -0 apart).
#ifndef BRUMVEX_TESTS_SUPPORT_FLOAT_BITS_H
#define BRUMVEX_TESTS_SUPPORT_FLOAT_BITS_H

#include <cstdint>
#include <cstring>

namespace test_support {

inline uint32_t bitsOf(float f) {
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

inline float floatOfBits(uint32_t b) {
    float f;
    std::memcpy(&f, &b, sizeof f);
    return f;
}

} // namespace test_support

#endif
