// Soft-clipping wave shaper: a normalised tanh curve read from a table without interpolation.
#pragma once

#include <atomic>
#include <mutex>

#include "engine/math.h"
#include "engine/simd.h"

class WaveShaper {
public:
    static constexpr int kCurveSize = 65570;

    // Two fixed curves: setAmount fills the one not in use and then publishes it, so process
    // always reads one complete curve and nothing it reads is ever freed.
    float curves[2][kCurveSize];
    std::atomic<const float *> curve{nullptr};

    // Both curves start silent; the owner calls setAmount before use.
    WaveShaper();
    WaveShaper(const WaveShaper &) = delete;
    WaveShaper &operator=(const WaveShaper &) = delete;

    // Recomputes the whole curve for steepness k + 1 on the calling thread (65570 exponentials).
    void setAmount(float k);

    float process(float x) const {
        // Written so that NaN also takes the lower bound instead of indexing outside the curve.
        if (!(x >= -1.0f))
            x = -1.0f;
        else if (x > 1.0f)
            x = 1.0f;
        const float p = (x + 1.0f) / 2.0f * 65569.0f;
        return curve.load(std::memory_order_acquire)[fastFloor(p)];
    }

    // x[k] = process(x[k]) in place, four at a time, with the curve picked up once for the run.
    // Preconditions: n is a multiple of 4 and x is 16-byte aligned.
    void processRun(float *x, int n) const {
        const float *c = curve.load(std::memory_order_acquire);
        const __m128 lower = _mm_set1_ps(-1.0f);
        const __m128 one = _mm_set1_ps(1.0f);
        const __m128 half = _mm_set1_ps(0.5f);
        const __m128 last = _mm_set1_ps(65569.0f);
        for (int k = 0; k < n; k += 4) {
            // max returns its second operand for a NaN lane.
            __m128 v = _mm_max_ps(_mm_load_ps(x + k), lower);
            v = _mm_min_ps(v, one);
            // (v + 1) / 2 * 65569; halving by a multiply gives the same float as the division.
            const __m128 p = _mm_mul_ps(_mm_mul_ps(_mm_add_ps(v, one), half), last);
            alignas(16) int32_t idx[4];
            _mm_store_si128(reinterpret_cast<__m128i *>(idx), fastFloor4(p));
            _mm_store_ps(x + k, _mm_setr_ps(c[idx[0]], c[idx[1]], c[idx[2]], c[idx[3]]));
        }
    }

private:
    // Serialises writers only; process never takes it.
    std::mutex writeLock;
};
