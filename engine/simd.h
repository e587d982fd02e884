// Four-lane helpers for the engine's runs: the run length, run padding and fastFloor by lanes.
#ifndef BRUMVEX_ENGINE_SIMD_H
#define BRUMVEX_ENGINE_SIMD_H

#include "engine/math.h"

#include <emmintrin.h>
#include <xmmintrin.h>

namespace brumvex {

// The engine renders in runs of at most this many samples, cut at every event; units size their
// run buffers by it.
constexpr int kRunLength = 128;

// Runs are computed four samples at a time: n rounded up to whole groups of four.
inline int paddedLength(int n) {
    return (n + 3) & ~3;
}

// Four zeros after the n values of a run, so that its last group of four holds no stale lanes.
// Precondition: run has room for n + 4 values.
inline void padRun(float *run, int n) {
    _mm_storeu_ps(run + n, _mm_setzero_ps());
}

// fastFloor lane by lane, with the same two float operations in the same order.
inline __m128i fastFloor4(__m128 x) {
    const __m128 shifted =
        _mm_add_ps(_mm_sub_ps(x, _mm_set1_ps(0.5f)), _mm_set1_ps(kFastFloorMagic));
    return _mm_sub_epi32(_mm_castps_si128(shifted), _mm_set1_epi32(kFastFloorMagicBits));
}

} // namespace brumvex

#endif
