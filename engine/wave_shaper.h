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
    // Curves kept ready for amounts expected later (the bank's other programs).
    static constexpr int kPreparedCurves = 8;

    // The curve starts silent (+0); the owner calls setAmount before use.
    WaveShaper() = default;
    WaveShaper(const WaveShaper &) = delete;
    WaveShaper &operator=(const WaveShaper &) = delete;

    // Recomputes the whole curve for steepness k + 1 on the calling thread (65570 exponentials)
    // and publishes it; a prepared curve for k is copied instead. Any thread; concurrent callers
    // wait for each other, never for the reader.
    void setAmount(float k);
    // The same for a thread that must never wait (the audio thread): keeps the curve last
    // published when it was built for k, and returns false, changing nothing, while another
    // thread builds one.
    bool trySetAmount(float k);

    // Any thread but the audio thread: builds the first of the wanted amounts that has no
    // prepared curve, into a slot that is empty or holds an amount not wanted, and returns
    // whether it built one. Only the first kPreparedCurves wanted amounts can be kept. Call it
    // again (from an idle loop, one build of about a millisecond per call) until it returns false.
    bool prepareOne(const float *wanted, int count);
    bool isPrepared(float k) const;
    // How many curves have been computed in all (prepared ones included), for tests.
    int curvesComputed() const { return computed.load(std::memory_order_relaxed); }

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
    // The test that holds the writers' lock, as a writer building a curve would.
    friend class WaveShaperProbe;

    static constexpr int kIndex = 3;
    static constexpr int kFresh = 4; // set while the middle curve has not been taken up

    // Builds the curve into the writers' one, or copies a prepared one, and publishes it; the
    // caller holds writeLock.
    void build(float k);
    void computeCurve(float k, float *out);
    // The slot prepared for k, or -1.
    int preparedSlot(float k) const;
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

    // Prepared curves. A slot is written only while it holds kNoCurve (empty, or being built);
    // it is filled under prepareLock and published by storing its amount. Emptying a slot that
    // holds a curve also takes writeLock, under which the writers copy from slots, so no slot is
    // rebuilt while it is copied. Nothing the audio thread can wait for is held during a build.
    static constexpr float kNoCurve = -1.0f;
    ZeroedArray<float> preparedStorage{kPreparedCurves * kCurveSize};
    std::atomic<float> preparedFor[kPreparedCurves] = {kNoCurve, kNoCurve, kNoCurve, kNoCurve,
                                                       kNoCurve, kNoCurve, kNoCurve, kNoCurve};
    std::mutex prepareLock;
    std::atomic<int> computed{0};
};

} // namespace brumvex
