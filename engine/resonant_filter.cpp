// Filter set-up (coefficients are computed here, never per sample) and the run over a block.
#include "engine/resonant_filter.h"

#include <limits>

#include <emmintrin.h>

#include "engine/constants.h"
#include "engine/float_math.h"
#include "engine/simd.h"
#include "wavebank/math_constants.h"

namespace brumvex {

namespace {

// The cookbook section is only stable while sin(w0) > 0. At the Nyquist frequency the float
// angle rounds to just above pi, sin(w0) turns negative and the poles leave the unit circle:
// the output grows without bound. At 44100 Hz the angle therefore stops 1/1024 short of pi
// (22028.5 Hz), which leaves every lower cutoff untouched.
constexpr float kMaxAngle = kPiF * (1.0f - 1.0f / 1024.0f);

// Even short of pi, a cutoff near Nyquist that moves every 25 samples pumps the section up by
// orders of magnitude. At every other rate the angle therefore stops at 0.9 pi (9922.5 Hz at
// 22050 Hz, 21600 Hz at 48000 Hz, above any cutoff the engine asks for from 62300 Hz on).
// 44100 Hz keeps the guard above so that its renders do not move; there, as at every rate, the
// level bound catches what switching still pumps up.
constexpr float kSafeAngle = kPiF * 0.9f;

} // namespace

ResonantFilter::ResonantFilter() {
    setSampleRate(kReferenceSampleRate);
}

void ResonantFilter::setSampleRate(int rate) {
    const float sampleRate = static_cast<float>(rate);
    invSampleRate = 1.0f / sampleRate;
    nyquist = sampleRate / 2.0f;
    maxAngle = rate == kReferenceSampleRate ? kMaxAngle : kSafeAngle;
    if (cutoff > nyquist)
        cutoff = nyquist;
    computeCoefficients();
}

void ResonantFilter::setCutoff(float hz) {
    hz = clampCutoff(hz);
    // The coefficients follow from cutoff, resonance, rate and angle guard alone, and every other
    // setter recomputes them: the same cutoff (to the bit) would give the same ones again.
    // The held filter envelope sets its cutoff every 25 samples.
    uint32_t now, before;
    std::memcpy(&now, &hz, sizeof now);
    std::memcpy(&before, &cutoff, sizeof before);
    if (now == before)
        return;
    cutoff = hz;
    computeCoefficients();
}

void ResonantFilter::setResonance(float r) {
    resonance = r;
    computeCoefficients();
}

// Float and double steps as written: the angle is a float product with a double 2 pi; the sine
// and cosine are the double ones rounded to float, the same on every platform.
void ResonantFilter::computeCoefficients() {
    float w0 = static_cast<float>(static_cast<double>(cutoff * invSampleRate) * (2.0 * kPi));
    if (w0 > maxAngle)
        w0 = maxAngle;
    const float cosw = floatCos(w0);
    const float sinw = floatSin(w0);
    const float alpha = resonance * (sinw / 2.0f);
    const float g = 1.0f / (1.0f + alpha);
    c.b0 = (1.0f - cosw) / 2.0f * g;
    c.b1 = (1.0f - cosw) * g;
    c.b2 = (1.0f - cosw) / 2.0f * g;
    c.a1 = -2.0f * cosw * g;
    c.a2 = (1.0f - alpha) * g;
    ++updates;
}

void ResonantFilter::processRun(const float *x, float *y, int n) {
    for (int k = 0; k < n; k += kPiece)
        processPiece(x + k, y + k, n - k < kPiece ? n - k : kPiece);
}

BRUMVEX_HOT void ResonantFilter::processPiece(const float *x, float *y, int n) {
    // The inputs behind the two of the history, so that every sample's x1 and x2 are a load.
    alignas(16) float in[kPiece + 8];
    in[2] = history.x2;
    in[3] = history.x1;
    for (int k = 0; k < n; ++k)
        in[4 + k] = x[k];
    padRun(in + 4, n);
    // (b0 x + b2 x2) + b1 x1 of every sample, four at a time: none depends on an output.
    alignas(16) float ff[kPiece + 4];
    const __m128 b0 = _mm_set1_ps(c.b0), b1 = _mm_set1_ps(c.b1), b2 = _mm_set1_ps(c.b2);
    for (int k = 0; k < n; k += 4) {
        const __m128 now = _mm_loadu_ps(in + 4 + k);
        const __m128 back1 = _mm_loadu_ps(in + 3 + k);
        const __m128 back2 = _mm_loadu_ps(in + 2 + k);
        _mm_store_ps(ff + k, _mm_add_ps(_mm_add_ps(_mm_mul_ps(b0, now), _mm_mul_ps(b2, back2)),
                                        _mm_mul_ps(b1, back1)));
    }
    // The feedback, serial: (ff - a1 y1) - a2 y2, bounded as process bounds it; the fed-back copy
    // is flushed to +0 where its magnitude is below the smallest normal (a zero exponent field).
    // Such outputs are rare (silence, a zero crossing that lands exactly on 0), so the piece runs
    // first as if none came: where every output is at least the smallest normal in magnitude, no
    // flush acted and the outputs are exact. Else the piece runs again with the flush at every
    // sample.
    const History before = history;
    if (!feedback<false>(ff, y, n) && n > 0) {
        history = before;
        feedback<true>(ff, y, n);
    }
    if (n > 0) {
        history.x2 = in[2 + n];
        history.x1 = in[3 + n];
    }
}

template <bool kFlush>
[[gnu::always_inline]] inline bool ResonantFilter::feedback(float *ff, float *y, int n) {
    const __m128 a1 = _mm_set_ss(c.a1), a2 = _mm_set_ss(c.a2);
    const __m128 lower = _mm_set_ss(-kMaxLevel), upper = _mm_set_ss(kMaxLevel);
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128 smallest = _mm_set1_ps(std::numeric_limits<float>::min());
    // The output of the sample whose feed-forward sum is ff, stored at out; returns its fed-back
    // copy.
    const auto step = [&](const float *ff, __m128 y1, __m128 y2, float *out) {
        const __m128 sum =
            _mm_sub_ss(_mm_sub_ss(_mm_load_ss(ff), _mm_mul_ss(a1, y1)), _mm_mul_ss(a2, y2));
        const __m128 y = _mm_min_ss(_mm_max_ss(sum, lower), upper);
        _mm_store_ss(out, y);
        if constexpr (kFlush)
            return _mm_andnot_ps(_mm_cmplt_ss(_mm_and_ps(y, magnitude), smallest), y);
        else
            return y;
    };
    __m128 y1 = _mm_set_ss(history.y1), y2 = _mm_set_ss(history.y2);
    int k = 0;
    // Two samples a round, the newest output alternating between the two registers.
    for (; k + 2 <= n; k += 2) {
        y2 = step(ff + k, y1, y2, y + k);
        y1 = step(ff + k + 1, y2, y1, y + k + 1);
    }
    if (k < n) {
        const __m128 newest = step(ff + k, y1, y2, y + k);
        y2 = y1;
        y1 = newest;
    }
    history.y1 = _mm_cvtss_f32(y1);
    history.y2 = _mm_cvtss_f32(y2);
    if constexpr (kFlush) {
        return true;
    } else {
        // Whether any output is below the smallest normal in magnitude (or a zero of either sign).
        __m128 tiny = _mm_setzero_ps();
        for (k = 0; k + 4 <= n; k += 4)
            tiny =
                _mm_or_ps(tiny, _mm_cmplt_ps(_mm_and_ps(_mm_loadu_ps(y + k), magnitude), smallest));
        for (; k < n; ++k)
            tiny =
                _mm_or_ps(tiny, _mm_cmplt_ss(_mm_and_ps(_mm_load_ss(y + k), magnitude), smallest));
        return _mm_movemask_ps(tiny) == 0;
    }
}

} // namespace brumvex
