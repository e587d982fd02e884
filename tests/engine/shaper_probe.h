// Holds a wave shaper's writers' side from another thread, as a writer building a curve would, so
// that tests can see what the audio thread's setter does meanwhile.
#ifndef BRUMVEX_TESTS_ENGINE_SHAPER_PROBE_H
#define BRUMVEX_TESTS_ENGINE_SHAPER_PROBE_H

#include <atomic>
#include <thread>

#include "engine/wave_shaper.h"

namespace brumvex {

class WaveShaperProbe {
public:
    static PublishedCurve &curve(WaveShaper &s) { return s.published; }
};

} // namespace brumvex

namespace shaper_test {

class HeldShaper {
public:
    explicit HeldShaper(brumvex::WaveShaper &shaper)
        : curve(brumvex::WaveShaperProbe::curve(shaper)), holder([this] {
              brumvex::PublishedCurve::Writer writer(curve);
              held.store(true);
              while (!released.load())
                  std::this_thread::yield();
          }) {
        while (!held.load())
            std::this_thread::yield();
    }
    ~HeldShaper() {
        released.store(true);
        holder.join();
    }
    HeldShaper(const HeldShaper &) = delete;
    HeldShaper &operator=(const HeldShaper &) = delete;

private:
    brumvex::PublishedCurve &curve;
    std::atomic<bool> held{false};
    std::atomic<bool> released{false};
    std::thread holder;
};

} // namespace shaper_test

#endif
