// Soft-clipping wave shaper: a normalised tanh curve read from a table without interpolation.
#pragma once

#include <atomic>
#include <mutex>

#include "engine/math.h"
#include "engine/simd.h"
#include "engine/zeroed_array.h"

namespace brumvex {

class WaveShaper {
public:
    static constexpr int kCurveSize = 65570;

    // The curve starts silent (+0); the owner calls setAmount before use.
    WaveShaper() = default;
    WaveShaper(const WaveShaper &) = delete;
    WaveShaper &operator=(const WaveShaper &) = delete;

    // Recomputes the whole curve for steepness k + 1 on the calling thread (65570 exponentials)
    // and publishes it. Any thread; concurrent callers wait for each other, never for the reader.
    void setAmount(float k);
    // The same for a thread that must never wait (the audio thread): keeps the curve last
    // published when it was built for k, and returns false, changing nothing, while another
    // thread builds one.
    bool trySetAmount(float k);

    // The rest belongs to the audio thread. The curve in use, after taking up the newest one.
    const float *curve() {
        // A plain load first: most runs find nothing new and skip the locked exchange.
        if ((middle.load(std::memory_order_relaxed) & kFresh) != 0)
            takeUpNewest();
        return frontCurve;
    }

    float process(float x) {
        // Written so that NaN also takes the lower bound instead of indexing outside the curve.
        if (!(x >= -1.0f))
            x = -1.0f;
        else if (x > 1.0f)
            x = 1.0f;
        const float p = (x + 1.0f) / 2.0f * 65569.0f;
        return curve()[fastFloor(p)];
    }

    // x[k] = process(x[k]) in place, four at a time, with the curve picked up once for the run.
    // Preconditions: n is a multiple of 4 and x is 16-byte aligned.
    void processRun(float *x, int n) {
        const float *c = curve();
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
    static constexpr int kIndex = 3;
    static constexpr int kFresh = 4; // set while the middle curve has not been taken up

    // Builds the curve into the writers' one and publishes it; the caller holds writeLock.
    void build(float k);
    void takeUpNewest();

    // Three fixed curves, so that no curve is rewritten while it may be read: the audio thread
    // reads one, the newest finished curve waits in the middle, and setAmount fills the third.
    // Each side swaps its own curve with the middle one; nothing is freed before the shaper. A
    // curve's memory is untouched until a curve is built into it.
    ZeroedArray<float> storage{3 * kCurveSize};
    float *const curves[3] = {storage.get(), storage.get() + kCurveSize,
                              storage.get() + 2 * kCurveSize};
    std::atomic<int> middle{1};
    int front = 0; // the audio thread's curve
    const float *frontCurve = curves[0];
    int back = 2; // the writers' curve, under writeLock
    // Serialises writers only; the audio thread takes it only without waiting (trySetAmount).
    std::mutex writeLock;
    // The amount the curve last published was built for, once clamped; -1 for the silent start.
    // Under writeLock.
    float builtAmount = -1.0f;
};

} // namespace brumvex
