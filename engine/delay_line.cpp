// Delay line set-up.
#include "engine/delay_line.h"

#include <xmmintrin.h>

namespace brumvex {

void DelayLine::init(int rate) {
    restart(rate);
    clear();
}

void DelayLine::restart(int rate) {
    writeIndex = 0;
    readIndex = 0;
    origin = 0;
    weightCurrent = 0.0f;
    weightNext = 1.0f;
    setSampleRate(rate);
}

void DelayLine::clear() {
    for (int i = 0; i < size; ++i)
        buffer[i] = 0.0f;
}

void DelayLine::skipSilence(int n) {
    const int count = writeCount();
    const int step = n % size;
    writeIndex = writeIndex + step >= size ? writeIndex + step - size : writeIndex + step;
    readIndex = readIndex + step >= size ? readIndex + step - size : readIndex + step;
    // The count moves on by n, whatever the laps in between.
    int moved = count + n % kMaxSize;
    if (moved >= kMaxSize)
        moved -= kMaxSize;
    origin = moved >= writeIndex ? moved - writeIndex : moved - writeIndex + kMaxSize;
}

void DelayLine::exchangeStorage(ZeroedArray<float> &other, bool keep) {
    const int length = static_cast<int>(other.count());
    const int count = writeCount();
    const int lag =
        writeIndex >= readIndex ? writeIndex - readIndex : writeIndex - readIndex + size;
    // The new line writes next at buffer[0]: the sample written j samples ago goes to
    // length - j, for j = 1 up to what both lengths hold.
    if (keep) {
        float *to = other.get();
        const int kept = (size < length ? size : length) - 1;
        for (int j = 1; j <= kept; ++j) {
            const int from = writeIndex >= j ? writeIndex - j : writeIndex - j + size;
            to[length - j] = buffer[from];
        }
    }
    storage.swap(other);
    buffer = storage.get();
    size = length;
    writeIndex = 0;
    origin = count;
    const int kept = lag < size ? lag : size - 1;
    readIndex = kept == 0 ? 0 : size - kept;
}

void DelayLine::setSampleRate(int rate) {
    samplesPerMs = static_cast<float>(rate) / 1000.0f;
}

bool DelayLine::runsTogether(int n, const Tap *taps, int first, int interval, int count) const {
    const int w = writeIndex;
    if (w + n > size)
        return false;
    // The pieces between taps: each starts at `at` and reads from r on.
    int at = 0;
    int r = readIndex;
    for (int u = 0; u <= count; ++u) {
        const int end = u < count ? first + u * interval : n;
        if (!readsBehind(r, end - at, w, at, n))
            return false;
        if (u < count) {
            r = taps[u].read;
            at = end;
        }
    }
    return true;
}

void DelayLine::processSerially(const float *x, float *y, int n, const Tap *taps, int first,
                                int interval, int count) {
    for (int k = 0, u = 0; k < n; ++k) {
        if (u < count && k == first + u * interval)
            setTap(taps[u++]);
        y[k] = process(x[k]);
    }
}

void DelayLine::processRun(const float *x, float *y, int n, const Tap *taps, int first,
                           int interval, int count) {
    if (n <= 0)
        return;
    if (!runsTogether(n, taps, first, interval, count)) {
        processSerially(x, y, n, taps, first, interval, count);
        return;
    }
    // Locals: a vector store may alias any member, which would then be read again.
    float *const b = buffer;
    const int w = writeIndex;
    int k = 0;
    for (; k + 4 <= n; k += 4)
        _mm_storeu_ps(b + w + k, _mm_loadu_ps(x + k));
    for (; k < n; ++k)
        b[w + k] = x[k];
    int at = 0;
    Tap tap = {readIndex, weightCurrent, weightNext};
    for (int u = 0; u <= count; ++u) {
        const int end = u < count ? first + u * interval : n;
        // Four at a time past the piece's end: the next piece overwrites what spills over.
        const __m128 wc = _mm_set1_ps(tap.current);
        const __m128 wn = _mm_set1_ps(tap.next);
        const float *in = b + tap.read - at;
        for (int j = at; j < end; j += 4) {
            const __m128 a = _mm_mul_ps(_mm_loadu_ps(in + j), wc);
            _mm_storeu_ps(y + j, _mm_add_ps(a, _mm_mul_ps(_mm_loadu_ps(in + j + 1), wn)));
        }
        if (u < count) {
            tap = taps[u];
            at = end;
        } else {
            tap.read += end - at;
        }
    }
    wroteRun(w, n);
    setTap(tap);
}

void DelayLine::processRunPair(DelayLine &lineA, DelayLine &lineB, const float *x, float *ya,
                               float *yb, int n, const Tap *tapsA, const Tap *tapsB, int first,
                               int interval, int count) {
    if (n <= 0)
        return;
    if (!lineA.runsTogether(n, tapsA, first, interval, count) ||
        !lineB.runsTogether(n, tapsB, first, interval, count)) {
        lineA.processRun(x, ya, n, tapsA, first, interval, count);
        lineB.processRun(x, yb, n, tapsB, first, interval, count);
        return;
    }
    // Locals: a vector store may alias any member, which would then be read again.
    float *const ba = lineA.buffer;
    float *const bb = lineB.buffer;
    const int wa = lineA.writeIndex;
    const int wb = lineB.writeIndex;
    int k = 0;
    for (; k + 4 <= n; k += 4) {
        const __m128 in = _mm_loadu_ps(x + k);
        _mm_storeu_ps(ba + wa + k, in);
        _mm_storeu_ps(bb + wb + k, in);
    }
    for (; k < n; ++k) {
        ba[wa + k] = x[k];
        bb[wb + k] = x[k];
    }
    int at = 0;
    Tap a = {lineA.readIndex, lineA.weightCurrent, lineA.weightNext};
    Tap b = {lineB.readIndex, lineB.weightCurrent, lineB.weightNext};
    for (int u = 0; u <= count; ++u) {
        const int end = u < count ? first + u * interval : n;
        // Four at a time past the piece's end: the next piece overwrites what spills over.
        const __m128 wca = _mm_set1_ps(a.current), wna = _mm_set1_ps(a.next);
        const __m128 wcb = _mm_set1_ps(b.current), wnb = _mm_set1_ps(b.next);
        const float *inA = ba + a.read - at;
        const float *inB = bb + b.read - at;
        for (int j = at; j < end; j += 4) {
            const __m128 pa = _mm_mul_ps(_mm_loadu_ps(inA + j), wca);
            _mm_storeu_ps(ya + j, _mm_add_ps(pa, _mm_mul_ps(_mm_loadu_ps(inA + j + 1), wna)));
            const __m128 pb = _mm_mul_ps(_mm_loadu_ps(inB + j), wcb);
            _mm_storeu_ps(yb + j, _mm_add_ps(pb, _mm_mul_ps(_mm_loadu_ps(inB + j + 1), wnb)));
        }
        if (u < count) {
            a = tapsA[u];
            b = tapsB[u];
            at = end;
        } else {
            a.read += end - at;
            b.read += end - at;
        }
    }
    lineA.wroteRun(wa, n);
    lineB.wroteRun(wb, n);
    lineA.setTap(a);
    lineB.setTap(b);
}

} // namespace brumvex
