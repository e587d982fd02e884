// Wave shaper set-up: builds and publishes the curve.
#include "engine/wave_shaper.h"

#include <cmath>
#include <cstring>

#include "engine/float_math.h"

namespace brumvex {

namespace {

// Out-of-range amounts (negative, NaN, absurdly large) would give a curve of zeros or NaNs.
float clampAmount(float k) {
    if (!(k >= 0.0f))
        k = 0.0f;
    if (k > 1000.0f)
        k = 1000.0f;
    return k;
}

} // namespace

void WaveShaper::setAmount(float k) {
    std::lock_guard<std::mutex> guard(writeLock);
    k = clampAmount(k);
    build(k);
    amount.store(k, std::memory_order_relaxed);
}

void WaveShaper::setAmountWithoutBuilding(float k) {
    amount.store(clampAmount(k), std::memory_order_relaxed);
}

bool WaveShaper::catchUp() {
    std::lock_guard<std::mutex> guard(writeLock);
    const float k = amount.load(std::memory_order_relaxed);
    if (k == builtAmount)
        return false;
    build(k);
    return true;
}

void WaveShaper::build(float k) {
    float *next = curves[back];
    const int slot = preparedSlot(k);
    if (slot >= 0)
        std::memcpy(next, preparedStorage.get() + slot * kCurveSize, kCurveSize * sizeof(float));
    else
        computeCurve(k, next);
    builtFor[back] = k;

    // Publishes the curve and takes back the one in the middle: either never taken up, or just
    // handed back by the audio thread, whose reads of it the exchange orders before our writes.
    back = middle.exchange(back | kFresh, std::memory_order_acq_rel) & kIndex;
    builtAmount = k;
}

namespace {

// Entry i of the curve of steepness g before it is normalised. Every step rounds monotonically,
// so the entries never fall as i rises: the largest magnitude is at one end of the curve.
float rawEntry(int i, float g) {
    const float x =
        static_cast<float>(i) / static_cast<float>(WaveShaper::kCurveSize) * 2.0f - 1.0f;
    const float e = floatExp(-(x * g));
    // 1 / (e + 1) is evaluated in double and then stored: float arithmetic here changes the
    // curve's top entries.
    const float t = static_cast<float>(1.0 / (static_cast<double>(e) + 1.0));
    return 2.0f * t - 1.0f;
}

} // namespace

void WaveShaper::computeCurve(float k, float *next) {
    computed.fetch_add(1, std::memory_order_relaxed);
    const float g = k + 1.0f;
    float peak = 0.0f;
    for (int i = 0; i < kCurveSize; ++i) {
        next[i] = rawEntry(i, g);
        if (std::fabs(next[i]) > peak)
            peak = std::fabs(next[i]);
    }
    const float s = 1.0f / peak;
    for (int i = 0; i < kCurveSize; ++i)
        next[i] = next[i] * s;
}

float WaveShaper::computedEntry(int i, float k) {
    if (k != computedFor) {
        // The peak computeCurve finds by scanning the whole curve: at its first or last entry.
        computedFor = k;
        computedSteepness = k + 1.0f;
        float peak = 0.0f;
        for (const int end : {0, kCurveSize - 1}) {
            const float magnitude = std::fabs(rawEntry(end, computedSteepness));
            if (magnitude > peak)
                peak = magnitude;
        }
        computedScale = 1.0f / peak;
    }
    return rawEntry(i, computedSteepness) * computedScale;
}

int WaveShaper::preparedSlot(float k) const {
    for (int s = 0; s < kPreparedCurves; ++s)
        if (preparedFor[s].load(std::memory_order_acquire) == k)
            return s;
    return -1;
}

bool WaveShaper::isPrepared(float k) const {
    return preparedSlot(clampAmount(k)) >= 0;
}

bool WaveShaper::prepareOne(const float *wanted, int count) {
    std::lock_guard<std::mutex> guard(prepareLock);
    if (count > kPreparedCurves)
        count = kPreparedCurves;
    auto isWanted = [&](float amount) {
        for (int i = 0; i < count; ++i)
            if (clampAmount(wanted[i]) == amount)
                return true;
        return false;
    };
    for (int i = 0; i < count; ++i) {
        const float k = clampAmount(wanted[i]);
        if (preparedSlot(k) >= 0)
            continue;
        int slot = -1;
        for (int s = 0; s < kPreparedCurves && slot < 0; ++s)
            if (preparedFor[s].load(std::memory_order_relaxed) == kNoCurve)
                slot = s;
        for (int s = 0; s < kPreparedCurves && slot < 0; ++s)
            if (!isWanted(preparedFor[s].load(std::memory_order_relaxed)))
                slot = s;
        if (slot < 0)
            return false;
        if (preparedFor[slot].load(std::memory_order_relaxed) != kNoCurve) {
            std::lock_guard<std::mutex> writers(writeLock);
            preparedFor[slot].store(kNoCurve, std::memory_order_relaxed);
        }
        computeCurve(k, preparedStorage.get() + slot * kCurveSize);
        preparedFor[slot].store(k, std::memory_order_release);
        return true;
    }
    return false;
}

// Hands the audio thread's curve back to the middle and takes the newest one.
void WaveShaper::takeUpNewest() {
    front = middle.exchange(front, std::memory_order_acq_rel) & kIndex;
    frontCurve = curves[front];
    frontAmount = builtFor[front];
}

} // namespace brumvex
