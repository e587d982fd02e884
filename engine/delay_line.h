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

    // A read position and its two weights, as setDelay sets them.
    struct Tap {
        int read;
        float current, next;
    };

    void setDelay(float ms) { setTap(tapAhead(ms, 0)); }

    // The tap setDelay(ms) would set once ahead >= 0 more samples have been written: the count
    // of samples written and the write position move on by ahead, each in its own period, so
    // that a wrap of the write position on the way (which moves origin) is accounted for.
    Tap tapAhead(float ms, int ahead) const {
        float d = ms * samplesPerMs;
        // Out-of-range delays (negative, NaN, or longer than the buffer) would read outside it.
        if (!(d >= 0.0f))
            d = 0.0f;
        if (d > static_cast<float>(size - 1))
            d = static_cast<float>(size - 1);
        // The read position as a float over the count of samples written (modulo kMaxSize), not
        // over the write position: its rounding, and so the fraction, is that of a line of
        // kMaxSize samples whatever this line's length. lag is 0..size - 1.
        int count = writeCount() + ahead % kMaxSize;
        if (count >= kMaxSize)
            count -= kMaxSize;
        int w = writeIndex + ahead % size;
        if (w >= size)
            w -= size;
        const float t = static_cast<float>(count + kMaxSize) - d;
        const int r = static_cast<int>(t);
        const float fraction = t - static_cast<float>(r);
        const int lag = count + kMaxSize - r;
        return {w >= lag ? w - lag : w - lag + size, 1.0f - fraction, fraction};
    }
    void setTap(const Tap &tap) {
        readIndex = tap.read;
        weightNext = tap.next;
        weightCurrent = tap.current;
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

    // y[k] = process(x[k]) for n >= 0 samples, with taps[u] set (as setTap sets it) before
    // sample first + u * interval for every u below count (all of them below n), with the same
    // products and sums.
    // Where the write position does not wrap within the run, no read wraps (with the vector
    // read's overrun) and no read meets a sample the run writes later, all n inputs are stored
    // first and the outputs read four at a time, tap by tap; else sample by sample.
    // Preconditions: first >= 0, interval >= 1; y is 16-byte aligned with room for n + 3 floats
    // (the outputs past n get junk).
    void processRun(const float *x, float *y, int n, const Tap *taps = nullptr, int first = 0,
                    int interval = 1, int count = 0);

    // The same for two lines fed the same input x, with taps at the same samples, side by side.
    static void processRunPair(DelayLine &lineA, DelayLine &lineB, const float *x, float *ya,
                               float *yb, int n, const Tap *tapsA, const Tap *tapsB, int first,
                               int interval, int count);

private:
    // The write position has just wrapped to buffer[0].
    void wrapped() {
        origin = origin + size >= kMaxSize ? origin + size - kMaxSize : origin + size;
    }
    // The write position moves on by n after a run that stored n samples from w, w + n <= size.
    void wroteRun(int w, int n) {
        writeIndex = w + n == size ? 0 : w + n;
        if (writeIndex == 0)
            wrapped();
    }

    // Whether processRun can store all n inputs first (see there).
    bool runsTogether(int n, const Tap *taps, int first, int interval, int count) const;
    // processRun sample by sample.
    void processSerially(const float *x, float *y, int n, const Tap *taps, int first, int interval,
                         int count);
    // Whether the read from r on of len samples, begun at sample `at` of a run of n samples
    // written from w, can be read after all of them are stored: it wraps nowhere (with the
    // vector read's overrun) and reads nothing the run writes after the sample that reads it.
    bool readsBehind(int r, int len, int w, int at, int n) const {
        return len == 0 || (r + len + 4 <= size && (r < w + at || r >= w + n));
    }
};

} // namespace brumvex

#endif
