// Fixed-size circular delay with a linearly interpolated, fractional read position.
#pragma once

#include <xmmintrin.h>

namespace brumvex {

class DelayLine {
public:
    static constexpr int kSize = 100000;

    // Fixed storage inside the object: nothing is ever allocated or freed after construction.
    float buffer[kSize];
    int writeIndex = 0;
    int readIndex = 0;
    float weightCurrent = 0.0f;
    float weightNext = 1.0f;
    float samplesPerMs = 44.1f;

    DelayLine() { init(44100); }
    DelayLine(const DelayLine &) = delete;
    DelayLine &operator=(const DelayLine &) = delete;

    // Precondition for both: rate > 0.
    void init(int rate);
    // Keeps contents and read position; the next setDelay uses the new rate.
    void setSampleRate(int rate);
    // Every stored sample becomes 0; positions and weights stay.
    void clear();

    // The positions after n >= 0 calls of process(0) on a line that holds only +0, whose contents
    // those calls would leave as they are.
    void skipSilence(int n) {
        const int step = n % kSize;
        writeIndex = writeIndex + step >= kSize ? writeIndex + step - kSize : writeIndex + step;
        readIndex = readIndex + step >= kSize ? readIndex + step - kSize : readIndex + step;
    }

    void setDelay(float ms) {
        float d = ms * samplesPerMs;
        // Out-of-range delays (negative, NaN, or longer than the buffer) would read outside it.
        if (!(d >= 0.0f))
            d = 0.0f;
        if (d > static_cast<float>(kSize - 1))
            d = static_cast<float>(kSize - 1);
        const float t = static_cast<float>(writeIndex + kSize) - d;
        const int r = static_cast<int>(t);
        const float fraction = t - static_cast<float>(r);
        readIndex = r >= kSize ? r - kSize : r;
        weightNext = fraction;
        weightCurrent = 1.0f - fraction;
    }

    float process(float x) {
        buffer[writeIndex] = x;
        writeIndex = writeIndex + 1 == kSize ? 0 : writeIndex + 1;
        float y = buffer[readIndex] * weightCurrent;
        readIndex = readIndex + 1 == kSize ? 0 : readIndex + 1;
        y += buffer[readIndex] * weightNext;
        return y;
    }

    // Whether processRun can take n samples in one piece: the read position trails the write
    // position by at least one and at most kSize - 32 samples (so no read reaches a position
    // written later in the run) and no index wraps inside the run.
    bool canRun(int n) const {
        const int w = writeIndex;
        const int r = readIndex;
        const int lag = w >= r ? w - r : w + kSize - r;
        return lag >= 1 && lag <= kSize - 32 && w + n <= kSize && r + n + 8 <= kSize;
    }

    // y[k] = process(x[k]) for n >= 0 samples, with the same products and sums: where canRun(n),
    // all n inputs are stored first and the outputs read four at a time, else sample by sample.
    // Precondition: y is 16-byte aligned with room for n rounded up to a multiple of 4.
    void processRun(const float *x, float *y, int n) {
        if (!canRun(n)) {
            for (int k = 0; k < n; ++k)
                y[k] = process(x[k]);
            return;
        }
        const int w = writeIndex;
        const int r = readIndex;
        int k = 0;
        for (; k + 4 <= n; k += 4)
            _mm_storeu_ps(buffer + w + k, _mm_loadu_ps(x + k));
        for (; k < n; ++k)
            buffer[w + k] = x[k];
        const __m128 wc = _mm_set1_ps(weightCurrent);
        const __m128 wn = _mm_set1_ps(weightNext);
        for (k = 0; k < n; k += 4) {
            const __m128 a = _mm_mul_ps(_mm_loadu_ps(buffer + r + k), wc);
            _mm_store_ps(y + k, _mm_add_ps(a, _mm_mul_ps(_mm_loadu_ps(buffer + r + k + 1), wn)));
        }
        writeIndex = w + n == kSize ? 0 : w + n;
        readIndex = r + n;
    }
};

} // namespace brumvex
