// Exact stepping of a wrapped position, the LFO's table position and the oscillator's phase: n
// steps of the serial recurrence p = p + s, then p -= wrap where p >= wrap, in closed form where
// the result is provably the same bit for bit, and one step at a time elsewhere.
//
// Within one binade [2^e, 2^(e+1)) of positions the floats lie on a uniform grid of spacing
// u = 2^(e-23), and p is on it. While p + s stays below 2^(e+1), fl(p + s) is p + s rounded onto
// that grid, which is p + r with r = s rounded onto the grid, whatever the rounding mode: the
// same r for every p of the binade. The one exception is a tie under round-to-nearest (s exactly
// half-way between two grid points), where the result depends on p's last bit; but a tie lands
// on the even one of the two, and from an even point the even neighbour is the same distance
// away on every step. So r is measured on the second step in the binade, q2 - q1 (exact by
// Sterbenz: both lie in the binade), from q1, the result of a step within the binade: from q1
// on the positions are q1 + j * r, and j * r and each sum are exact while they stay in the
// binade. No step of such a stretch wraps, since 2^(e+1) <= wrap.
//
// Everything else goes one serial step at a time, exactly as the recurrence: a step that leaves
// the binade or wraps, a position at or below 2^-100 (so that every u, r and j * r here stays a
// normal float, untouched by flush-to-zero) or at or past wrap, NaN, a negative or NaN step.
#ifndef BRUMVEX_ENGINE_PHASE_STEPS_H
#define BRUMVEX_ENGINE_PHASE_STEPS_H

#include <cstdint>
#include <cstring>

#include <emmintrin.h>
#include <xmmintrin.h>

namespace brumvex {

namespace phase_steps {

// Positions below this go serially: the grid spacing of every binade from here up is a normal
// float.
constexpr float kLowest = 0x1p-100f;

inline uint32_t bitsOf(float x) {
    uint32_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

inline float floatOf(uint32_t b) {
    float x;
    std::memcpy(&x, &b, sizeof x);
    return x;
}

// The steps from p that can be taken at once. steps == 1: the first step alone, landing on first
// (wrapped). steps >= 2: the first lands on first and the ones after it on first + j * r, all
// in p's binade, up to j = steps - 2, from where the last step leaves the binade (never so when
// r is 0: steps is then UINT32_MAX).
struct Stretch {
    float first;
    float r;
    uint32_t steps;
};

// Precondition: s >= 0 (not NaN).
[[gnu::always_inline]] inline Stretch stretchFrom(float p, float s, float wrap) {
    float q1 = p + s;
    if (p > kLowest && p < wrap) {
        // The end of p's binade, at most wrap since wrap is a power of two above p.
        const uint32_t top = (bitsOf(p) & 0x7F800000u) + 0x00800000u;
        const float hi = floatOf(top);
        if (q1 < hi) {
            const float q2 = q1 + s;
            if (q2 < hi) {
                // Within a binade the bit patterns count grid points: rise is r / u, and the
                // positions q1 + j * r stay below hi for j up to (room - 1) / rise.
                const uint32_t rise = bitsOf(q2) - bitsOf(q1);
                const uint32_t room = top - bitsOf(q1);
                return {q1, q2 - q1, rise == 0 ? UINT32_MAX : (room - 1) / rise + 2};
            }
        }
    }
    if (q1 >= wrap)
        q1 -= wrap;
    return {q1, 0.0f, 1};
}

// out[i] = first + i * r for i in [0, count), four at a time; out has room for count rounded up
// to a multiple of 4, and the lanes past count get junk. Exact for the lanes that stay in the
// binade of first (see above): each lane adds 4 * r to a position that was exact.
inline void fillStretch(float *out, float first, float r, int count) {
    const __m128 rv = _mm_set1_ps(r);
    __m128 v = _mm_add_ps(_mm_set1_ps(first), _mm_mul_ps(_mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f), rv));
    const __m128 four = _mm_mul_ps(_mm_set1_ps(4.0f), rv);
    for (int i = 0; i < count; i += 4) {
        _mm_storeu_ps(out + i, v);
        v = _mm_add_ps(v, four);
    }
}

// out[i] = p for i in [0, count), with the same room as fillStretch.
inline void fillSame(float *out, float p, int count) {
    const __m128 v = _mm_set1_ps(p);
    for (int i = 0; i < count; i += 4)
        _mm_storeu_ps(out + i, v);
}

inline uint32_t smaller(uint32_t a, int b) {
    return a < static_cast<uint32_t>(b) ? a : static_cast<uint32_t>(b);
}

// The position after `taken` steps of stretch t (at least 2 and at most t.steps) from p.
[[gnu::always_inline]] inline float afterStretch(const Stretch &t, uint32_t taken, float s,
                                                 float wrap) {
    if (taken < t.steps)
        return t.first + static_cast<float>(taken - 1) * t.r;
    // The last step leaves the binade, from the last position in it.
    float p = t.first + static_cast<float>(taken - 2) * t.r;
    p = p + s;
    if (p >= wrap)
        p -= wrap;
    return p;
}

} // namespace phase_steps

// The positions before each of n steps of s from p into before[0..n-1]; returns the position
// after them. Preconditions: n >= 0; wrap is a power of two from 2^-99 to 2^125; before has room
// for n + 3 floats (before[n..n+2] get junk).
inline float stepPositions(float p, float s, float wrap, float *before, int n) {
    using namespace phase_steps;
    int k = 0;
    if (s >= 0.0f) {
        while (k < n) {
            const Stretch t = stretchFrom(p, s, wrap);
            before[k] = p;
            if (t.steps == 1) {
                // A step that leaves the position as it is (0 or a NaN with a step of 0, say)
                // does so on every step after it.
                if (bitsOf(t.first) == bitsOf(p)) {
                    fillSame(before + k + 1, p, n - k - 1);
                    return p;
                }
                p = t.first;
                ++k;
                continue;
            }
            // The positions before the stretch's later steps are first + i * r.
            const uint32_t taken = smaller(t.steps, n - k);
            fillStretch(before + k + 1, t.first, t.r, static_cast<int>(taken) - 1);
            p = afterStretch(t, taken, s, wrap);
            k += static_cast<int>(taken);
        }
    }
    for (; k < n; ++k) {
        before[k] = p;
        p = p + s;
        if (p >= wrap)
            p -= wrap;
    }
    return p;
}

// The position after n steps of s from p, as stepPositions returns it, in time proportional to
// the binades crossed rather than to n. Preconditions: n >= 0; wrap as for stepPositions.
inline float advancePosition(float p, float s, float wrap, int n) {
    using namespace phase_steps;
    int k = 0;
    if (s >= 0.0f) {
        while (k < n) {
            const Stretch t = stretchFrom(p, s, wrap);
            if (t.steps == 1) {
                if (bitsOf(t.first) == bitsOf(p))
                    return p;
                p = t.first;
                ++k;
                continue;
            }
            const uint32_t taken = smaller(t.steps, n - k);
            p = afterStretch(t, taken, s, wrap);
            k += static_cast<int>(taken);
        }
    }
    for (; k < n; ++k) {
        p = p + s;
        if (p >= wrap)
            p -= wrap;
    }
    return p;
}

} // namespace brumvex

#endif
