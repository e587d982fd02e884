// Speed of release verification: the CRC-32 itself and a whole 1 GiB release, beside zlib's CRC,
// cksum and cat over the same files.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <ftw.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "relcheck/checker_window.h"
#include "relcheck/crc32.h"
#include "relcheck/info_writer.h"
#include "relcheck/verification.h"

using namespace brumvex::relcheck;

namespace {

// 256u << 20 is 268,435,456 bytes (256 MiB). Four release files of this size make the 1 GiB that
// the release benchmarks report as bytes processed.
constexpr size_t kCrcBufferSize = 256u << 20;
constexpr size_t kReleaseFileSize = 256u << 20;
constexpr int kReleaseFiles = 4;

// Fills the buffer from a xorshift sequence with a fixed seed, keeping only the low byte of each
// 32-bit state. Every call of the same size gives the same bytes, so every benchmark hashes
// identical data.
std::vector<unsigned char> patternBuffer(size_t size) {
    std::vector<unsigned char> buffer(size);
    uint32_t x = 2463534242u;
    for (auto &b : buffer) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<unsigned char>(x);
    }
    return buffer;
}

// The byte-wise table loop the checker would otherwise use, to compare zlib's CRC with.
uint32_t tableCrc32Update(uint32_t crc, const unsigned char *bytes, size_t length) {
    // A function-local static, so the 256 entries are built on the first call only and every later
    // timed iteration pays just for the byte loop.
    static const std::vector<uint32_t> table = [] {
        std::vector<uint32_t> t(256);
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            // Eight steps per entry, one per bit. 0u - (c & 1u) is all ones when the low bit is
            // set and zero otherwise, so the polynomial is XORed in without a branch.
            for (int k = 0; k < 8; ++k)
                c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
            t[i] = c;
        }
        return t;
    }();
    // One lookup per byte: the low byte of crc XORed with the input byte picks the entry, and the
    // remaining 24 bits shift down to meet it.
    for (size_t i = 0; i < length; ++i)
        crc = (crc >> 8) ^ table[(crc ^ bytes[i]) & 0xFFu];
    return crc;
}

