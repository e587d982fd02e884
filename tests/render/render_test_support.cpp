// Helpers for the render tests: WAV data read back through libsndfile.
#include "render_test_support.h"

#include <sndfile.h>

Wav readWav(const std::string &path) {
    Wav wav;
    SF_INFO info = {};
    SNDFILE *f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f)
        return wav;
    wav.rate = info.samplerate;
    wav.channels = info.channels;
    wav.format = info.format;
    wav.samples.resize(std::size_t(info.frames) * std::size_t(info.channels));
    wav.ok = sf_readf_float(f, wav.samples.data(), info.frames) == info.frames;
    sf_close(f);
    return wav;
}
