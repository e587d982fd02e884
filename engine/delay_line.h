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
    int getLength() const { return size; }
    int getWriteIndex() const { return writeIndex; }
    int getReadIndex() const { return readIndex; }
    float getWeightCurrent() const { return weightCurrent; }
    float getWeightNext() const { return weightNext; }
    float getSamplesPerMs() const { return samplesPerMs; }

    // The positions after n >= 0 calls of process(0) on a line that holds only +0, whose contents
    // those calls would leave as they are.
    void skipSilence(int n);
    // The same with setDelay(ms) made after the first at of them, 0 <= at < n: the tap comes from
    // the positions before the skip (tapAhead) where at is below the line's length, so that the
    // positions move once.
    void skipSilence(int n, float ms, int at);

    // The count of samples written, modulo kMaxSize.
    int writeCount() const {
        const int c = origin + writeIndex;
        return c >= kMaxSize ? c - kMaxSize : c;
    }

    // A read position and its two weights, as setDelay sets them, and the lag: how many samples
    // the read position stands behind the write position when the tap is set, 0..size - 1.
    struct Tap {
        int read;
        float current, next;
        int lag;
    };
    static_assert(sizeof(Tap) == 4 * sizeof(float), "tapsAhead stores a tap as one vector");

    void setDelay(float ms) { setTap(tapAhead(ms, 0)); }

    // The tap setDelay(ms) would set once ahead more samples have been written, 0 <= ahead <
    // kMaxSize: the count of samples written and the write position move on by ahead, each in its
    // own period, so that a wrap of the write position on the way (which moves origin) is
    // accounted for. Both stay below their periods, so a subtraction keeps each in its period
    // where ahead is below the line's length (always, for a chorus's pieces); a shorter line
    // takes one subtraction per lap.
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
        int count = writeCount() + ahead;
        if (count >= kMaxSize)
            count -= kMaxSize;
        int w = writeIndex + ahead;
        while (w >= size)
            w -= size;
        const float t = static_cast<float>(count + kMaxSize) - d;
        const int r = static_cast<int>(t);
        const float fraction = t - static_cast<float>(r);
        const int lag = count + kMaxSize - r;
        return {w >= lag ? w - lag : w - lag + size, 1.0f - fraction, fraction, lag};
    }
    // taps[u] = tapAhead(ms[u], first + u * interval) for u below count, four at a time where
    // every ahead is below the line's length. Preconditions: count >= 0, first >= 0, interval >=
    // 1, first + (count - 1) * interval < kMaxSize; ms and taps have room for count rounded up
    // to a multiple of 4 (the taps past count get junk).
    void tapsAhead(const float *ms, int first, int interval, int count, Tap *taps) const;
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
    // All n inputs are stored first (in the two parts either side of a wrap of the write
    // position), then the outputs are read four at a time from tap to tap, a stretch that wraps
    // the read position in three parts: up to the wrap, the sample that reads the last stored
    // sample and the first, and on from the start. That holds where no read meets a sample the
    // run writes after the sample that reads it (see fits); else the run goes sample by sample.
    // Preconditions: first >= 0, interval >= 1; y is 16-byte aligned with room for n + 3 floats
    // (the outputs past n get junk).
    void processRun(const float *x, float *y, int n, const Tap *taps = nullptr, int first = 0,
                    int interval = 1, int count = 0);

    // The longest run runPair takes.
    static constexpr int kMaxPairRun = 128;

    // Two lines fed the same input x for 1 <= n <= kMaxPairRun samples, with taps as processRun
    // takes them (at the same samples for both): outA[k] = finish(ya, x[k]) and outB[k] =
    // finish(yb, x[k]) for ya = a.process(x[k]) and yb = b.process(x[k]), the same products and
    // sums. finish takes four samples (__m128) or one (float), and gives each sample's result
    // from that sample's y and x alone: a sample may be finished twice. Where both lines store all
    // n inputs first (see fits), a stretch from tap to tap that wraps neither read position runs
    // both lines side by side four at a time, straight into the outputs; a stretch that wraps
    // either goes through readStretch. Else each line goes through processRun.
    // Preconditions: first >= 0, interval >= 1; outA and outB, n samples each, overlap neither x
    // nor each other.
    template <typename Finish>
    static void runPair(DelayLine &a, DelayLine &b, const float *x, float *outA, float *outB, int n,
                        const Tap *tapsA, const Tap *tapsB, int first, int interval, int count,
                        Finish finish);

