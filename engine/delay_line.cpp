// Delay line set-up.
#include "engine/delay_line.h"

#include <emmintrin.h>
#include <xmmintrin.h>

#include "engine/simd.h"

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
    const int step = n < size ? n : n % size;
    writeIndex = writeIndex + step >= size ? writeIndex + step - size : writeIndex + step;
    readIndex = readIndex + step >= size ? readIndex + step - size : readIndex + step;
    // The count moves on by n, whatever the laps in between.
    int moved = count + (n < kMaxSize ? n : n % kMaxSize);
    if (moved >= kMaxSize)
        moved -= kMaxSize;
    origin = moved >= writeIndex ? moved - writeIndex : moved - writeIndex + kMaxSize;
}

void DelayLine::skipSilence(int n, float ms, int at) {
    if (at >= size) {
        skipSilence(at);
        setDelay(ms);
        skipSilence(n - at);
        return;
    }
    const Tap tap = tapAhead(ms, at);
    skipSilence(n);
    int r = tap.read + (n - at);
    while (r >= size)
        r -= size;
    setTap({r, tap.current, tap.next, tap.lag});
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

namespace {

void copy(float *to, const float *from, int n) {
    int k = 0;
    for (; k + 4 <= n; k += 4)
        _mm_storeu_ps(to + k, _mm_loadu_ps(from + k));
    for (; k < n; ++k)
        to[k] = from[k];
}

} // namespace

BRUMVEX_HOT void DelayLine::store(const float *x, int n) {
    const int w = writeIndex;
    const int before = size - w < n ? size - w : n;
    copy(buffer + w, x, before);
    copy(buffer, x + before, n - before);
    if (w + n >= size) {
        writeIndex = w + n - size;
        wrapped();
    } else {
        writeIndex = w + n;
    }
}

BRUMVEX_HOT void DelayLine::readStretch(float *y, int at, int end, const Tap &tap) const {
    const float *const b = buffer;
    const float c = tap.current;
    const float x = tap.next;
    const __m128 wc = _mm_set1_ps(c);
    const __m128 wn = _mm_set1_ps(x);
    // Sample k reads buffer[p] and buffer[p + 1], p = tap.read + k - at, up to the wrap: the
    // sample at wrapAt reads the last stored sample and buffer[0], and from there on p starts
    // again at 0. Groups of four whose reads all stay below size go first.
    const int wrapAt = at + size - 1 - tap.read;
    const int groupsUpTo = (wrapAt - 3 < end ? wrapAt - 3 : end);
    int p = tap.read;
    int k = at;
    for (; k < groupsUpTo; k += 4, p += 4) {
        const __m128 a = _mm_mul_ps(_mm_loadu_ps(b + p), wc);
        _mm_storeu_ps(y + k, _mm_add_ps(a, _mm_mul_ps(_mm_loadu_ps(b + p + 1), wn)));
    }
    if (k >= end)
        return;
    // The last few before the wrap, and the wrap itself, one at a time.
    for (; k < wrapAt && k < end; ++k, ++p)
        y[k] = b[p] * c + b[p + 1] * x;
    if (k == wrapAt) {
        y[k] = b[size - 1] * c + b[0] * x;
        ++k;
    }
    // Past the wrap p starts at 0; the stretch is shorter than the line by 4 at least, so these
    // reads (the junk lanes' too) stay within it.
    for (p = 0; k < end; k += 4, p += 4) {
        const __m128 a = _mm_mul_ps(_mm_loadu_ps(b + p), wc);
        _mm_storeu_ps(y + k, _mm_add_ps(a, _mm_mul_ps(_mm_loadu_ps(b + p + 1), wn)));
    }
}

BRUMVEX_HOT void DelayLine::tapsAhead(const float *ms, int first, int interval, int count,
                                      Tap *taps) const {
    if (count <= 0)
        return;
    if (first + (count - 1) * interval >= size) {
        for (int u = 0; u < count; ++u)
            taps[u] = tapAhead(ms[u], first + u * interval);
        return;
    }
    // tapAhead lane by lane, with the same operations in the same order; every ahead is below
    // both periods, so one conditional subtraction keeps the count and the write position in
    // theirs.
    const __m128 perMs = _mm_set1_ps(samplesPerMs);
    const __m128 longest = _mm_set1_ps(static_cast<float>(size - 1));
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128i period = _mm_set1_epi32(kMaxSize);
    const __m128i length = _mm_set1_epi32(size);
    const __m128i written = _mm_set1_epi32(writeCount());
    const __m128i w0 = _mm_set1_epi32(writeIndex);
    const __m128i stride = _mm_set1_epi32(4 * interval);
    __m128i ahead =
        _mm_setr_epi32(first, first + interval, first + 2 * interval, first + 3 * interval);
    for (int u = 0; u < count; u += 4, ahead = _mm_add_epi32(ahead, stride)) {
        __m128 d = _mm_mul_ps(_mm_loadu_ps(ms + u), perMs);
        // NaN and negative delays become +0 (-0 stays, as !(d >= 0) leaves it).
        d = _mm_and_ps(_mm_cmpge_ps(d, _mm_setzero_ps()), d);
        d = _mm_min_ps(d, longest);
        __m128i count4 = _mm_add_epi32(written, ahead);
        count4 = _mm_sub_epi32(
            count4, _mm_and_si128(_mm_cmpgt_epi32(count4, _mm_set1_epi32(kMaxSize - 1)), period));
        __m128i w = _mm_add_epi32(w0, ahead);
        w = _mm_sub_epi32(w, _mm_and_si128(_mm_cmpgt_epi32(w, _mm_set1_epi32(size - 1)), length));
        const __m128i whole = _mm_add_epi32(count4, period);
        const __m128 t = _mm_sub_ps(_mm_cvtepi32_ps(whole), d);
        const __m128i r = _mm_cvttps_epi32(t);
        __m128 fraction = _mm_sub_ps(t, _mm_cvtepi32_ps(r));
        const __m128i lag = _mm_sub_epi32(whole, r);
        __m128i read = _mm_sub_epi32(w, lag);
        read =
            _mm_add_epi32(read, _mm_and_si128(_mm_cmpgt_epi32(_mm_setzero_si128(), read), length));
        // Four lanes of read, current, next, lag become four taps.
        __m128 t0 = _mm_castsi128_ps(read);
        __m128 t1 = _mm_sub_ps(one, fraction);
        __m128 t3 = _mm_castsi128_ps(lag);
        _MM_TRANSPOSE4_PS(t0, t1, fraction, t3);
        float *const to = reinterpret_cast<float *>(taps + u);
        _mm_storeu_ps(to, t0);
        _mm_storeu_ps(to + 4, t1);
        _mm_storeu_ps(to + 8, fraction);
        _mm_storeu_ps(to + 12, t3);
    }
}

BRUMVEX_HOT void DelayLine::processSerially(const float *x, float *y, int n, const Tap *taps,
                                            int first, int interval, int count) {
    for (int k = 0, u = 0; k < n; ++k) {
        if (u < count && k == first + u * interval)
            setTap(taps[u++]);
        y[k] = process(x[k]);
    }
}

BRUMVEX_HOT void DelayLine::processRun(const float *x, float *y, int n, const Tap *taps, int first,
                                       int interval, int count) {
    if (n <= 0)
        return;
    if (!fits(n, taps, first, interval, count)) {
        processSerially(x, y, n, taps, first, interval, count);
        return;
    }
    store(x, n);
    int at = 0;
    Tap tap = currentTap();
    for (int u = 0; u < count; ++u) {
        const int end = first + u * interval;
        if (end > at)
            readStretch(y, at, end, tap);
        tap = taps[u];
        at = end;
    }
    readStretch(y, at, n, tap);
    endRun(tap, n - at);
}

} // namespace brumvex
