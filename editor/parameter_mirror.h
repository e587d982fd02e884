// The editor's copy of the parameter values: any thread writes a value and marks it; the window
// thread takes the marked ones at idle. No lock, no allocation, no waiting.
#ifndef BRUMVEX_EDITOR_PARAMETER_MIRROR_H
#define BRUMVEX_EDITOR_PARAMETER_MIRROR_H

#include <atomic>
#include <cstdint>

namespace brumvex {

class ParameterMirror {
public:
    static constexpr int kMaxParams = 64;

    // Any thread; index within 0..kMaxParams-1.
    void write(int index, float value) {
        values[index].store(value, std::memory_order_relaxed);
        // Release: whoever takes the mark sees this value or a later one.
        dirty.fetch_or(uint64_t{1} << index, std::memory_order_release);
    }
    // Window thread: the indices written since the last take, one bit each.
    uint64_t take() {
        if (dirty.load(std::memory_order_relaxed) == 0)
            return 0;
        return dirty.exchange(0, std::memory_order_acquire);
    }
    float value(int index) const { return values[index].load(std::memory_order_relaxed); }
    void clear() { dirty.store(0, std::memory_order_relaxed); }

private:
    std::atomic<float> values[kMaxParams] = {};
    std::atomic<uint64_t> dirty{0};
};

} // namespace brumvex

#endif
