// Soft-clipping wave shaper: a normalised tanh curve read from a table without interpolation.
#ifndef BRUMVEX_ENGINE_WAVE_SHAPER_H
#define BRUMVEX_ENGINE_WAVE_SHAPER_H

#include <atomic>
#include <cstdint>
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

    // No curve is built until an amount is set; until then the entries are computed.
    WaveShaper() = default;
    WaveShaper(const WaveShaper &) = delete;
    WaveShaper &operator=(const WaveShaper &) = delete;

    // Recomputes the whole curve for steepness k + 1 on the calling thread (65570 exponentials),
    // publishes it and makes k the amount played; a prepared curve for k is copied instead. Any
    // thread but the audio thread; concurrent callers wait for each other, never for the reader.
    void setAmount(float k);
    // The audio thread's setter, which never waits and never builds: k is played at once, each
    // entry computed as the curve would hold it (bit for bit the same sound, at an exponential per
    // sample) until another thread has built k's curve (catchUp) and the reader takes it up.
    void setAmountWithoutBuilding(float k);
    // Any thread but the audio thread: builds the curve of the amount played, if the newest curve
    // is not built for it, and returns whether it built one (copied from a prepared one if there
    // is one). An idle loop calls it so that the audio thread soon reads a curve again.
    bool catchUp();
    // The amount played, once clamped.
    float getAmount() const { return amount.load(std::memory_order_relaxed); }

    // Any thread but the audio thread: builds the first of the wanted amounts that has no
    // prepared curve, into a slot that is empty or holds an amount not wanted, and returns
    // whether it built one. Only the first kPreparedCurves wanted amounts can be kept. Call it
    // again (from an idle loop, one build of about a millisecond per call) until it returns false.
    bool prepareOne(const float *wanted, int count);
    bool isPrepared(float k) const;
    // How many curves have been computed in all (prepared ones included), for tests.
    int curvesComputed() const { return computed.load(std::memory_order_relaxed); }

    // The rest belongs to the audio thread. The curve in use, after taking up the newest one:
    // built for the amount played, or for an earlier one (then process computes its entries).
    const float *curve() {
        // A plain load first: most runs find nothing new and skip the locked exchange.
        if ((middle.load(std::memory_order_relaxed) & kFresh) != 0)
            takeUpNewest();
        return frontCurve;
    }
    // Whether the curve in use is built for k.
    bool curveIsBuiltFor(float k) {
        curve();
        return frontAmount == k;
    }

    float process(float x) {
        // Written so that NaN also takes the lower bound instead of indexing outside the curve.
        if (!(x >= -1.0f))
            x = -1.0f;
        else if (x > 1.0f)
            x = 1.0f;
        const float p = (x + 1.0f) / 2.0f * 65569.0f;
        const int i = fastFloor(p);
        const float k = amount.load(std::memory_order_relaxed);
        return curveIsBuiltFor(k) ? frontCurve[i] : computedEntry(i, k);
    }

    // x[k] = process(x[k]) in place, four at a time, with the curve and the amount picked up once
    // for the run. Preconditions: n is a multiple of 4 and x is 16-byte aligned.
    void processRun(float *x, int n) {
        const float amountNow = amount.load(std::memory_order_relaxed);
        const bool current = curveIsBuiltFor(amountNow);
        const float *c = frontCurve;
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
            if (current) {
                _mm_store_ps(x + k, _mm_setr_ps(c[idx[0]], c[idx[1]], c[idx[2]], c[idx[3]]));
            } else {
                for (int j = 0; j < 4; ++j)
                    x[k + j] = computedEntry(idx[j], amountNow);
            }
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
    // Entry i of the curve for amount k, computed as computeCurve computes it.
    float computedEntry(int i, float k);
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
    // The amount each curve was built for, once clamped; -1 for the silent start. Written by the
    // writer that owns the curve before it hands it over.
    float builtFor[3] = {-1.0f, -1.0f, -1.0f};
    float frontAmount = -1.0f; // builtFor[front], for the audio thread
    int back = 2;              // the writers' curve, under writeLock
    // Serialises writers; the audio thread never takes it.
    std::mutex writeLock;
    // The amount the curve last published was built for; -1 for the silent start. Under
    // writeLock.
    float builtAmount = -1.0f;
    // The amount played, once clamped; written by either setter.
    std::atomic<float> amount{0.0f};
    // The audio thread's constants for computing entries of the amount played: the steepness
    // and the normalising scale, for the amount in computedFor.
    float computedFor = -1.0f;
    float computedSteepness = 1.0f;
    float computedScale = 1.0f;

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

#endif
