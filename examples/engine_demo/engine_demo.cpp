// Plays a short phrase through the synthesizer voice and writes it as a 44.1 kHz stereo WAV file.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include <sndfile.h>

#include "engine/synth_engine.h"
#include "examples/patch_setters.h"

namespace brumvex {

namespace {

constexpr int kRate = 44100;
constexpr int kBlock = 256;

struct Note {
    double beat;   // start, in beats
    double length; // in beats
    int key;
    int velocity;
};

// A patch set the way the parameter path would: detuned sawtooth and square an octave down,
// a filter envelope sweep, a touch of shaping, slow vibrato and the chorus, peaking below full
// scale.
void setPatch(SynthEngine &e) {
    setOscillator(e, 0, 3, 0.3f, 0.0f, 0.0f);
    setOscillator(e, 1, 2, 0.2f, -12.0f, 0.0f);
    setOscillator(e, 2, 3, 0.25f, 0.0f, 0.08f);
    e.setFmAmount(0.0f);
    setEnvelope(e, EnvelopeId::Amp, 8.0f, 300.0f, 0.7f, 250.0f);
    setEnvelope(e, EnvelopeId::Filter, 20.0f, 400.0f, 0.2f, 300.0f);
    setFilter(e, 0.5f, 600.0f, 0.6f);
    setLfo(e, 0, kTargetOsc3Pitch, 0.4f, 0.5f);
    e.setShaperAmount(0.02f);
    e.setChorusDepth(0.25f);
    e.setChorusRange(0.4f);
    e.setChorusRate(0.3f);
}

} // namespace

} // namespace brumvex

using namespace brumvex;

int main(int argc, char **argv) {
    const char *path = argc > 1 ? argv[1] : "demo.wav";
    const Note phrase[] = {
        {0, 0.5, 45, 110},  {0.5, 0.5, 57, 90}, {1, 0.5, 52, 100},  {1.5, 0.5, 55, 90},
        {2, 0.75, 57, 115}, {3, 0.5, 60, 100},  {3.5, 0.5, 59, 90}, {4, 1.0, 55, 110},
        {5, 0.5, 52, 95},   {5.5, 0.5, 50, 90}, {6, 2.0, 45, 120},
    };
    const double secondsPerBeat = 60.0 / 112.0;
    const double totalSeconds = 9.5 * secondsPerBeat;

    struct Timed {
        long frame;
        unsigned char status, key, velocity;
    };
    std::vector<Timed> events;
    for (const Note &n : phrase) {
        const long on = static_cast<long>(n.beat * secondsPerBeat * kRate);
        const long off = static_cast<long>((n.beat + n.length * 0.9) * secondsPerBeat * kRate);
        events.push_back(
            {on, 0x90, static_cast<unsigned char>(n.key), static_cast<unsigned char>(n.velocity)});
        events.push_back({off, 0x80, static_cast<unsigned char>(n.key), 0});
    }

    auto engine = std::make_unique<SynthEngine>();
    setPatch(*engine);

    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE *file = sf_open(path, SFM_WRITE, &info);
    if (file == nullptr) {
        std::fprintf(stderr, "engine_demo: cannot write %s: %s\n", path, sf_strerror(nullptr));
        return 1;
    }

    const long total = static_cast<long>(totalSeconds * kRate);
    float left[kBlock], right[kBlock], interleaved[2 * kBlock];
    size_t next = 0;
    // Events sorted by frame; each block queues those that fall inside it, as a host would.
    std::sort(events.begin(), events.end(),
              [](const Timed &a, const Timed &b) { return a.frame < b.frame; });
    for (long start = 0; start < total; start += kBlock) {
        const int frames = static_cast<int>(std::min<long>(kBlock, total - start));
        while (next < events.size() && events[next].frame < start + frames) {
            const Timed &t = events[next++];
            engine->eventQueue.queueEvent(static_cast<int>(t.frame - start), t.status, t.key,
                                          t.velocity);
        }
        engine->render(left, right, frames);
        for (int n = 0; n < frames; ++n) {
            interleaved[2 * n] = left[n];
            interleaved[2 * n + 1] = right[n];
        }
        if (sf_writef_float(file, interleaved, frames) != frames) {
            std::fprintf(stderr, "engine_demo: writing %s failed: %s\n", path, sf_strerror(file));
            sf_close(file);
            return 1;
        }
    }
    if (sf_close(file) != 0) {
        std::fprintf(stderr, "engine_demo: closing %s failed\n", path);
        return 1;
    }
    std::printf("engine_demo: wrote %.1f s of audio to %s\n", static_cast<double>(total) / kRate,
                path);
    return 0;
}
