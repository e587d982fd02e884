// Holds a wave shaper's writers' lock from another thread, as a writer building a curve would, so
// that tests can see what the audio thread's setter does meanwhile.
#ifndef BRUMVEX_TESTS_ENGINE_SHAPER_PROBE_H
#define BRUMVEX_TESTS_ENGINE_SHAPER_PROBE_H

#include <atomic>
#include <mutex>
#include <thread>

#include "engine/wave_shaper.h"

namespace brumvex {

class WaveShaperProbe {
public:
    static std::mutex &writers(WaveShaper &s) { return s.writeLock; }
};

} // namespace brumvex

namespace shaper_test {

class HeldShaper {
public:
    explicit HeldShaper(brumvex::WaveShaper &shaper)
        : writers(brumvex::WaveShaperProbe::writers(shaper)), holder([this] {
              std::lock_guard<std::mutex> guard(writers);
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
    std::mutex &writers;
    std::atomic<bool> held{false};
    std::atomic<bool> released{false};
    std::thread holder;
};

} // namespace shaper_test

#endif
