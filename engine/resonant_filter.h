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

    // The section's coefficients and its history: the last two inputs and the last two outputs
    // fed back (flushed to 0 below the normal range).
    struct Coefficients {
        float b0, b1, b2, a1, a2;
    };
    struct History {
        float x1, x2, y1, y2;
    };

    // Runs at kReferenceSampleRate until setSampleRate says otherwise.
    ResonantFilter();

    // Keeps resonance, cutoff (lowered to the new Nyquist frequency if above it) and history.
    void setSampleRate(int rate);
    void setCutoff(float hz);
    // Whether setCutoff(hz) would leave everything as it is: hz, clamped as setCutoff clamps it,
    // is the cutoff to the bit.
    bool keepsCutoff(float hz) const {
        const float clamped = clampCutoff(hz);
        return std::memcmp(&clamped, &cutoff, sizeof clamped) == 0;
    }
    void setResonance(float r);
    // Forgets the signal history, so that nothing of an earlier sound rings on; coefficients stay.
    void clearHistory() { history = {0.0f, 0.0f, 0.0f, 0.0f}; }
    // A history as a section that has run would hold it (for tests that start mid-signal).
    void setHistory(const History &h) { history = h; }

    float getResonance() const { return resonance; }
    // The cutoff as last set, once clamped.
    float getCutoff() const { return cutoff; }
    float getNyquist() const { return nyquist; }
    float getInvSampleRate() const { return invSampleRate; }
    const Coefficients &getCoefficients() const { return c; }
    const History &getHistory() const { return history; }
    // How many times the coefficients have been computed, for tests: a cutoff set again to the
    // value it has needs none.
    int coefficientUpdates() const { return updates; }

    float process(float x) {
        const float b0 = c.b0, b1 = c.b1, b2 = c.b2, a1 = c.a1, a2 = c.a2;
        float &x1 = history.x1, &x2 = history.x2, &y1 = history.y1, &y2 = history.y2;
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

    // y[k] = process(x[k]) for n >= 0 samples, with the coefficients read once for the run: the
    // feed-forward sums four samples at a time, then the feedback sample by sample.
    void processRun(const float *x, float *y, int n);

private:
    // Only the test that sets coefficients by hand.
    friend class ResonantFilterProbe;

    float resonance = 0.0f;
    float cutoff = 22000.0f;
    float invSampleRate = 0.0f;
    float nyquist = 0.0f;
    float maxAngle = 0.0f; // the cutoff's angle stops here, set with the sample rate
    Coefficients c = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    History history = {0.0f, 0.0f, 0.0f, 0.0f};
    int updates = 0;

    float clampCutoff(float hz) const {
        if (hz > nyquist)
            hz = nyquist;
        if (!(hz > 350.0f))
            hz = 350.0f;
        return hz;
    }
    void computeCoefficients();
    // Up to kPiece samples of processRun.
    static constexpr int kPiece = 128;
    void processPiece(const float *x, float *y, int n);
    // The feedback half of processPiece over n samples of feed-forward sums: outputs to y, the
    // fed-back outputs to the history. With kFlush, each fed-back output is flushed as process
    // flushes it, and the result is true; without, none is, and the result says whether every
    // output was at least the smallest normal in magnitude, that is, whether no flush would have
    // acted.
    // ff is only read (not const: the compiler would take the partly written array as read
    // uninitialised).
    template <bool kFlush> bool feedback(float *ff, float *y, int n);
};

} // namespace brumvex

#endif
