// Chorus set-up, clearing, and its run over silence.
#include "engine/chorus.h"

#include <cmath>

namespace brumvex {

void Chorus::init(int rate) {
    if (lineA.size != lineLength(rate)) {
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

void Chorus::processSilence(float *left, float *right, int n) {
    if (n <= 0)
        return;
    // While the lines may hold sound (or the depth is not finite), process's own arithmetic on
    // +0 inputs, up to the input after which the lines hold only +0: every stored sample, the
    // one a read looks at past its tap too, is among the latest size inputs.
    if (!holdsOnlySilence() || !std::isfinite(depth)) {
        const int toSilence = lineA.size - silentInputs;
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
    if (lineA.size != lineLength(rate)) {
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
