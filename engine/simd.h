// Four-lane helpers for the engine's runs: the run length, run padding and fastFloor by lanes.
#ifndef BRUMVEX_ENGINE_SIMD_H
#define BRUMVEX_ENGINE_SIMD_H

#include "engine/math.h"

#include <emmintrin.h>
#include <xmmintrin.h>

// The hot loops are built twice where the toolchain can pick a build as the library loads (GCC on
// x86-64 ELF: an ifunc): for processors with AVX, whose three-operand forms of the same
// instructions need no register copies, and for the SSE2 baseline. Both do the same IEEE
// operations on the same lanes (nothing is contracted to a fused multiply-add), so every sample
// is the same on either; the Windows build, which has only the baseline, renders the reference
// songs bit for bit as the Linux one does. ThreadSanitizer's builds keep the baseline alone: its
// runtime is not up yet when the loader runs the resolvers that pick a build. Defining
// BRUMVEX_BASELINE_ONLY builds the baseline alone, to measure it.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__ELF__) &&         \
    !defined(__SANITIZE_THREAD__) && !defined(BRUMVEX_BASELINE_ONLY)
#define BRUMVEX_HOT __attribute__((target_clones("avx", "default")))
#else
#define BRUMVEX_HOT
#endif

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
