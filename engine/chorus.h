// Stereo chorus: two delay lines swept in opposite directions by their own LFOs.
#ifndef BRUMVEX_ENGINE_CHORUS_H
#define BRUMVEX_ENGINE_CHORUS_H

#include "engine/constants.h"
#include "engine/delay_line.h"
#include "engine/lfo.h"
#include "engine/resonant_filter.h"

#include <xmmintrin.h>

namespace brumvex {

// Storage for both lines of a chorus, of one length, made ahead of need off the audio thread:
// Chorus::adoptLines takes it up without allocating, and leaves the old storage in its place.
struct ChorusLines {
    explicit ChorusLines(int length)
        : a(static_cast<std::size_t>(length)), b(static_cast<std::size_t>(length)) {}
    ChorusLines(const ChorusLines &) = delete;
    ChorusLines &operator=(const ChorusLines &) = delete;

    int length() const { return static_cast<int>(a.count()); }

    ZeroedArray<float> a, b;
    // For its owner's list of storage waiting to be freed.
    ChorusLines *next = nullptr;
};

class Chorus {
public:
    static constexpr int kUpdateInterval = 20;
    // Loudest sample the chorus emits (+30 dBFS): the filter's own bound. The voice reaches the
    // chorus within it, but the lines add up to depth times as much again; every output is held
    // to it, so that the engine's output never passes it. Samples within it pass unchanged.
    static constexpr float kMaxLevel = ResonantFilter::kMaxLevel;

    // A new chorus, and init, start with these settings.
    static constexpr float kDefaultDepth = 0.4f;
    static constexpr float kDefaultDelayAMs = 23.45f;
    static constexpr float kDefaultDelayBMs = 12.34f;
    static constexpr float kDefaultRateAHz = 0.12f;
    static constexpr float kDefaultRateBHz = 0.322f;
    // Range 1 gives the two lines these base delays.
    static constexpr float kRangeDelayAMs = 51.67f;
    static constexpr float kRangeDelayBMs = 46.23f;
    // Line B's sweep runs at this fraction of line A's rate, so the two never lock.
    static constexpr float kRateRatioB = 0.87f;

    // The length of the lines at rate: room for the longest delay a line can reach with depth
    // and range within 0..1 (line A at full range and the sweep at its top, twice
    // kRangeDelayAMs), the sample after it that the interpolation reads, and 32 more, so that
    // the four-at-a-time path serves the longest delays too. Longer delays (a depth or delays set
    // beyond those ranges) are cut to the lines' length.
    static int lineLength(int rate) {
        const float longest = 2.0f * kRangeDelayAMs * (static_cast<float>(rate) / 1000.0f);
        const int length = static_cast<int>(longest) + 40;
        return length < DelayLine::kMaxSize ? length : DelayLine::kMaxSize;
    }

    Chorus() : lineA(lineLength(kReferenceSampleRate)), lineB(lineLength(kReferenceSampleRate)) {
        init(kReferenceSampleRate);
    }
    Chorus(const Chorus &) = delete;
    Chorus &operator=(const Chorus &) = delete;

    // Precondition for these three: rate > 0. init and setSampleRate allocate lines of the
    // length rate needs when the lines have another: not on the audio thread.
    void init(int rate);
    // Keeps depth, delays, LFO rates and phases, and the lines' latest contents.
    void setSampleRate(int rate);
    // setSampleRate for the audio thread: the lines keep their length (adoptLines gives them
    // another).
    void retune(int rate);
    // Takes up lines' storage (all +0, of any length) in place of its own, which lines then
    // holds: the latest samples that fit come along, and the sweep and read positions stay.
    // Allocates and frees nothing.
    void adoptLines(ChorusLines &lines);
    int getLineLength() const { return lineA.getLength(); }
    // Both lines fall silent at once; sweep positions and settings stay.
    void clear();

    // Settings, each heard from the next delay update on (depth at once). Depth 0 makes the
    // chorus a pass-through; its owner may then skip it (isBypassed).
    void setDepth(float d) { depth = d; }
    // range 0..1: base delays of range times kRangeDelayAMs and kRangeDelayBMs.
    void setRange(float range) { setDelays(range * kRangeDelayAMs, range * kRangeDelayBMs); }
    // Line A sweeps at hz, line B at kRateRatioB times that.
    void setRate(float hz) { setRates(hz, hz * kRateRatioB); }
    // Each line's base delay in ms and sweep rate in Hz, as they are.
    void setDelays(float aMs, float bMs) {
        delayA = aMs;
        delayB = bMs;
    }
    void setRates(float aHz, float bHz) {
        lfoA.setRate(aHz);
        lfoB.setRate(bHz);
    }

