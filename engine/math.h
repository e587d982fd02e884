// Small numeric helpers shared by the engine's units, the parameter path and the editor.
#ifndef BRUMVEX_ENGINE_MATH_H
#define BRUMVEX_ENGINE_MATH_H

#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/float_math.h"
namespace brumvex {

inline float lerp(float lo, float hi, float t) {
    return (hi - lo) * t + lo;
}

inline float inverseLerp(float lo, float hi, float x) {
    return (x - lo) / (hi - lo);
}

// The exponent is formed in float and the power (the double power rounded to float) is stored as a
// float before the multiply. Forming the exponent in double moves many notes by one ulp.
inline float noteToFrequency(float x) {
    const float exponent = (x + 3.0f) / 12.0f;
    const float power = floatExp2(exponent);
    return 6.875f * power;
}

// Adding 1.5 * 2^23 to a float of magnitude below 2^22 leaves it rounded to an integer in the
// low mantissa bits; subtracting the sum's bit pattern for 0 reads that integer back.
constexpr float kFastFloorMagic = 12582912.0f;
constexpr int32_t kFastFloorMagicBits = 0x4B400000;

// Rounds x - 0.5 to the nearest integer (ties to even) with the 1.5 * 2^23 trick, so an exactly
// integral odd x gives x - 1. Valid for |x| below 2^22 under round-to-nearest; the two float
// operations must stay separate (no -ffast-math, no contraction).
inline int fastFloor(float x) {
    const float shifted = (x - 0.5f) + kFastFloorMagic;
    int32_t bits;
    std::memcpy(&bits, &shifted, sizeof bits);
    return bits - kFastFloorMagicBits;
}

inline float ratio(int n, float x) {
    return x / static_cast<float>(n);
}

} // namespace brumvex

#endif