void BM_Crc32Update256MiB(benchmark::State &state) {
    // The buffer is filled before the timed loop, so only the CRC is measured. DoNotOptimize keeps
    // each result live so the call cannot be dropped.
    const auto buffer = patternBuffer(kCrcBufferSize);
    for (auto _ : state)
        benchmark::DoNotOptimize(crc32Update(0xFFFFFFFFu, buffer.data(), buffer.size()));
    // Iterations times 256 MiB, from which the library reports throughput.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(buffer.size()));
}
BENCHMARK(BM_Crc32Update256MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TableCrc32Update256MiB(benchmark::State &state) {
    const auto buffer = patternBuffer(kCrcBufferSize);
    for (auto _ : state)
        benchmark::DoNotOptimize(tableCrc32Update(0xFFFFFFFFu, buffer.data(), buffer.size()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(buffer.size()));
}
BENCHMARK(BM_TableCrc32Update256MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

// zlib's crc32, the method of processors without carry-less multiplication.
void BM_ZlibCrc32Update256MiB(benchmark::State &state) {
    const auto buffer = patternBuffer(kCrcBufferSize);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            crc32UpdateBy(Crc32Method::Tables, 0xFFFFFFFFu, buffer.data(), buffer.size()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(buffer.size()));
}
BENCHMARK(BM_ZlibCrc32Update256MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

// A 1 GiB release (four 256 MiB files and their info file) in a temporary folder, made once.
class Release {
public:
    // Runs on the first call to release(). On any failure folder stays empty, ready() answers
    // false and each benchmark skips instead of running.
    Release() {
        const char *base = std::getenv("TMPDIR");
        folder = std::string(base && *base ? base : "/tmp") + "/relcheck-bench-XXXXXX";
        // chdir makes the folder the process's working directory, because the files are created
        // here and opened later by bare relative names, in the shell commands too.
        if (!mkdtemp(folder.data()) || chdir(folder.c_str()) != 0) {
            folder.clear();
            return;
        }
        const auto content = patternBuffer(kReleaseFileSize);
        std::vector<InfoEntry> entries;
        for (int i = 0; i < kReleaseFiles; ++i) {
            const std::string name = "part" + std::to_string(i) + ".bin";
            std::FILE *f = std::fopen(name.c_str(), "wb");
            // Each file differs in its first byte so that no two are alike.
            std::fputc(i, f);
            // The single leading byte plus content from index 1 keeps each file exactly
            // kReleaseFileSize bytes, matching the byte counts reported.
            std::fwrite(content.data() + 1, 1, content.size() - 1, f);
            std::fclose(f);
            uint32_t crc = 0;
            // The info file's entries carry the CRC each part has as written.
            fileCrc32(name.c_str(), crc);
            names.push_back(name);
            entries.push_back({name, crc});
        }
        std::string text;
        std::string error;
        buildInfoText("Benchmark release", defaultBanner(), entries, text, error);
        std::FILE *f = std::fopen("MERvO.nfo", "wb");
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
        // posix_fadvise can only drop pages already written back, so flushing now lets dropCache
        // empty the cache for the from-disk runs.
        sync();
    }

    ~Release() {
        if (folder.empty())
            return;
        // FTW_DEPTH visits a folder's entries before the folder itself, so each folder is empty
        // when removed. FTW_PHYS does not follow symbolic links, and 8 caps the descriptors nftw
        // keeps open.
        nftw(
            folder.c_str(),
            [](const char *p, const struct stat *, int, struct FTW *) { return std::remove(p); }, 8,
            FTW_DEPTH | FTW_PHYS);
    }

    // Drops the files from the page cache, so that the next run reads from the disk.
    void dropCache() const {
        for (const auto &name : names) {
            const int fd = open(name.c_str(), O_RDONLY);
            if (fd >= 0) {
                // Offset 0 with length 0 covers the whole file, to its end.
                posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
                close(fd);
            }
        }
    }

    bool ready() const { return !folder.empty(); }

    // The release files' names, separated by blanks, for a command line.
    std::string nameList() const {
        std::string list;
        for (const auto &name : names)
            list += " " + name;
        return list;
    }

    const std::vector<std::string> &files() const { return names; }

private:
    std::string folder;
    std::vector<std::string> names;
};

// One release shared by every benchmark: built on first use and removed by its destructor at exit.
Release &release() {
    static Release instance;
    return instance;
}

void verifyOnce(benchmark::State &state, bool cold) {
    Release &r = release();
    if (!r.ready()) {
        state.SkipWithError("cannot make the release folder");
        return;
    }
    for (auto _ : state) {
        if (cold) {
            // Dropping the cache is kept out of the measured time, so only the verification's
            // reads from disk count.
            state.PauseTiming();
            r.dropCache();
            state.ResumeTiming();
        }
        SilentWindow window;
        if (!verifyRelease(window, nullptr))
            state.SkipWithError("the benchmark release did not verify");
    }
    // Counts the four 256 MiB parts per iteration. The info file is left out.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kReleaseFiles *
                            static_cast<int64_t>(kReleaseFileSize));
}

void BM_VerifyRelease1GiBCached(benchmark::State &state) {
    verifyOnce(state, false);
}
// Iterations(3) fixes the count, since each iteration reads a whole 1 GiB.
BENCHMARK(BM_VerifyRelease1GiBCached)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_VerifyRelease1GiBFromDisk(benchmark::State &state) {
    verifyOnce(state, true);
}
BENCHMARK(BM_VerifyRelease1GiBFromDisk)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

// The same files' CRC by zlib, read through the same buffer size the checker uses: what the
// carry-less CRC saves on the same work.
void BM_ZlibCrcOfRelease1GiBCached(benchmark::State &state) {
    Release &r = release();
    if (!r.ready()) {
        state.SkipWithError("cannot make the release folder");
        return;
    }
    // 256u << 10 is 262,144 bytes per read.
    std::vector<unsigned char> buffer(256u << 10);
    for (auto _ : state) {
        for (const auto &name : r.files()) {
            const int fd = open(name.c_str(), O_RDONLY);
            uint32_t reg = 0xFFFFFFFFu;
            // Loops until read returns 0 at end of file or less on error, carrying reg across
            // reads so one CRC covers the whole file.
            for (ssize_t got; (got = read(fd, buffer.data(), buffer.size())) > 0;)
                reg = crc32UpdateBy(Crc32Method::Tables, reg, buffer.data(),
                                    static_cast<size_t>(got));
            close(fd);
            benchmark::DoNotOptimize(reg);
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kReleaseFiles *
                            static_cast<int64_t>(kReleaseFileSize));
}
BENCHMARK(BM_ZlibCrcOfRelease1GiBCached)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

// A system tool over the same files, for comparison: cksum (its own CRC, by carry-less
// multiplication where coreutils has it) from the page cache, cat from the disk.
void runOverRelease(benchmark::State &state, const char *tool, bool cold) {
    Release &r = release();
    if (!r.ready()) {
        state.SkipWithError("cannot make the release folder");
        return;
    }
    // With "cksum" this gives "cksum part0.bin part1.bin part2.bin part3.bin > /dev/null", since
    // nameList puts a blank before each name. Output is discarded, so only the tool's work and
    // startup are timed.
    const std::string command = std::string(tool) + r.nameList() + " > /dev/null";
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            r.dropCache();
            state.ResumeTiming();
        }
        // A nonzero exit status marks the benchmark as failed rather than reporting a time.
        if (std::system(command.c_str()) != 0)
            state.SkipWithError(("cannot run " + command).c_str());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kReleaseFiles *
                            static_cast<int64_t>(kReleaseFileSize));
}

void BM_CksumRelease1GiBCached(benchmark::State &state) {
    runOverRelease(state, "cksum", false);
}
BENCHMARK(BM_CksumRelease1GiBCached)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_CatRelease1GiBFromDisk(benchmark::State &state) {
    runOverRelease(state, "cat", true);
}
BENCHMARK(BM_CatRelease1GiBFromDisk)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

// Supplies main, which parses the library's flags and runs every benchmark registered above.
BENCHMARK_MAIN();
