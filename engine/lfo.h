// Sine LFO read from a 2048-step table with linear interpolation.
#ifndef BRUMVEX_ENGINE_LFO_H
#define BRUMVEX_ENGINE_LFO_H

#include "engine/constants.h"
#include "engine/math.h"
#include "engine/simd.h"

namespace brumvex {

class Lfo {
public:
    static constexpr int kTableSize = 2048;

    Lfo() { init(kReferenceSampleRate); }
    Lfo(const Lfo &) = delete;
    Lfo &operator=(const Lfo &) = delete;

    // Precondition for both: rate > 0.
    void init(int rate);
    // Keeps the rate in Hz and the phase.
    void setSampleRate(int rate);
    void setRate(float hz);
    // Moves the sweep to position (table steps, in [0, kTableSize)), as a sweep under way holds it.
    void setPosition(float p) { position = p; }

    float getPosition() const { return position; }
    // Table steps per sample, and per sample per Hz.
    float getStep() const { return step; }
    float getStepPerHz() const { return stepPerHz; }
    float getRateHz() const { return rateHz; }
    const float *getSineTable() const { return sineTable; }

    float tick() {
        // The interval is chosen before the step and the fraction measured after it.
        const int i = fastFloor(position);
        position = position + step;
        const float frac = position - static_cast<float>(i);
        if (position >= static_cast<float>(kTableSize))
            position -= static_cast<float>(kTableSize);
        return (1.0f - frac) * sineTable[i] + frac * sineTable[i + 1];
    }

    // n ticks whose outputs are not needed; n >= 0.
    void advance(int n);
    // The same for two LFOs at once, their chains side by side.
    static void advanceBoth(Lfo &a, Lfo &b, int n);

    // out[k] = tick() * scale for n ticks, four at a time; the step is read once. Preconditions:
    // n >= 0; out is 16-byte aligned with room for n + 4 floats (the lanes past n get junk).
    void tickRun(float *out, float scale, int n);
    // The same for two LFOs at once, their position chains side by side.
    static void tickRunBoth(Lfo &a, float scaleA, float *outA, Lfo &b, float scaleB, float *outB,
                            int n);

private:
    // One full period plus the closing entry sin(2 pi) for interpolation, shared by every LFO.
    const float *const sineTable = sharedSineTable();
    float position = 0.0f;
    float step = 0.0f;
    float stepPerHz = 0.0f;
    // The rate as last set, kept so that a new sample rate can re-derive the step.
    float rateHz = 0.0f;

    // Built by the first LFO of the process; read-only from then on.
    static const float *sharedSineTable();

