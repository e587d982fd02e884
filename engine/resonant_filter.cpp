// Filter set-up (coefficients are computed here, never per sample) and the run over a block.
#include "engine/resonant_filter.h"

#include "engine/constants.h"
#include "engine/float_math.h"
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
    if (hz > nyquist)
        hz = nyquist;
    if (!(hz > 350.0f))
        hz = 350.0f;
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
    b0 = (1.0f - cosw) / 2.0f * g;
    b1 = (1.0f - cosw) * g;
    b2 = (1.0f - cosw) / 2.0f * g;
    a1 = -2.0f * cosw * g;
    a2 = (1.0f - alpha) * g;
}

void ResonantFilter::processRun(const float *x, float *y, int n) {
    ResonantFilter f = *this;
#pragma GCC unroll 2
    for (int k = 0; k < n; ++k)
        y[k] = f.process(x[k]);
    x1 = f.x1;
    x2 = f.x2;
    y1 = f.y1;
    y2 = f.y2;
}

} // namespace brumvex
