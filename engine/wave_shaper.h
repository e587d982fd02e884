// Soft-clipping wave shaper: a normalised tanh curve read from a table without interpolation.
#ifndef BRUMVEX_ENGINE_WAVE_SHAPER_H
#define BRUMVEX_ENGINE_WAVE_SHAPER_H

#include <atomic>
#include <cstdint>

#include "engine/math.h"
#include "engine/published_curve.h"
#include "engine/simd.h"

namespace brumvex {

// Curves computed ahead of need (off the audio thread), which WaveShaper::catchUp takes instead
// of computing the same curve again.
class PreparedShaperCurves {
public:
    // The curve for amount k (clamped, as WaveShaper::clampAmount gives it), kCurveSize entries
    // exactly as WaveShaper::computeCurve writes them, or null.
    virtual SharedCurve find(float k) const = 0;

protected:
    ~PreparedShaperCurves() = default;
};

class WaveShaper {
public:
    static constexpr int kCurveSize = 65570;
    // The last entry, which input 1 reads; inputs are scaled onto 0..kLastEntry.
    static constexpr float kLastEntry = static_cast<float>(kCurveSize - 1);

    // No curve is built until an amount is set; until then the entries are computed.
    WaveShaper() = default;
    WaveShaper(const WaveShaper &) = delete;
    WaveShaper &operator=(const WaveShaper &) = delete;

    // Out-of-range amounts (negative, NaN, absurdly large) would give a curve of zeros or NaNs:
    // the amount the shaper plays for k.
    static float clampAmount(float k);
    // The curve for steepness k + 1 (k clamped) into out[0..kCurveSize-1]: 65570 exponentials.
    static void computeCurve(float k, float *out);
    // The curve for k (clamped) that every shaper, and every prepared curve, of the process
    // shares: the one already computed while any holder keeps it, else computed now on the
    // calling thread (never the audio thread). It is freed with its last holder.
    static SharedCurve sharedCurve(float k);
    // The process's curve for k (clamped) while any holder keeps it, else null; computes nothing,
    // and waits only for the registry's bookkeeping (never for a computation).
    static SharedCurve findSharedCurve(float k);
    // How many curves sharedCurve has computed in the process, and on the calling thread, for
    // tests.
    static int curvesComputedInProcess();
    static int curvesComputedOnThisThread();

    // Recomputes the whole curve for k on the calling thread, publishes it and makes k the amount
    // played. Any thread but the audio thread; concurrent callers wait for each other, never for
    // the reader.
    void setAmount(float k);
    // The audio thread's setter, which never waits and never builds: k is played at once, each
    // entry computed as the curve would hold it (bit for bit the same sound, at an exponential per
    // sample) until another thread has built k's curve (catchUp) and the reader takes it up.
    void setAmountWithoutBuilding(float k);
    // Any thread but the audio thread: builds the curve of the amount played, if the newest curve
    // is not built for it, and returns whether it built one; a curve that prepared holds for the
    // amount is taken instead of computed. An idle loop calls it so that the audio thread soon
    // reads a curve again.
    bool catchUp(const PreparedShaperCurves *prepared = nullptr);
    // The same without ever computing a curve: publishes the one prepared holds for the amount
    // played, if the newest curve is not built for it. Returns whether the newest curve is built
    // for the amount played afterwards; if not, that amount is in *missing.
    bool catchUpFrom(const PreparedShaperCurves &prepared, float *missing);
    // Any thread but the audio thread: whether the newest curve published is built for the amount
    // played.
    bool isCaughtUp();
    // The amount played, once clamped.
    float getAmount() const { return amount.load(std::memory_order_relaxed); }
    // How many curves this shaper has built (computed, or found computed for another shaper of the
    // process; those taken from prepared curves not counted), for tests.
    int curvesComputed() const { return computed.load(std::memory_order_relaxed); }

    // The rest belongs to the audio thread. The curve in use, after taking up the newest one:
    // built for the amount played, or for an earlier one (then process computes its entries).
    const float *curve() { return published.read(); }
    // Whether the curve in use is built for k.
    bool curveIsBuiltFor(float k) {
        published.read();
        return published.readKey() == k;
    }

    float process(float x) {
        // Written so that NaN also takes the lower bound instead of indexing outside the curve.
        if (!(x >= -1.0f))
            x = -1.0f;
        else if (x > 1.0f)
            x = 1.0f;
        const float p = (x + 1.0f) / 2.0f * kLastEntry;
        const int i = fastFloor(p);
        const float k = amount.load(std::memory_order_relaxed);
        // One read: the curve and its key belong together.
        const float *c = published.read();
        return published.readKey() == k ? c[i] : computedEntry(i, k);
    }

    // x[k] = process(x[k]) in place, four at a time, with the curve and the amount picked up once
    // for the run. Preconditions: n is a multiple of 4 and x is 16-byte aligned.
    void processRun(float *x, int n) {
        const float amountNow = amount.load(std::memory_order_relaxed);
        const float *c = published.read();
        const bool current = published.readKey() == amountNow;
        const __m128 lower = _mm_set1_ps(-1.0f);
        const __m128 one = _mm_set1_ps(1.0f);
        const __m128 half = _mm_set1_ps(0.5f);
        const __m128 last = _mm_set1_ps(kLastEntry);
        for (int k = 0; k < n; k += 4) {
            // max returns its second operand for a NaN lane.
            __m128 v = _mm_max_ps(_mm_load_ps(x + k), lower);
            v = _mm_min_ps(v, one);
            // (v + 1) / 2 * kLastEntry; halving by a multiply gives the same float as the
            // division.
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
    // The test that holds the writers' side, as a writer building a curve would.
    friend class WaveShaperProbe;

    // Takes k's curve from prepared, else the process's shared one (computing it if no one holds
    // it), and publishes it.
    void build(PublishedCurve::Writer &writer, float k, const PreparedShaperCurves *prepared);
    // Entry i of the curve for amount k, computed as computeCurve computes it.
    float computedEntry(int i, float k);

    // Keyed by the amount each curve was built for, once clamped.
    PublishedCurve published{kCurveSize};
    // The amount played, once clamped; written by either setter.
    std::atomic<float> amount{0.0f};
    // The audio thread's constants for computing entries of the amount played: the steepness
    // and the normalising scale, for the amount in computedFor.
    float computedFor = -1.0f;
    float computedSteepness = 1.0f;
    float computedScale = 1.0f;
    std::atomic<int> computed{0};
};

} // namespace brumvex

#endif
