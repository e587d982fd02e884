// A table of floats that writer threads publish and one reader thread (the audio thread) reads
// without ever waiting: three fixed buffers, so that no buffer is rewritten while it may be read
// and none is freed before the object.
#ifndef BRUMVEX_ENGINE_PUBLISHED_CURVE_H
#define BRUMVEX_ENGINE_PUBLISHED_CURVE_H

#include <atomic>
#include <mutex>

#include "engine/zeroed_array.h"

namespace brumvex {

class PublishedCurve {
public:
    // The key of a buffer that no curve has been written into: all +0.
    static constexpr float kNoKey = -1.0f;

    // Three buffers of size floats (size > 0), all +0; their memory stays untouched until a
    // curve is written into it.
    explicit PublishedCurve(int size);
    PublishedCurve(const PublishedCurve &) = delete;
    PublishedCurve &operator=(const PublishedCurve &) = delete;

    int size() const { return length; }

    // A writer, on any thread but the reader's: holds the writers' lock for its lifetime, so
    // writers take turns, but never waits for the reader, which never takes that lock.
    class Writer {
    public:
        explicit Writer(PublishedCurve &curve) : owner(curve), guard(curve.writeLock) {}
        Writer(const Writer &) = delete;
        Writer &operator=(const Writer &) = delete;

        // The writers' buffer, size() floats to fill before publish. The reader never sees it
        // until then; it holds an older curve, or +0.
        float *buffer() const { return owner.buffers[owner.back]; }
        // The key of the curve published last; kNoKey before the first.
        float lastKey() const { return owner.lastKey; }
        // Hands the filled buffer to the reader as the newest curve, tagged key, and takes
        // another free one for buffer().
        void publish(float key) { owner.publish(key); }

    private:
        PublishedCurve &owner;
        std::lock_guard<std::mutex> guard;
    };

    // The reader's side; one thread only. The newest curve published (kept if nothing newer
    // came): it stays whole and unchanged until the reader's next call of read.
    const float *read() {
        // A plain load first: most reads find nothing new and skip the locked exchange.
        if ((middle.load(std::memory_order_relaxed) & kFresh) != 0)
            takeUpNewest();
        return frontCurve;
    }
    // The key of the curve the last read returned; kNoKey for the buffer of +0 read before any
    // publish.
    float readKey() const { return frontKey; }

private:
    static constexpr int kIndex = 3;
    static constexpr int kFresh = 4; // set while the middle buffer has not been taken up

    void publish(float key);
    void takeUpNewest();

    const int length;
    ZeroedArray<float> storage;
    float *const buffers[3];
    // The reader reads one buffer, the newest finished one waits in the middle, and the writers
    // fill the third. Each side swaps its own buffer with the middle one.
    std::atomic<int> middle{1};
    int front = 0; // the reader's buffer
    const float *frontCurve;
    // The key of each buffer's curve; written by the writer that owns the buffer before it hands
    // it over, read by the reader after it takes it up.
    float keys[3] = {kNoKey, kNoKey, kNoKey};
    float frontKey = kNoKey; // keys[front], for the reader
    int back = 2;            // the writers' buffer, under writeLock
    std::mutex writeLock;
    float lastKey = kNoKey; // under writeLock
};

} // namespace brumvex

#endif
