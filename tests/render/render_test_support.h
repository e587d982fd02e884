// Helpers for the render tests: running programs, temporary folders, files and WAV data.
#ifndef BRUMVEX_TESTS_RENDER_SUPPORT_H
#define BRUMVEX_TESTS_RENDER_SUPPORT_H

#include <cstdint>
#include <string>
#include <vector>

struct ProcessResult {
    int exitCode = -1; // -1 when the process did not exit normally
    std::string out;
    std::string err;
};

// Runs a program with standard input from /dev/null; `env` entries are NAME=VALUE additions.
ProcessResult runProcess(const std::vector<std::string> &args,
                         const std::vector<std::string> &env = {});

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    std::string path(const std::string &name) const { return dir + "/" + name; }
    const std::string &root() const { return dir; }

private:
    std::string dir;
};

std::vector<std::uint8_t> readBytes(const std::string &path);
void writeBytes(const std::string &path, const std::vector<std::uint8_t> &bytes);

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
