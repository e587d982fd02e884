// Wave shaper set-up: builds and publishes the curve.
#include "engine/wave_shaper.h"

#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <new>

#include "engine/float_math.h"

namespace brumvex {

float WaveShaper::clampAmount(float k) {
    if (!(k >= 0.0f))
        k = 0.0f;
    if (k > 1000.0f)
        k = 1000.0f;
    return k;
}

void WaveShaper::setAmount(float k) {
    PublishedCurve::Writer writer(published);
    k = clampAmount(k);
    build(writer, k, nullptr);
    amount.store(k, std::memory_order_relaxed);
}

void WaveShaper::setAmountWithoutBuilding(float k) {
    amount.store(clampAmount(k), std::memory_order_relaxed);
}

bool WaveShaper::catchUp(const PreparedShaperCurves *prepared) {
    PublishedCurve::Writer writer(published);
    const float k = amount.load(std::memory_order_relaxed);
    if (k == writer.lastKey())
        return false;
    build(writer, k, prepared);
    return true;
}

bool WaveShaper::catchUpFrom(const PreparedShaperCurves &prepared, float *missing) {
    PublishedCurve::Writer writer(published);
    const float k = amount.load(std::memory_order_relaxed);
    if (k == writer.lastKey())
        return true;
    SharedCurve curve = prepared.find(k);
    if (curve == nullptr) {
        *missing = k;
        return false;
    }
    writer.publish(std::move(curve), k);
    return true;
}

bool WaveShaper::isCaughtUp() {
    PublishedCurve::Writer writer(published);
    return amount.load(std::memory_order_relaxed) == writer.lastKey();
}

void WaveShaper::build(PublishedCurve::Writer &writer, float k,
                       const PreparedShaperCurves *prepared) {
    SharedCurve curve = prepared != nullptr ? prepared->find(k) : nullptr;
    if (curve == nullptr) {
        computed.fetch_add(1, std::memory_order_relaxed);
        curve = sharedCurve(k);
    }
    writer.publish(std::move(curve), k);
}

namespace {

// The curves of the process by amount, each kept only for as long as someone holds it.
struct CurveRegistry {
    std::mutex lock;
    std::map<float, std::weak_ptr<const float>> curves; // under lock
    std::atomic<int> computed{0};
};

// Built in place and never destroyed: the curve worker may still be computing when a host exits
// without closing its instances, after static destructors have run. It holds no memory of its
// own once no curve is held (see CurveDeleter), so unloading the library leaves nothing behind.
CurveRegistry &registry() {
    alignas(CurveRegistry) static unsigned char storage[sizeof(CurveRegistry)];
    static CurveRegistry *const shared = new (storage) CurveRegistry;
    return *shared;
}

// Frees a curve and then its registry entry, unless a new curve for the amount took its place
// meanwhile. Never on the audio thread, which never holds the last reference.
struct CurveDeleter {
    float amount;
    void operator()(float *curve) const {
        delete[] curve;
        CurveRegistry &r = registry();
        std::lock_guard<std::mutex> guard(r.lock);
        const auto found = r.curves.find(amount);
        if (found != r.curves.end() && found->second.expired())
            r.curves.erase(found);
    }
};

thread_local int computedOnThisThread = 0;

} // namespace

SharedCurve WaveShaper::findSharedCurve(float k) {
    k = clampAmount(k);
    CurveRegistry &r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    const auto found = r.curves.find(k);
    return found != r.curves.end() ? found->second.lock() : nullptr;
}

SharedCurve WaveShaper::sharedCurve(float k) {
    k = clampAmount(k);
    if (SharedCurve curve = findSharedCurve(k))
        return curve;
    CurveRegistry &r = registry();
    // Computed outside the lock, so that other amounts are not held up for a millisecond; two
    // threads that want the same new amount at once may both compute it, and the first one
    // published is kept.
    std::shared_ptr<float> fresh(new float[kCurveSize], CurveDeleter{k});
    computeCurve(k, fresh.get());
    r.computed.fetch_add(1, std::memory_order_relaxed);
    ++computedOnThisThread;
    std::lock_guard<std::mutex> guard(r.lock);
    std::weak_ptr<const float> &entry = r.curves[k];
    if (SharedCurve other = entry.lock())
        return other;
    entry = fresh;
    // The entries of curves no one holds any more go, so that automation over many amounts leaves
    // no trail behind.
    for (auto i = r.curves.begin(); i != r.curves.end();) {
        if (i->second.expired())
            i = r.curves.erase(i);
        else
            ++i;
    }
    return fresh;
}

int WaveShaper::curvesComputedInProcess() {
    return registry().computed.load(std::memory_order_relaxed);
}

int WaveShaper::curvesComputedOnThisThread() {
    return computedOnThisThread;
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
    const float g = clampAmount(k) + 1.0f;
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

} // namespace brumvex