private:
    // Only the tests that set a line's contents and positions by hand.
    friend class DelayLineProbe;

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

    // The write position has just wrapped to buffer[0].
    void wrapped() {
        origin = origin + size >= kMaxSize ? origin + size - kMaxSize : origin + size;
    }
    // Whether processRun can store all n inputs first: every stretch from tap to tap (the one
    // before the first tap too, unless that tap comes at sample 0) reads only samples stored by
    // then. A stretch that begins at sample at with lag L reads, at its sample k, the samples
    // written at k - L and k - L + 1 (modulo size): one written later in the run is the next
    // sample's (L = 0), or one a lap ahead (k - L + size < n, for the first k of the stretch
    // L >= size - n + at + 1). So each stretch needs 1 <= L <= size - n + at, one unsigned test.
    // Lines shorter than n + 4 (whose post-wrap reads could wrap again) go sample by sample.
    bool fits(int n, const Tap *taps, int first, int interval, int count) const {
        if (n + 4 > size)
            return false;
        const int room = size - n;
        if (first > 0 || count == 0) {
            const int lag =
                writeIndex >= readIndex ? writeIndex - readIndex : writeIndex - readIndex + size;
            if (!reaches(lag, room))
                return false;
        }
        for (int u = 0, at = first; u < count; ++u, at += interval) {
            if (!reaches(taps[u].lag, room + at))
                return false;
        }
        return true;
    }
    // 1 <= lag <= limit, where limit >= 1.
    static bool reaches(int lag, int limit) {
        return static_cast<unsigned>(lag - 1) < static_cast<unsigned>(limit);
    }
    // Stores n < size inputs from the write position on, and moves it on by n.
    void store(const float *x, int n);
    // y[k] for at <= k < end, read through tap from sample at on, after the run's inputs are
    // stored; y[end..end + 2] may get junk.
    void readStretch(float *y, int at, int end, const Tap &tap) const;
    // processRun sample by sample.
    void processSerially(const float *x, float *y, int n, const Tap *taps, int first, int interval,
                         int count);
    // The read position and weights after a run whose last tap was tap, m < size samples
    // before its end.
    void endRun(const Tap &tap, int m) {
        const int r = tap.read + m;
        readIndex = r >= size ? r - size : r;
        weightCurrent = tap.current;
        weightNext = tap.next;
    }
    Tap currentTap() const { return {readIndex, weightCurrent, weightNext, 0}; }
    // outA[k] and outB[k], at <= k < end, finished from ya[k], yb[k] and x[k].
    template <typename Finish>
    [[gnu::always_inline]] static void finishStretch(const float *x, const float *ya,
                                                     const float *yb, float *outA, float *outB,
                                                     int at, int end, const Finish &finish) {
        int k = at;
        for (; k + 4 <= end; k += 4) {
            const __m128 in = _mm_loadu_ps(x + k);
            _mm_storeu_ps(outA + k, finish(_mm_loadu_ps(ya + k), in));
            _mm_storeu_ps(outB + k, finish(_mm_loadu_ps(yb + k), in));
        }
        for (; k < end; ++k) {
            outA[k] = finish(ya[k], x[k]);
            outB[k] = finish(yb[k], x[k]);
        }
    }
};

