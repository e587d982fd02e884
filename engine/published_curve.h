// A table of floats that writer threads publish and one reader thread (the audio thread) reads
// without ever waiting. The tables themselves are shared and never written once published (the
// same curve may serve many readers); this object holds only three references to them, so that
// no table is freed while the reader may read it.
#ifndef BRUMVEX_ENGINE_PUBLISHED_CURVE_H
#define BRUMVEX_ENGINE_PUBLISHED_CURVE_H

#include <atomic>
#include <memory>
#include <mutex>

namespace brumvex {

// A published table: read-only from the moment it is handed to publish, freed with its last
// reference.
using SharedCurve = std::shared_ptr<const float>;

class PublishedCurve {
public:
    // The key of the table that no curve has been published into: all +0.
    static constexpr float kNoKey = -1.0f;
    // The longest table; the +0 one read before the first publish is this long.
    static constexpr int kMaxSize = 1 << 17;

    // Tables of size floats (0 < size <= kMaxSize). Until the first publish the reader reads +0,
    // from a table shared by every object and never written.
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

        // The key of the curve published last; kNoKey before the first.
        float lastKey() const { return owner.lastKey; }
        // Hands curve (size() floats, never written again by anyone) to the reader as the newest,
        // tagged key. The curve the reader has given up meanwhile, or an older one it never took
        // up, is let go here, on the writer's thread.
        void publish(SharedCurve curve, float key) { owner.publish(std::move(curve), key); }

    private:
        PublishedCurve &owner;
        std::lock_guard<std::mutex> guard;
    };

    // The reader's side; one thread only. The newest curve published (kept if nothing newer
    // came): it stays whole, unchanged and allocated until the reader's next call of read.
    const float *read() {
        // A plain load first: most reads find nothing new and skip the locked exchange.
        if ((middle.load(std::memory_order_relaxed) & kFresh) != 0)
            takeUpNewest();
        return frontCurve;
    }
    // The key of the curve the last read returned; kNoKey for the table of +0 read before any
    // publish.
    float readKey() const { return frontKey; }

private:
    static constexpr int kIndex = 3;
    static constexpr int kFresh = 4; // set while the middle slot has not been taken up

    void publish(SharedCurve curve, float key);
    void takeUpNewest();

    const int length;
    // The reader reads one slot's curve, the newest finished one waits in the middle, and the
    // writers fill the third. Each side swaps its own slot with the middle one. Only writers
    // copy or release the references (the reader reads its slot's pointer alone), so the reader
    // never frees anything.
    SharedCurve curves[3];
    std::atomic<int> middle{1};
    int front = 0; // the reader's slot
    const float *frontCurve;
    // The key of each slot's curve; written by the writer that owns the slot before it hands it
    // over, read by the reader after it takes it up.
    float keys[3] = {kNoKey, kNoKey, kNoKey};
    float frontKey = kNoKey; // keys[front], for the reader
    int back = 2;            // the writers' slot, under writeLock
    std::mutex writeLock;
    float lastKey = kNoKey; // under writeLock
};

} // namespace brumvex

#endif
