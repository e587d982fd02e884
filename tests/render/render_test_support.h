// Helpers for the render tests: WAV data read back through libsndfile.
#ifndef BRUMVEX_TESTS_RENDER_RENDER_TEST_SUPPORT_H
#define BRUMVEX_TESTS_RENDER_RENDER_TEST_SUPPORT_H

#include <cstdint>
#include <string>
#include <vector>

struct Wav {
    bool ok = false;
    int rate = 0;
    int channels = 0;
    int format = 0;             // libsndfile format code
    std::vector<float> samples; // interleaved
    std::int64_t frames() const { return channels ? std::int64_t(samples.size()) / channels : 0; }
};
Wav readWav(const std::string &path);

#endif