    // n steps of s from position; with Store, the positions before each step go to
    // before[0..n-1].
    template <bool Store> static void stepChain(float &position, float s, float *before, int n);
    // The positions before each of n steps of s into before[0..n-1], zeros in before[n..n+3].
    void positions(float s, float *before, int n);
    // n steps of sa and sb for a and b, their chains side by side; with Store, the positions
    // before each step go to beforeA[0..n-1] and beforeB[0..n-1].
    template <bool Store>
    static void stepBoth(Lfo &a, float sa, float *beforeA, Lfo &b, float sb, float *beforeB, int n);
    // before[k] becomes the output of the tick that started there, times scale; s is the step
    // the positions were made with and n4 a multiple of 4.
    void readRun(float s, float scale, float *before, int n4) const;
};

[[gnu::always_inline]] inline void Lfo::advance(int n) {
    stepChain<false>(position, step, nullptr, n);
}

// A step of 0 or above never lowers a position: four steps that end below the table's size had
// none at or past it on the way, so none of them wraps and they go without the test. A group
// that ends at or past the size (or at NaN) is stepped again from its start, with the test.
template <bool Store>
[[gnu::always_inline]] inline void Lfo::stepChain(float &position, float s, float *before, int n) {
    float p = position;
    const float size = static_cast<float>(kTableSize);
    int k = 0;
    if (s >= 0.0f) {
        for (; k + 4 <= n; k += 4) {
            float q = p;
#pragma GCC unroll 4
            for (int j = 0; j < 4; ++j) {
                if constexpr (Store)
                    before[k + j] = q;
                q = q + s;
            }
            if (!(q < size))
                break;
            p = q;
        }
    }
    for (; k < n; ++k) {
        if constexpr (Store)
            before[k] = p;
        p = p + s;
        if (p >= size)
            p -= size;
    }
    position = p;
}

// Both chains side by side, four steps at a time without the wrap's test while neither wraps
// (see stepChain); a group in which either does is stepped again with the tests.
template <bool Store>
[[gnu::always_inline]] inline void Lfo::stepBoth(Lfo &a, float sa, float *beforeA, Lfo &b, float sb,
                                                 float *beforeB, int n) {
    float pa = a.position;
    float pb = b.position;
    const float size = static_cast<float>(kTableSize);
    const auto checked = [&](int k) {
        if constexpr (Store) {
            beforeA[k] = pa;
            beforeB[k] = pb;
        }
        pa = pa + sa;
        pb = pb + sb;
        if (pa >= size)
            pa -= size;
        if (pb >= size)
            pb -= size;
    };
    const int grouped = sa >= 0.0f && sb >= 0.0f ? n - n % 4 : 0;
    int k = 0;
    for (; k < grouped; k += 4) {
        float qa = pa;
        float qb = pb;
#pragma GCC unroll 4
        for (int j = 0; j < 4; ++j) {
            if constexpr (Store) {
                beforeA[k + j] = qa;
                beforeB[k + j] = qb;
            }
            qa = qa + sa;
            qb = qb + sb;
        }
        if (qa < size && qb < size) {
            pa = qa;
            pb = qb;
        } else {
            for (int j = 0; j < 4; ++j)
                checked(k + j);
        }
    }
    for (; k < n; ++k)
        checked(k);
    a.position = pa;
    b.position = pb;
}

[[gnu::always_inline]] inline void Lfo::advanceBoth(Lfo &a, Lfo &b, int n) {
    stepBoth<false>(a, a.step, nullptr, b, b.step, nullptr, n);
}

[[gnu::always_inline]] inline void Lfo::positions(float s, float *before, int n) {
    stepChain<true>(position, s, before, n);
    padRun(before, n);
}

[[gnu::always_inline]] inline void Lfo::readRun(float s, float scale, float *before, int n4) const {
    const float *table = sineTable;
    const __m128 stepV = _mm_set1_ps(s);
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 scaleV = _mm_set1_ps(scale);
    // A slow sweep stays within one interval for many samples: the last shared interval's pair,
    // broadcast, serves every group whose four lanes all fall in it (interval 0 to begin with).
    __m128i sharedI = _mm_setzero_si128();
    __m128 sharedLo = _mm_set1_ps(table[0]);
    __m128 sharedHi = _mm_set1_ps(table[1]);
    for (int k = 0; k < n4; k += 4) {
        // fastFloor of the position before the step; the fraction from the stepped, not yet
        // wrapped position, as tick measures it.
        const __m128 p = _mm_load_ps(before + k);
        const __m128i i = fastFloor4(p);
        const __m128 frac = _mm_sub_ps(_mm_add_ps(p, stepV), _mm_cvtepi32_ps(i));
        __m128 lo, hi;
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(i, sharedI)) == 0xFFFF) {
            lo = sharedLo;
            hi = sharedHi;
        } else if (const __m128i first = _mm_shuffle_epi32(i, 0);
                   _mm_movemask_epi8(_mm_cmpeq_epi32(i, first)) == 0xFFFF) {
            const int at = _mm_cvtsi128_si32(i);
            sharedI = first;
            sharedLo = _mm_set1_ps(table[at]);
            sharedHi = _mm_set1_ps(table[at + 1]);
            lo = sharedLo;
            hi = sharedHi;
        } else {
            alignas(16) int32_t idx[4];
            _mm_store_si128(reinterpret_cast<__m128i *>(idx), i);
            // Each lane's pair table[i], table[i + 1], regrouped into the i row and the i + 1
            // row.
            const __m128 p01 = _mm_loadh_pi(
                _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64 *>(table + idx[0])),
                reinterpret_cast<const __m64 *>(table + idx[1]));
            const __m128 p23 = _mm_loadh_pi(
                _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64 *>(table + idx[2])),
                reinterpret_cast<const __m64 *>(table + idx[3]));
            lo = _mm_shuffle_ps(p01, p23, _MM_SHUFFLE(2, 0, 2, 0));
            hi = _mm_shuffle_ps(p01, p23, _MM_SHUFFLE(3, 1, 3, 1));
        }
        const __m128 y = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(one, frac), lo), _mm_mul_ps(frac, hi));
        _mm_store_ps(before + k, _mm_mul_ps(y, scaleV));
    }
}

[[gnu::always_inline]] inline void Lfo::tickRun(float *out, float scale, int n) {
    const float s = step;
    positions(s, out, n);
    readRun(s, scale, out, paddedLength(n));
}

[[gnu::always_inline]] inline void Lfo::tickRunBoth(Lfo &a, float scaleA, float *outA, Lfo &b,
                                                    float scaleB, float *outB, int n) {
    const float sa = a.step;
    const float sb = b.step;
    stepBoth<true>(a, sa, outA, b, sb, outB, n);
    padRun(outA, n);
    padRun(outB, n);
    const int n4 = paddedLength(n);
    a.readRun(sa, scaleA, outA, n4);
    b.readRun(sb, scaleB, outB, n4);
}

} // namespace brumvex

#endif
