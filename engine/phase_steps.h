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
// normal float, untouched by flush-to-zero) or at or past wrap, NaN, a negative or NaN step. So
// do the binades too short for a stretch to pay (see stepPositions).
#ifndef BRUMVEX_ENGINE_PHASE_STEPS_H
#define BRUMVEX_ENGINE_PHASE_STEPS_H

#include <cstdint>
#include <cstring>

#include <emmintrin.h>
#include <xmmintrin.h>

namespace brumvex {

namespace phase_steps {

// The bit pattern of 2^-100: positions up to it go serially, so that the grid spacing of every
// binade taken in closed form is a normal float.
constexpr uint32_t kLowestBits = (127u - 100u) << 23;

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

// One binade's stretch from p, whose first step lands on q1: steps from q1 add r, and the
// positions q1 + j * r lie in p's binade for j up to last; the step after that leaves it. A
// step of r = 0 stays on q1 for good (last is then UINT32_MAX).
struct Stretch {
    float q1;
    float r;
    uint32_t last;
};

// Whether p starts a stretch (see above), which is then in t; q1 is p + s in any case.
// Precondition: s >= 0 (not NaN); wrapBits is bitsOf(wrap).
[[gnu::always_inline]] inline bool stretchFrom(float p, float s, uint32_t wrapBits, float &q1,
                                               Stretch &t) {
    q1 = p + s;
    // p in (2^-100, wrap): the bit patterns of positive floats are in the order of the floats,
    // and those of negative ones and NaN lie above every pattern of wrap.
    const uint32_t pb = bitsOf(p);
    if (pb - (kLowestBits + 1) >= wrapBits - (kLowestBits + 1))
        return false;
    // The end of p's binade, at most wrap since wrap is a power of two above p.
    const uint32_t top = (pb & 0x7F800000u) + 0x00800000u;
    // q1 <= q2, since s >= 0: q2 below the end puts both in p's binade.
    const float q2 = q1 + s;
    if (!(q2 < floatOf(top)))
        return false;
    // Within a binade the bit patterns count grid points: rise is r / u, and the positions
    // q1 + j * r stay below the end for j up to (room - 1) / rise.
    const uint32_t rise = bitsOf(q2) - bitsOf(q1);
    const uint32_t room = top - bitsOf(q1);
    t = {q1, q2 - q1, rise == 0 ? UINT32_MAX : (room - 1) / rise};
    return true;
}

// Steps per period below which stepPositions goes serially, and steps per binade below which
// it takes the binade serially.
constexpr float kMinPeriod = 128.0f;
constexpr float kShortBinade = 12.0f;

// out[i] = first + i * r for i in [0, count), eight at a time and then four; out has room for
// count rounded up to a multiple of 4, and the lanes past count get junk. Exact for the lanes
// that stay in the binade of first (see above): each adds 4 * r to a position that was exact.
[[gnu::always_inline]] inline void fillStretch(float *out, float first, float r, int count) {
    const __m128 rv = _mm_set1_ps(r);
    __m128 v = _mm_add_ps(_mm_set1_ps(first), _mm_mul_ps(_mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f), rv));
    const __m128 four = _mm_mul_ps(_mm_set1_ps(4.0f), rv);
    const __m128 eight = _mm_add_ps(four, four);
    int i = 0;
    for (const int pairs = count - 4; i < pairs; i += 8) {
        _mm_storeu_ps(out + i, v);
        _mm_storeu_ps(out + i + 4, _mm_add_ps(v, four));
        v = _mm_add_ps(v, eight);
    }
    if (i < count)
        _mm_storeu_ps(out + i, v);
}

// out[i] = p for i in [0, count), with the same room as fillStretch.
[[gnu::always_inline]] inline void fillSame(float *out, float p, int count) {
    const __m128 v = _mm_set1_ps(p);
    for (int i = 0; i < count; i += 4)
        _mm_storeu_ps(out + i, v);
}

} // namespace phase_steps

// The positions before each of n steps of s from p into before[0..n-1]; returns the position
// after them. Preconditions: n >= 0; wrap is a power of two from 2^-99 to 2^125; before has room
// for n + 3 floats (before[n..n+2] get junk).
[[gnu::always_inline]] inline float stepPositions(float p, float s, float wrap, float *before,
                                                  int n) {
    using namespace phase_steps;
    int k = 0;
    // A stretch costs about as much as a dozen serial steps: the closed form pays only where
    // binades hold more steps than that, which a period of fewer than kMinPeriod steps hardly has,
    // and the binades below kShortBinade steps (from the wrap on) do not.
    if (s >= 0.0f && s * kMinPeriod < wrap) {
        const uint32_t wrapBits = bitsOf(wrap);
        const float near = s * kShortBinade;
        while (k < n) {
            if (!(p >= near)) {
                // Serially; from below near, about 13 steps of s, a step stays far below the
                // wrap, 128 steps of s away, in any rounding mode: no step here wraps.
                do {
                    before[k] = p;
                    p = p + s;
                } while (++k < n && p < near);
                continue;
            }
            before[k] = p;
            float q1;
            Stretch t;
            if (stretchFrom(p, s, wrapBits, q1, t)) {
                // The positions before the later steps: q1 + j * r, to the binade's last one
                // or the run's.
                const uint32_t left = static_cast<uint32_t>(n - k - 1);
                if (t.last >= left) {
                    fillStretch(before + k + 1, q1, t.r, static_cast<int>(left));
                    return q1 + static_cast<float>(left) * t.r;
                }
                fillStretch(before + k + 1, q1, t.r, static_cast<int>(t.last) + 1);
                k += static_cast<int>(t.last) + 2;
                // The step out of the binade, from its last position (just stored).
                p = before[k - 1] + s;
                if (p >= wrap)
                    p -= wrap;
            } else {
                if (q1 >= wrap)
                    q1 -= wrap;
                // A step that leaves the position as it is (0 with a step of 0, say) does so on
                // every step after it.
                if (bitsOf(q1) == bitsOf(p)) {
                    fillSame(before + k + 1, p, n - k - 1);
                    return p;
                }
                p = q1;
                ++k;
            }
        }
        return p;
    }
#pragma GCC unroll 4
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
[[gnu::always_inline]] inline float advancePosition(float p, float s, float wrap, int n) {
    using namespace phase_steps;
    int k = 0;
    if (s >= 0.0f) {
        const uint32_t wrapBits = bitsOf(wrap);
        while (k < n) {
            float q1;
            Stretch t;
            if (stretchFrom(p, s, wrapBits, q1, t)) {
                const uint32_t left = static_cast<uint32_t>(n - k - 1);
                if (t.last >= left)
                    return q1 + static_cast<float>(left) * t.r;
                k += static_cast<int>(t.last) + 2;
                p = (q1 + static_cast<float>(t.last) * t.r) + s;
                if (p >= wrap)
                    p -= wrap;
            } else {
                if (q1 >= wrap)
                    q1 -= wrap;
                if (bitsOf(q1) == bitsOf(p))
                    return p;
                p = q1;
                ++k;
            }
        }
        return p;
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
