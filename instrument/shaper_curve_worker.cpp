// The curve worker: its thread, the requests it serves, and its start and stop.
#include "instrument/shaper_curve_worker.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace brumvex {

namespace {

// Guards the worker's existence, its state and every instrument's requests. Constant-initialised
// and destroyed as nothing (on both platforms), so that neither the library's loading nor its
// unloading runs any code of it.
std::mutex workerLock;
int holds = 0; // under workerLock

} // namespace

// The process's worker: created with the first ShaperCurveRequests, its thread started on the
// first need, both retired with the last ShaperCurveRequests. Under workerLock, but for the
// thread's computing.
class ShaperCurveWorker {
public:
    static ShaperCurveWorker *current;

    std::vector<ShaperCurveRequests *> clients;
    std::condition_variable wake;
    std::thread thread;
    bool stopping = false;
    // Where the next search for work starts among the clients, so that each gets its turn.
    size_t nextClient = 0;

    void startIfNeeded() {
        if (thread.joinable())
            return;
        // Without a thread (the system refused one) the audio thread goes on computing entries;
        // the next request tries again.
        try {
            thread = std::thread([this] { run(); });
        } catch (...) {
        }
    }

private:
    // The thread: sleeps until an amount wanted has no curve, computes it without the lock and
    // hands it to every client that wants it.
    void run() {
        std::unique_lock<std::mutex> lock(workerLock);
        while (!stopping) {
            float k = 0.0f;
            if (holds > 0 || !nextAmount(&k)) {
                wake.wait(lock);
                continue;
            }
            lock.unlock();
            SharedCurve curve;
            try {
                curve = WaveShaper::sharedCurve(k);
            } catch (...) {
            }
            lock.lock();
            if (curve == nullptr) {
                // Out of memory: tried again at the next request, not in a loop.
                wake.wait(lock);
                continue;
            }
            deliver(k, curve);
            // A curve no client wants any longer is freed outside the lock.
            lock.unlock();
            curve.reset();
            lock.lock();
        }
    }

    // The first amount wanted without a curve, by rank among each client's amounts, the clients
    // taken in turn.
    bool nextAmount(float *k) {
        const size_t n = clients.size();
        for (int slot = 0; slot < ShaperCurveRequests::kMaxWanted; ++slot) {
            for (size_t i = 0; i < n; ++i) {
                const size_t c = (nextClient + i) % n;
                const ShaperCurveRequests &client = *clients[c];
                if (slot < client.wantedCount && client.finished[slot] == nullptr) {
                    *k = client.wanted[slot];
                    nextClient = c + 1;
                    return true;
                }
            }
        }
        return false;
    }

    void deliver(float k, const SharedCurve &curve) {
        for (ShaperCurveRequests *client : clients) {
            for (int i = 0; i < client->wantedCount; ++i) {
                if (client->wanted[i] == k && client->finished[i] == nullptr)
                    client->finished[i] = curve;
            }
        }
    }
};

ShaperCurveWorker *ShaperCurveWorker::current = nullptr;

ShaperCurveRequests::ShaperCurveRequests() {
    std::lock_guard<std::mutex> guard(workerLock);
    std::unique_ptr<ShaperCurveWorker> created;
    if (ShaperCurveWorker::current == nullptr)
        created.reset(new ShaperCurveWorker());
    ShaperCurveWorker &worker = created ? *created : *ShaperCurveWorker::current;
    worker.clients.push_back(this);
    if (created)
        ShaperCurveWorker::current = created.release();
}

ShaperCurveRequests::~ShaperCurveRequests() {
    SharedCurve released[kMaxWanted];
    std::unique_ptr<ShaperCurveWorker> retired;
    {
        std::lock_guard<std::mutex> guard(workerLock);
        for (int i = 0; i < wantedCount; ++i)
            released[i] = std::move(finished[i]);
        ShaperCurveWorker *worker = ShaperCurveWorker::current;
        worker->clients.erase(std::find(worker->clients.begin(), worker->clients.end(), this));
        if (worker->clients.empty()) {
            worker->stopping = true;
            worker->wake.notify_one();
            retired.reset(worker);
            ShaperCurveWorker::current = nullptr;
        }
    }
    // Joined without the lock, which the thread takes to see that it stops. A new instrument
    // meanwhile makes a worker of its own.
    if (retired && retired->thread.joinable())
        retired->thread.join();
}

void ShaperCurveRequests::want(const float *amounts, int count) {
    count = std::max(0, std::min(count, kMaxWanted));
    float next[kMaxWanted];
    for (int i = 0; i < count; ++i)
        next[i] = WaveShaper::clampAmount(amounts[i]);
    SharedCurve released[kMaxWanted];
    std::lock_guard<std::mutex> guard(workerLock);
    SharedCurve kept[kMaxWanted];
    bool missing = false;
    for (int i = 0; i < count; ++i) {
        for (int j = 0; j < wantedCount && kept[i] == nullptr; ++j) {
            if (wanted[j] == next[i])
                kept[i] = finished[j];
        }
        missing = missing || kept[i] == nullptr;
    }
    for (int j = 0; j < wantedCount; ++j)
        released[j] = std::move(finished[j]);
    for (int i = 0; i < count; ++i) {
        wanted[i] = next[i];
        finished[i] = std::move(kept[i]);
    }
    wantedCount = count;
    if (missing) {
        ShaperCurveWorker &worker = *ShaperCurveWorker::current;
        worker.startIfNeeded();
        worker.wake.notify_one();
    }
}

SharedCurve ShaperCurveRequests::find(float k) const {
    k = WaveShaper::clampAmount(k);
    std::lock_guard<std::mutex> guard(workerLock);
    for (int i = 0; i < wantedCount; ++i) {
        if (wanted[i] == k && finished[i] != nullptr)
            return finished[i];
    }
    return nullptr;
}

void ShaperCurveRequests::holdWorker() {
    std::lock_guard<std::mutex> guard(workerLock);
    ++holds;
}

void ShaperCurveRequests::releaseWorker() {
    std::lock_guard<std::mutex> guard(workerLock);
    --holds;
    if (ShaperCurveWorker::current != nullptr)
        ShaperCurveWorker::current->wake.notify_one();
}

} // namespace brumvex