template <typename Finish>
[[gnu::always_inline]] inline void DelayLine::runPair(DelayLine &a, DelayLine &b, const float *x,
                                                      float *outA, float *outB, int n,
                                                      const Tap *tapsA, const Tap *tapsB, int first,
                                                      int interval, int count, Finish finish) {
    alignas(16) float ya[kMaxPairRun + 4];
    alignas(16) float yb[kMaxPairRun + 4];
    if (!a.fits(n, tapsA, first, interval, count) || !b.fits(n, tapsB, first, interval, count)) {
        a.processRun(x, ya, n, tapsA, first, interval, count);
        b.processRun(x, yb, n, tapsB, first, interval, count);
        finishStretch(x, ya, yb, outA, outB, 0, n, finish);
        return;
    }
    if (a.writeIndex + n < a.size && b.writeIndex + n < b.size) {
        // Neither write position reaches the end: both stores from one pass over x.
        float *const toA = a.buffer + a.writeIndex;
        float *const toB = b.buffer + b.writeIndex;
        int k = 0;
        for (; k + 4 <= n; k += 4) {
            const __m128 in = _mm_loadu_ps(x + k);
            _mm_storeu_ps(toA + k, in);
            _mm_storeu_ps(toB + k, in);
        }
        for (; k < n; ++k) {
            toA[k] = x[k];
            toB[k] = x[k];
        }
        a.writeIndex += n;
        b.writeIndex += n;
    } else {
        a.store(x, n);
        b.store(x, n);
    }
    // Locals: a vector store may alias any member, which would then be read again.
    const float *const bufferA = a.buffer;
    const float *const bufferB = b.buffer;
    const int sizeA = a.size;
    const int sizeB = b.size;
    Tap ta = a.currentTap();
    Tap tb = b.currentTap();
    int at = 0;
    for (int u = 0; u <= count; ++u) {
        const int end = u < count ? first + u * interval : n;
        const int len = end - at;
        if (len > 0 && ta.read + len + 4 <= sizeA && tb.read + len + 4 <= sizeB) {
            // Neither read wraps, even with the reads of up to three samples past the stretch.
            const __m128 ca = _mm_set1_ps(ta.current), na = _mm_set1_ps(ta.next);
            const __m128 cb = _mm_set1_ps(tb.current), nb = _mm_set1_ps(tb.next);
            const float *ra = bufferA + ta.read;
            const float *rb = bufferB + tb.read;
            const auto group = [&](int k) {
                const __m128 in = _mm_loadu_ps(x + k);
                const __m128 pa = _mm_mul_ps(_mm_loadu_ps(ra + (k - at)), ca);
                const __m128 pb = _mm_mul_ps(_mm_loadu_ps(rb + (k - at)), cb);
                const __m128 ya4 = _mm_add_ps(pa, _mm_mul_ps(_mm_loadu_ps(ra + (k - at) + 1), na));
                const __m128 yb4 = _mm_add_ps(pb, _mm_mul_ps(_mm_loadu_ps(rb + (k - at) + 1), nb));
                _mm_storeu_ps(outA + k, finish(ya4, in));
                _mm_storeu_ps(outB + k, finish(yb4, in));
            };
            int k = at;
            for (; k + 4 <= end; k += 4)
                group(k);
            if (k < end) {
                // A group past the stretch's end is finished again by the next stretch; at the
                // run's end the last group ends at n instead, or the rest go one at a time.
                if (k + 4 <= n) {
                    group(k);
                } else if (len >= 4) {
                    group(end - 4);
                } else {
                    for (; k < end; ++k) {
                        const float ya1 = ra[k - at] * ta.current + ra[k - at + 1] * ta.next;
                        const float yb1 = rb[k - at] * tb.current + rb[k - at + 1] * tb.next;
                        outA[k] = finish(ya1, x[k]);
                        outB[k] = finish(yb1, x[k]);
                    }
                }
            }
        } else if (len > 0) {
            a.readStretch(ya, at, end, ta);
            b.readStretch(yb, at, end, tb);
            finishStretch(x, ya, yb, outA, outB, at, end, finish);
        }
        if (u < count) {
            ta = tapsA[u];
            tb = tapsB[u];
            at = end;
        }
    }
    a.endRun(ta, n - at);
    b.endRun(tb, n - at);
}

} // namespace brumvex

#endif
