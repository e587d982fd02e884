// The render's WAV file through libsndfile.
#include "tools/render/wav_output.h"

#include <sndfile.h>

namespace brumvex {

struct WavOutput::State {
    SNDFILE *file = nullptr;
};

WavOutput::WavOutput() : state(std::make_unique<State>()) {}

WavOutput::~WavOutput() {
    if (state->file)
        sf_close(state->file);
}

bool WavOutput::open(const std::string &path, int rate, bool pcm24, std::string &error) {
    SF_INFO info = {};
    info.samplerate = rate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | (pcm24 ? SF_FORMAT_PCM_24 : SF_FORMAT_FLOAT);
    // libsndfile writes the WAV header and sample conversion itself.
    state->file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!state->file) {
        // With a null handle, sf_strerror gives the error of the failed open.
        error = sf_strerror(nullptr);
        return false;
    }
    // Without clipping, floats outside -1..1 would wrap around when converted to 24-bit integers.
    if (pcm24)
        sf_command(state->file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    return true;
}

bool WavOutput::write(const float *interleaved, int frames, std::string &error) {
    // The count is in frames, two samples each.
    if (sf_writef_float(state->file, interleaved, frames) == frames)
        return true;
    error = sf_strerror(state->file);
    return false;
}

bool WavOutput::close(std::string &error) {
    SNDFILE *file = state->file;
    // Cleared first so the destructor won't close it again.
    state->file = nullptr;
    if (file && sf_close(file) != 0) {
        error = "closing the file failed";
        return false;
    }
    return true;
}

} // namespace brumvex
