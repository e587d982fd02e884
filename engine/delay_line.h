// Circular delay with a linearly interpolated, fractional read position.
#ifndef BRUMVEX_ENGINE_DELAY_LINE_H
#define BRUMVEX_ENGINE_DELAY_LINE_H

#include <xmmintrin.h>

#include "engine/constants.h"
#include "engine/zeroed_array.h"

namespace brumvex {

class DelayLine {
public:
    // The longest line, and the period of the positions setDelay computes with: a line of any
    // length places its read position exactly as a line of kMaxSize samples would, for every delay
    // shorter than its own length.
    static constexpr int kMaxSize = 100000;

    // Storage, allocated with the line or handed over by exchangeStorage, never on its own in
    // between. It starts at +0 without a pass over it.
    ZeroedArray<float> storage;
    float *buffer;
    int size;
    int writeIndex = 0;
    int readIndex = 0;
    float weightCurrent = 0.0f;
    float weightNext = 1.0f;
    float samplesPerMs = 44.1f;
    // Where buffer[0] stands in the count of samples written since the start, modulo kMaxSize:
    // moves on by size at each wrap of the write position.
    int origin = 0;

    // A line of length samples, 2..kMaxSize.
    explicit DelayLine(int length = kMaxSize)
        : storage(static_cast<std::size_t>(length)), buffer(storage.get()), size(length) {
        setSampleRate(kReferenceSampleRate);
    }
    DelayLine(const DelayLine &) = delete;
    DelayLine &operator=(const DelayLine &) = delete;

    // Moves the line into other, other.count() samples (2..kMaxSize, all +0), and hands its old
    // storage to other. The latest samples that fit the new length come along when keep is set
    // (else the line is left all +0), with the read position and the count of samples written;
    // a delay longer than the new length is cut to it until the next setDelay. Allocates and
    // frees nothing.
    void exchangeStorage(ZeroedArray<float> &other, bool keep);

    // Precondition for these three: rate > 0.
    void init(int rate);
    // As init, but the contents stay (for an owner that knows they are already +0).
    void restart(int rate);
    // Keeps contents and read position; the next setDelay uses the new rate.
    void setSampleRate(int rate);
    // Every stored sample becomes 0; positions and weights stay.
    void clear();

    // The stored samples, the next write position and the read position with its weights.
    const float *getContents() const { return buffer; }
    int getWriteIndex() const { return writeIndex; }
    int getReadIndex() const { return readIndex; }
    float getWeightCurrent() const { return weightCurrent; }
    float getWeightNext() const { return weightNext; }
    float getSamplesPerMs() const { return samplesPerMs; }

    // The positions after n >= 0 calls of process(0) on a line that holds only +0, whose contents
    // those calls would leave as they are.
    void skipSilence(int n);

    // The count of samples written, modulo kMaxSize.
    int writeCount() const {
        const int c = origin + writeIndex;
        return c >= kMaxSize ? c - kMaxSize : c;
    }

    void setDelay(float ms) {
        float d = ms * samplesPerMs;
        // Out-of-range delays (negative, NaN, or longer than the buffer) would read outside it.
        if (!(d >= 0.0f))
            d = 0.0f;
        if (d > static_cast<float>(size - 1))
            d = static_cast<float>(size - 1);
        // The read position as a float over the count of samples written (modulo kMaxSize), not
        // over writeIndex: its rounding, and so the fraction, is that of a line of kMaxSize
        // samples whatever this line's length. lag is 0..size - 1.
        const int count = writeCount();
        const float t = static_cast<float>(count + kMaxSize) - d;
        const int r = static_cast<int>(t);
        const float fraction = t - static_cast<float>(r);
        const int lag = count + kMaxSize - r;
        readIndex = writeIndex >= lag ? writeIndex - lag : writeIndex - lag + size;
        weightNext = fraction;
        weightCurrent = 1.0f - fraction;
    }

    float process(float x) {
        float *const b = buffer;
        const int w = writeIndex;
        const int r = readIndex;
        const float wc = weightCurrent;
        const float wn = weightNext;
        b[w] = x;
        writeIndex = w + 1 == size ? 0 : w + 1;
        if (writeIndex == 0)
            wrapped();
        float y = b[r] * wc;
        const int next = r + 1 == size ? 0 : r + 1;
        readIndex = next;
        y += b[next] * wn;
        return y;
    }

    // Whether processRun can take n samples in one piece: the read position trails the write
    // position by at least one and at most kSize - 32 samples (so no read reaches a position
    // written later in the run) and no index wraps inside the run.
    bool canRun(int n) const {
        const int w = writeIndex;
        const int r = readIndex;
        const int lag = w >= r ? w - r : w + size - r;
        return lag >= 1 && lag <= size - 32 && w + n <= size && r + n + 8 <= size;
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
        // Locals: a vector store may alias any member, which would then be read again.
        float *const b = buffer;
        const int w = writeIndex;
        const int r = readIndex;
        const __m128 wc = _mm_set1_ps(weightCurrent);
        const __m128 wn = _mm_set1_ps(weightNext);
        int k = 0;
        for (; k + 4 <= n; k += 4)
            _mm_storeu_ps(b + w + k, _mm_loadu_ps(x + k));
        for (; k < n; ++k)
            b[w + k] = x[k];
        for (k = 0; k < n; k += 4) {
            const __m128 a = _mm_mul_ps(_mm_loadu_ps(b + r + k), wc);
            _mm_store_ps(y + k, _mm_add_ps(a, _mm_mul_ps(_mm_loadu_ps(b + r + k + 1), wn)));
        }
        writeIndex = w + n == size ? 0 : w + n;
        readIndex = r + n;
        if (writeIndex == 0)
            wrapped();
    }

private:
    // The write position has just wrapped to buffer[0].
    void wrapped() {
        origin = origin + size >= kMaxSize ? origin + size - kMaxSize : origin + size;
    }
};

} // namespace brumvex

#endif
