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
    if (silentInputs < DelayLine::kMaxSize) {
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
    // +0 read from the lines, times a finite depth, plus the +0 input, is +0 at every sample.
    if (silentInputs < DelayLine::kMaxSize || !std::isfinite(depth)) {
        alignas(16) static const float zeros[64] = {};
        for (int k = 0; k < n; k += 64) {
            const int m = n - k < 64 ? n - k : 64;
            run(zeros, left + k, right + k, m);
        }
        silentInputs =
            n < DelayLine::kMaxSize - silentInputs ? silentInputs + n : DelayLine::kMaxSize;
        return;
    }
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
    lineA.skipSilence(last);
    lineB.skipSilence(last);
    lfoA.advance(updates - 1);
    lfoB.advance(updates - 1);
    const float a = lfoA.tick();
    lineA.setDelay((a * depth + 1.0f) * delayA);
    const float b = lfoB.tick();
    lineB.setDelay((1.0f - b * depth) * delayB);
    lineA.skipSilence(n - last);
    lineB.skipSilence(n - last);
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
    // Lines that hold only +0 need no copy: the new storage is +0 already.
    const bool keep = silentInputs < DelayLine::kMaxSize;
    lineA.exchangeStorage(lines.a, keep);
    lineB.exchangeStorage(lines.b, keep);
}

void Chorus::retune(int rate) {
    lineA.setSampleRate(rate);
    lineB.setSampleRate(rate);
    lfoA.setSampleRate(rate);
    lfoB.setSampleRate(rate);
}

} // namespace brumvex
