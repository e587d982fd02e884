// float_check: compares floatExp2, floatExp, floatSin and floatCos with the C library's double
// functions rounded to float, over every float of the domains the engine uses (or a random
// sample of them), and reports how many inputs took the slow path and every mismatch.
//
//   float_check                 every float of each domain (a few minutes on two cores)
//   float_check --sample N      N random floats of each domain
//   float_check --ties          every float of each domain, compared only where the result lies
//                               near a tie between two floats (the slow path): where C libraries
//                               that are off by an ulp give a different float
#include <atomic>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/float_bits.h"
#include "tools/float_check/float_domains.h"

using namespace brumvex;
using test_support::bitsOf;
using test_support::floatOfBits;

namespace {

// Floats in order as one line of integers: negative floats below zero, -0 and +0 apart.
int64_t keyOf(float f) {
    const uint32_t b = bitsOf(f);
    return (b & 0x80000000u) ? -static_cast<int64_t>(b & 0x7FFFFFFFu) - 1 : b;
}

float floatOfKey(int64_t k) {
    return k < 0 ? floatOfBits(static_cast<uint32_t>(-(k + 1)) | 0x80000000u)
                 : floatOfBits(static_cast<uint32_t>(k));
}

struct Tally {
    std::atomic<uint64_t> checked{0};
    std::atomic<uint64_t> slow{0};
    std::atomic<uint64_t> mismatches{0};
    std::mutex lock;
    std::vector<std::string> examples;
};

bool tiesOnly = false;

void check(const FloatDomain &d, float x, Tally &t) {
    const bool fast = d.fast(x);
    if (!fast)
        ++t.slow;
    if (tiesOnly && fast)
        return;
    const float ours = d.ours(x);
    const float reference = static_cast<float>(d.reference(static_cast<double>(x)));
    if (tiesOnly) {
        std::lock_guard<std::mutex> guard(t.lock);
        char line[160];
        std::snprintf(line, sizeof line, "  %s(%a) = %a, C library %a%s", d.name,
                      static_cast<double>(x), static_cast<double>(ours),
                      static_cast<double>(reference),
                      bitsOf(ours) == bitsOf(reference) ? "" : " DIFFERENT");
        t.examples.push_back(line);
    }
    if (bitsOf(ours) != bitsOf(reference)) {
        ++t.mismatches;
        std::lock_guard<std::mutex> guard(t.lock);
        if (!tiesOnly && t.examples.size() < 20) {
            char line[160];
            std::snprintf(line, sizeof line, "  %s(%a) = %a, C library %a", d.name,
                          static_cast<double>(x), static_cast<double>(ours),
                          static_cast<double>(reference));
            t.examples.push_back(line);
        }
    }
}

} // namespace

int main(int argc, char **argv) {
    uint64_t sample = 0;
    if (argc == 3 && std::strcmp(argv[1], "--sample") == 0) {
        sample = std::strtoull(argv[2], nullptr, 10);
    } else if (argc == 2 && std::strcmp(argv[1], "--ties") == 0) {
        tiesOnly = true;
    } else if (argc != 1) {
        std::fprintf(stderr, "usage: float_check [--sample N | --ties]\n");
        return 2;
    }
    unsigned threads = std::thread::hardware_concurrency();
    if (threads == 0)
        threads = 2;
    bool allMatch = true;
    for (const FloatDomain &d : kFloatDomains) {
        Tally tally;
        const int64_t first = keyOf(d.lo);
        const int64_t last = keyOf(d.hi);
        const int64_t count = last - first + 1;
        std::vector<std::thread> workers;
        for (unsigned w = 0; w < threads; ++w) {
            workers.emplace_back([&, w] {
                if (sample > 0) {
                    std::mt19937_64 random(0x5eed + w);
                    std::uniform_int_distribution<int64_t> pick(first, last);
                    for (uint64_t i = w; i < sample; i += threads) {
                        check(d, floatOfKey(pick(random)), tally);
                        ++tally.checked;
                    }
                    return;
                }
                // Interleaved blocks keep both threads busy to the end.
                constexpr int64_t kBlock = 1 << 16;
                for (int64_t start = first + static_cast<int64_t>(w) * kBlock; start <= last;
                     start += static_cast<int64_t>(threads) * kBlock) {
                    const int64_t end = std::min(start + kBlock - 1, last);
                    for (int64_t k = start; k <= end; ++k)
                        check(d, floatOfKey(k), tally);
                    tally.checked += static_cast<uint64_t>(end - start + 1);
                }
            });
        }
        for (std::thread &worker : workers)
            worker.join();
        std::printf("%-4s %s [%g, %g] (%s): %" PRIu64 " of %" PRId64 " checked, %" PRIu64
                    " on the slow path, %" PRIu64 " mismatches\n",
                    d.name, sample > 0 ? "random floats in" : "every float in",
                    static_cast<double>(d.lo), static_cast<double>(d.hi), d.why,
                    tally.checked.load(), sample > 0 ? static_cast<int64_t>(sample) : count,
                    tally.slow.load(), tally.mismatches.load());
        for (const std::string &line : tally.examples)
            std::printf("%s\n", line.c_str());
        std::fflush(stdout);
        if (tally.mismatches != 0)
            allMatch = false;
    }
    std::printf(allMatch ? "All equal.\n" : "MISMATCHES FOUND.\n");
    return allMatch ? 0 : 1;
}
