// Soft-clipping wave shaper: a normalised tanh curve read from a table without interpolation.
#pragma once

#include <atomic>
#include <mutex>

#include "engine/math.h"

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

private:
    // Serialises writers only; process never takes it.
    std::mutex writeLock;
};
