// Cookbook biquad low-pass whose resonance is the reciprocal of Q.
#ifndef BRUMVEX_ENGINE_RESONANT_FILTER_H
#define BRUMVEX_ENGINE_RESONANT_FILTER_H

#include <cstdint>
#include <cstring>

#include <xmmintrin.h>

namespace brumvex {

class ResonantFilter {
public:
    // Loudest sample the section emits or keeps (+30 dBFS). A fixed section of the sharpest
    // resonance gives about 25 for a full-scale square, but switching the coefficients while it
    // rings can pump energy into it, the more so the smaller sin(w0): only a runaway gets here.
    static constexpr float kMaxLevel = 31.622776f;

    float resonance = 0.0f;
    float cutoff = 22000.0f;
    float invSampleRate = 0.0f;
    float nyquist = 0.0f;
    float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f;
    float a1 = 0.0f, a2 = 0.0f;
    float x1 = 0.0f, x2 = 0.0f;
    float y1 = 0.0f, y2 = 0.0f;
    float maxAngle = 0.0f; // the cutoff's angle stops here, set with the sample rate

    // Runs at kReferenceSampleRate until setSampleRate says otherwise.
    ResonantFilter();

    // Keeps resonance, cutoff (lowered to the new Nyquist frequency if above it) and history.
    void setSampleRate(int rate);
    void setCutoff(float hz);
    void setResonance(float r);
    // Forgets the signal history, so that nothing of an earlier sound rings on; coefficients stay.
    void clearHistory() {
        x1 = x2 = 0.0f;
        y1 = y2 = 0.0f;
    }

    float process(float x) {
        // Summed in this order: do not reorder.
        const float sum = ((b0 * x + b2 * x2) + b1 * x1) - a1 * y1 - a2 * y2;
        // Branch-free; max returns its second operand for NaN, so NaN also takes a bound.
        const float y = _mm_cvtss_f32(_mm_min_ss(
            _mm_max_ss(_mm_set1_ps(sum), _mm_set_ss(-kMaxLevel)), _mm_set_ss(kMaxLevel)));
        x2 = x1;
        x1 = x;
        y2 = y1;
        // Only the fed-back copy is flushed: a zero or denormal exponent field stores 0.
        uint32_t bits;
        std::memcpy(&bits, &y, sizeof bits);
        y1 = (bits & 0x7F800000u) != 0 ? y : 0.0f;
        return y;
    }

    // y[k] = process(x[k]) for n >= 0 samples, the history kept in locals and the coefficients
    // read once for the run.
    void processRun(const float *x, float *y, int n);

private:
    void computeCoefficients();
};

} // namespace brumvex

#endif
