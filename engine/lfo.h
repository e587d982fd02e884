// Sine LFO read from a 2048-step table with linear interpolation.
#ifndef BRUMVEX_ENGINE_LFO_H
#define BRUMVEX_ENGINE_LFO_H

#include "engine/constants.h"
#include "engine/math.h"
#include "engine/phase_steps.h"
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

    // n ticks whose outputs are not needed, in time proportional to the binades of position the
    // sweep crosses rather than to n (see engine/phase_steps.h); n >= 0.
    void advance(int n);
    // The same for two LFOs.
    static void advanceBoth(Lfo &a, Lfo &b, int n);

    // out[k] = tick() * scale for n ticks, four at a time; the step is read once. Preconditions:
    // n >= 0; out is 16-byte aligned with room for n + 4 floats (the lanes past n get junk).
    void tickRun(float *out, float scale, int n);
    // The same for two LFOs at once.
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

    // The positions before each of n steps of s into before[0..n-1], zeros in before[n..n+3].
    void positions(float s, float *before, int n);
    // before[k] becomes the output of the tick that started there, times scale; s is the step
    // the positions were made with and n4 a multiple of 4.
    void readRun(float s, float scale, float *before, int n4) const;
};

[[gnu::always_inline]] inline void Lfo::advance(int n) {
    position = advancePosition(position, step, static_cast<float>(kTableSize), n);
}

[[gnu::always_inline]] inline void Lfo::advanceBoth(Lfo &a, Lfo &b, int n) {
    a.advance(n);
    b.advance(n);
}

[[gnu::always_inline]] inline void Lfo::positions(float s, float *before, int n) {
    position = stepPositions(position, s, static_cast<float>(kTableSize), before, n);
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
    a.positions(sa, outA, n);
    b.positions(sb, outB, n);
    const int n4 = paddedLength(n);
    a.readRun(sa, scaleA, outA, n4);
    b.readRun(sb, scaleB, outB, n4);
}

} // namespace brumvex

#endif
