// The render's WAV file: stereo, 32-bit float or 24-bit integer samples (clipped). One writer per
// platform: libsndfile on Linux, our own RIFF writer on Windows.
#ifndef BRUMVEX_TOOLS_RENDER_WAV_OUTPUT_H
#define BRUMVEX_TOOLS_RENDER_WAV_OUTPUT_H

#include <memory>
#include <string>

namespace brumvex {

class WavOutput {
public:
    WavOutput();
    ~WavOutput();
    WavOutput(const WavOutput &) = delete;
    WavOutput &operator=(const WavOutput &) = delete;

    // Creates the file (UTF-8 name); false with the reason in error.
    bool open(const std::string &path, int rate, bool pcm24, std::string &error);
    // Appends frames of interleaved left and right samples; false with the reason in error.
    bool write(const float *interleaved, int frames, std::string &error);
    // Completes and closes the file; false with the reason in error.
    bool close(std::string &error);

private:
    struct State;
    std::unique_ptr<State> state;
};

} // namespace brumvex

#endif