    bool isBypassed() const { return depth == 0.0f; }
    float getDepth() const { return depth; }
    float getDelayA() const { return delayA; }
    float getDelayB() const { return delayB; }
    // Samples since the last delay update, 0..kUpdateInterval - 1.
    int getUpdateCounter() const { return updateCounter; }
    // How many of the latest inputs were silence, up to DelayLine::kMaxSize (which new, cleared
    // or silent lines adopted in place of silent ones start at).
    int getSilentInputs() const { return silentInputs; }
    // Whether the lines hold only +0: the latest inputs, as many as a line holds, were +0. Both
    // lines have the same length.
    bool holdsOnlySilence() const { return silentInputs >= lineA.getLength(); }
    const Lfo &getLfoA() const { return lfoA; }
    const Lfo &getLfoB() const { return lfoB; }
    const DelayLine &getLineA() const { return lineA; }
    const DelayLine &getLineB() const { return lineB; }

    // Returns output[0] (line A) and output[1] (line B), each x plus depth times its line's
    // delayed copy, held within kMaxLevel; valid until the next call.
    const float *process(float x) {
        silentInputs = 0;
        return step(x);
    }

    // left[k], right[k] = the pair of process(x[k]) for n >= 0 samples: each line through
    // DelayLine::processRun, with the taps of the delay updates on the way. output is left as
    // it was unless an update sample came last.
    void processRun(const float *x, float *left, float *right, int n) {
        silentInputs = 0;
        run(x, left, right, n);
    }

    // The same as processRun over n >= 0 samples of +0. Once the lines hold only +0, every output
    // is +0 and the lines' contents stay as they are, so only the sweep moves on: the LFOs and
    // the read positions, with the delay computed at the last update alone, since each update
    // replaces all that the one before it set.
    void processSilence(float *left, float *right, int n);

private:
    // Only the tests that start a chorus mid-sweep or with its counter out of range.
    friend class ChorusProbe;

    Lfo lfoA, lfoB;
    DelayLine lineA, lineB;
    float depth = kDefaultDepth;
    float delayA = kDefaultDelayAMs;
    float delayB = kDefaultDelayBMs;
    int updateCounter = 0;
    float output[2] = {0.0f, 0.0f};
    // How many of the latest inputs of both lines were silence (+0), counted up to
    // DelayLine::kMaxSize, the longest line's length: from the lines' length on they hold nothing
    // but +0 (holdsOnlySilence).
    int silentInputs = DelayLine::kMaxSize;

    const float *step(float x) {
        if (++updateCounter >= kUpdateInterval) {
            const float a = lfoA.tick();
            lineA.setDelay((a * depth + 1.0f) * delayA);
            const float b = lfoB.tick();
            lineB.setDelay((1.0f - b * depth) * delayB);
            updateCounter = 0;
        }
        output[0] = bound(lineA.process(x) * depth + x);
        output[1] = bound(lineB.process(x) * depth + x);
        return output;
    }

    // y held within kMaxLevel, branch-free as the filter holds its output: max returns its second
    // operand for NaN (from a depth that is not finite), so NaN also takes a bound. The scalar
    // form is the same max and min on one lane.
    static __m128 bound4(__m128 y) {
        return _mm_min_ps(_mm_max_ps(y, _mm_set1_ps(-kMaxLevel)), _mm_set1_ps(kMaxLevel));
    }
    static float bound(float y) {
        return _mm_cvtss_f32(
            _mm_min_ss(_mm_max_ss(_mm_set1_ps(y), _mm_set_ss(-kMaxLevel)), _mm_set_ss(kMaxLevel)));
    }

    // A line's output y for input x, as step makes it.
    struct Finish {
        explicit Finish(float d) : depth(d), depth4(_mm_set1_ps(d)) {}
        __m128 operator()(__m128 y, __m128 x) const {
            return bound4(_mm_add_ps(_mm_mul_ps(y, depth4), x));
        }
        float operator()(float y, float x) const { return bound(y * depth + x); }
        float depth;
        __m128 depth4;
    };

    void run(const float *x, float *left, float *right, int n);
    // Up to kPiece samples of run, the counter at 0 or above.
    static constexpr int kPiece = DelayLine::kMaxPairRun;
    static constexpr int kMaxUpdates = kPiece / kUpdateInterval + 1;
    void runPiece(const float *x, float *left, float *right, int n);
};

} // namespace brumvex

#endif
