// The process's background worker that computes shaper curves for the instruments' idle work, so
// that no host thread (the idle or window thread included) spends a millisecond on one.
#ifndef BRUMVEX_INSTRUMENT_SHAPER_CURVE_WORKER_H
#define BRUMVEX_INSTRUMENT_SHAPER_CURVE_WORKER_H

#include "engine/wave_shaper.h"

namespace brumvex {

// One instrument's requests to the process's curve worker, and the curves the worker has finished
// for them. The worker is one thread for the whole process: started when a curve is first wanted,
// stopped and joined when the last ShaperCurveRequests goes (so never from a static destructor:
// on Windows those run under the loader lock, where no thread may be joined). It computes the
// process's shared curves (WaveShaper::sharedCurve), the amounts wanted first by an instrument
// before those it wants later; while it computes it holds no lock, so no caller here ever waits for
// a computation. Any thread but the audio thread, which never touches it.
class ShaperCurveRequests final : public PreparedShaperCurves {
public:
    // The most amounts an instrument wants at a time: the amount playing and one per curve
    // prepared for its programs.
    static constexpr int kMaxWanted = 9;

    ShaperCurveRequests();
    // The last one in the process stops the worker and waits for the curve it may be computing
    // (about a millisecond).
    ~ShaperCurveRequests();
    ShaperCurveRequests(const ShaperCurveRequests &) = delete;
    ShaperCurveRequests &operator=(const ShaperCurveRequests &) = delete;

    // Replaces what this instrument wants computed with amounts[0..count-1] (clamped; those past
    // kMaxWanted dropped), the most urgent first. The curves finished for amounts still wanted
    // stay; the others are let go, here. Wakes the worker (starting it on the first need) when an
    // amount wanted has no curve yet.
    void want(const float *amounts, int count);
    // The curve the worker finished for k (clamped) while it is wanted, or null.
    SharedCurve find(float k) const override;

    // For tests: while held (holds nest), the worker starts no curve; one it is computing is
    // finished.
    static void holdWorker();
    static void releaseWorker();

private:
    friend class ShaperCurveWorker;

    // Under the worker's lock.
    float wanted[kMaxWanted] = {};
    SharedCurve finished[kMaxWanted];
    int wantedCount = 0;
};

} // namespace brumvex

#endif
