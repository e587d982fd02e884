// Pi, for the wave tools and the engine: the double and the float that rounds it. The float is
// what the harmonic analysis and the filter's angle guard compute with; each use states which
// one its results are made of.
#ifndef BRUMVEX_WAVEBANK_MATH_CONSTANTS_H
#define BRUMVEX_WAVEBANK_MATH_CONSTANTS_H

namespace brumvex {

constexpr double kPi = 3.14159265358979323846;
constexpr float kPiF = static_cast<float>(kPi);
// Exact: doubling a float only moves its exponent.
constexpr float kTwoPiF = 2.0f * kPiF;

} // namespace brumvex

#endif
