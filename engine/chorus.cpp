// Chorus set-up, clearing, and its runs over sound and over silence.
#include "engine/chorus.h"

#include <cmath>

#include "engine/simd.h"

namespace brumvex {

[[gnu::always_inline]] inline void Chorus::runPiece(const float *x, float *left, float *right,
                                                    int n) {
    // The delay updates of the piece come first, each as step makes it at its sample (the counter
    // is incremented before its test): the LFOs tick and every line's tap is the one setDelay
    // would set there. Then both lines run the whole piece through their taps.
    const int c = updateCounter;
    const int first = c >= kUpdateInterval - 1 ? 0 : kUpdateInterval - 1 - c;
    const int count = first < n ? 1 + (n - 1 - first) / kUpdateInterval : 0;
    // Locals: the stores below could otherwise alias the settings.
    const float wet = depth;
    const float msA = delayA;
    const float msB = delayB;
    // Each update's LFO outputs times depth, then its delays, four at a time, as step makes them.
    alignas(16) float sweepA[kMaxUpdates + 5];
    alignas(16) float sweepB[kMaxUpdates + 5];
    DelayLine::Tap tapsA[kMaxUpdates + 1];
    DelayLine::Tap tapsB[kMaxUpdates + 1];
    if (count > 0) {
        Lfo::tickRunBoth(lfoA, wet, sweepA, lfoB, wet, sweepB, count);
        const __m128 one = _mm_set1_ps(1.0f);
        for (int u = 0; u < count; u += 4) {
            const __m128 a = _mm_load_ps(sweepA + u);
            _mm_store_ps(sweepA + u, _mm_mul_ps(_mm_add_ps(a, one), _mm_set1_ps(msA)));
            const __m128 b = _mm_load_ps(sweepB + u);
            _mm_store_ps(sweepB + u, _mm_mul_ps(_mm_sub_ps(one, b), _mm_set1_ps(msB)));
        }
        lineA.tapsAhead(sweepA, first, kUpdateInterval, count, tapsA);
        lineB.tapsAhead(sweepB, first, kUpdateInterval, count, tapsB);
    } else {
        // No update in the piece: nothing reads the taps.
        tapsA[0] = tapsB[0] = DelayLine::Tap{};
    }
    DelayLine::runPair(lineA, lineB, x, left, right, n, tapsA, tapsB, first, kUpdateInterval, count,
                       Finish(wet));
    if (count == 0) {
        updateCounter = c + n;
        return;
    }
    const int last = first + (count - 1) * kUpdateInterval;
    updateCounter = n - 1 - last;
    if (last == n - 1) {
        output[0] = left[last];
        output[1] = right[last];
    }
}

BRUMVEX_HOT void Chorus::run(const float *x, float *left, float *right, int n) {
    int k = 0;
    // A counter written below 0 goes sample by sample up to 0, so that every piece below starts
    // with its first update at most kUpdateInterval - 1 samples away.
    for (; k < n && updateCounter < 0; ++k) {
        const float *pair = step(x[k]);
        left[k] = pair[0];
        right[k] = pair[1];
    }
    while (k < n) {
        const int m = n - k < kPiece ? n - k : kPiece;
        runPiece(x + k, left + k, right + k, m);
        k += m;
    }
}

void Chorus::init(int rate) {
    if (lineA.getLength() != lineLength(rate)) {
        // Fresh lines, all +0: nothing of the old ones is kept.
        ChorusLines fresh(lineLength(rate));
        lineA.exchangeStorage(fresh.a, false);
        lineB.exchangeStorage(fresh.b, false);
        silentInputs = DelayLine::kMaxSize;
    }
    delayA = kDefaultDelayAMs;
    delayB = kDefaultDelayBMs;
    depth = kDefaultDepth;
    // The lines are cleared only if they may hold sound: a new chorus's are +0 from the start.
    clear();
    lineA.restart(rate);
    lineB.restart(rate);
    lfoA.init(rate);
    lfoB.init(rate);
    setRates(kDefaultRateAHz, kDefaultRateBHz);
    updateCounter = 0;
}

void Chorus::clear() {
    // Lines that hold only +0 already need no pass over their samples.
    if (!holdsOnlySilence()) {
        lineA.clear();
        lineB.clear();
    }
    silentInputs = DelayLine::kMaxSize;
    output[0] = 0.0f;
    output[1] = 0.0f;
}

BRUMVEX_HOT void Chorus::processSilence(float *left, float *right, int n) {
    if (n <= 0)
        return;
    // While the lines may hold sound (or the depth is not finite), process's own arithmetic on
    // +0 inputs, up to the input after which the lines hold only +0: every stored sample, the
    // one a read looks at past its tap too, is among the latest size inputs.
    if (!holdsOnlySilence() || !std::isfinite(depth)) {
        const int toSilence = lineA.getLength() - silentInputs;
        const int m = toSilence > 0 && toSilence < n && std::isfinite(depth) ? toSilence : n;
        alignas(16) static const float zeros[64] = {};
        for (int k = 0; k < m; k += 64) {
            const int piece = m - k < 64 ? m - k : 64;
            run(zeros, left + k, right + k, piece);
        }
        silentInputs =
            m < DelayLine::kMaxSize - silentInputs ? silentInputs + m : DelayLine::kMaxSize;
        if (m == n)
            return;
        left += m;
        right += m;
        n -= m;
    }
    silentInputs = n < DelayLine::kMaxSize - silentInputs ? silentInputs + n : DelayLine::kMaxSize;
    // +0 read from the lines, times a finite depth, plus the +0 input, is +0 at every sample.
    for (int k = 0; k < n; ++k) {
        left[k] = 0.0f;
        right[k] = 0.0f;
    }
    // Sample first of the samples whose process would update the delays (the counter is
    // incremented before its test), then every kUpdateInterval samples.
    const long c = updateCounter;
    const long first = c >= kUpdateInterval - 1 ? 0 : kUpdateInterval - 1 - c;
    if (first >= n) {
        lineA.skipSilence(n);
        lineB.skipSilence(n);
        updateCounter = static_cast<int>(c + n);
        return;
    }
    const int updates = static_cast<int>(1 + (n - 1 - first) / kUpdateInterval);
    const int last = static_cast<int>(first) + (updates - 1) * kUpdateInterval;
    Lfo::advanceBoth(lfoA, lfoB, updates - 1);
    const float a = lfoA.tick();
    lineA.skipSilence(n, (a * depth + 1.0f) * delayA, last);
    const float b = lfoB.tick();
    lineB.skipSilence(n, (1.0f - b * depth) * delayB, last);
    updateCounter = n - 1 - last;
    output[0] = 0.0f;
    output[1] = 0.0f;
}

void Chorus::setSampleRate(int rate) {
    if (lineA.getLength() != lineLength(rate)) {
        ChorusLines fresh(lineLength(rate));
        adoptLines(fresh);
    }
    retune(rate);
}

void Chorus::adoptLines(ChorusLines &lines) {
    // Lines that hold only +0 need no copy: the new storage is +0 already, and holds only +0
    // from the start, as a new chorus's lines do.
    const bool keep = !holdsOnlySilence();
    lineA.exchangeStorage(lines.a, keep);
    lineB.exchangeStorage(lines.b, keep);
    if (!keep)
        silentInputs = DelayLine::kMaxSize;
}

void Chorus::retune(int rate) {
    lineA.setSampleRate(rate);
    lineB.setSampleRate(rate);
    lfoA.setSampleRate(rate);
    lfoB.setSampleRate(rate);
}

} // namespace brumvex
