// MIDI performance through the entry point, judged from the audio alone: what sounds after each
// message (level) and at which pitch (cents measured from the zero crossings of the samples).
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/plugin/plugin_host.h"

namespace {

constexpr double kRate = 44100.0;
constexpr int kBlock = 256;

// One sine on oscillator 1, everything else out of the way: the filter wide open, no chorus,
// envelopes of 2.5 ms with full sustain, so that a release is silent 110 samples later.
const float kSinePatch[34] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                              0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                              0.0f, 1.0f, 1.0f, 0.0f, 0.5f, 0.5f, 0.0f, 0.0f, 0.0f,
                              0.5f, 0.5f, 0.0f, 0.0f, 0.5f, 0.5f, 0.0f};

struct Timed {
    long frame;
    unsigned char status, data1, data2;
};

// Renders frames samples through processReplacing in blocks of kBlock, each block after its
// own events (sent with their offsets within it). Returns the left channel.
std::vector<float> play(PluginInstance &plugin, const std::vector<Timed> &events, long frames) {
    std::vector<float> out;
    std::vector<float> left, right;
    size_t next = 0;
    for (long start = 0; start < frames; start += kBlock) {
        std::vector<PluginInstance::Midi> block;
        while (next < events.size() && events[next].frame < start + kBlock) {
            const Timed &e = events[next++];
            block.push_back({static_cast<int32_t>(e.frame - start), e.status, e.data1, e.data2});
        }
        if (!block.empty())
            plugin.sendMidi(block);
        plugin.render(left, right, kBlock);
        out.insert(out.end(), left.begin(), left.end());
    }
    out.resize(static_cast<size_t>(frames));
    return out;
}

double rms(const std::vector<float> &x, long from, long to) {
    double sum = 0.0;
    for (long i = from; i < to; ++i)
        sum += double(x[size_t(i)]) * double(x[size_t(i)]);
    return std::sqrt(sum / double(to - from));
}

// Frequency from the rising zero crossings in [from, to), each placed by linear interpolation
// between its two samples; 0 with fewer than two crossings.
double frequency(const std::vector<float> &x, long from, long to) {
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (long i = from + 1; i < to; ++i) {
        const double a = x[size_t(i - 1)], b = x[size_t(i)];
        if (a < 0.0 && b >= 0.0) {
            const double t = double(i - 1) + a / (a - b);
            if (first < 0.0)
                first = t;
            last = t;
            ++crossings;
        }
    }
    return crossings < 2 ? 0.0 : double(crossings - 1) * kRate / (last - first);
}

double noteHz(double note) {
    return 440.0 * std::pow(2.0, (note - 69.0) / 12.0);
}

// What a window of the output must show: silence (every sample exactly 0), or a note sounding
// at full level and at the pitch of `note` (a MIDI note number, fractions for bends) within
// `cents`.
struct Expect {
    long from, to;
    bool sounds;
    double note = 0.0;
    double cents = 1.0;
};

struct MidiCase {
    const char *name;
    std::vector<Timed> events;
    std::vector<Expect> expects;
};

void check(const std::vector<float> &out, const Expect &x) {
    SCOPED_TRACE(testing::Message() << "frames " << x.from << ".." << x.to);
    if (!x.sounds) {
        for (long i = x.from; i < x.to; ++i)
            ASSERT_EQ(out[size_t(i)], 0.0f) << "sounds at frame " << i;
        return;
    }
    // A full-scale sine has an RMS level of 0.707.
    EXPECT_GT(rms(out, x.from, x.to), 0.6);
    const double hz = frequency(out, x.from, x.to);
    ASSERT_GT(hz, 0.0);
    EXPECT_NEAR(1200.0 * std::log2(hz / noteHz(x.note)), 0.0, x.cents) << hz << " Hz";
}

void runCases(const std::vector<MidiCase> &cases) {
    PluginLibrary library;
    for (const MidiCase &c : cases) {
        SCOPED_TRACE(c.name);
        PluginInstance plugin(library);
        plugin.setAll(kSinePatch);
        plugin.resume();
        long frames = 0;
        for (const Expect &x : c.expects)
            frames = std::max(frames, x.to);
        const std::vector<float> out = play(plugin, c.events, frames);
        for (const Expect &x : c.expects)
            check(out, x);
    }
}

constexpr unsigned char kOn = 0x90, kOff = 0x80, kCc = 0xB0;
constexpr unsigned char kPedal = 64;

// The pedal holds back note-offs; letting it up releases the voice unless the sounding note's
// key is down again. Last-note priority stays exact: what sounds is always the last note struck,
// and letting go of its key (at once, or at pedal-up) releases the voice although others are
// down.
TEST(PluginMidi, SustainPedal) {
    runCases({
        {"pedal holds a released note until it is let up",
         {{0, kOn, 69, 127}, {100, kCc, kPedal, 127}, {1000, kOff, 69, 0}, {6000, kCc, kPedal, 0}},
         {{2000, 6000, true, 69}, {6200, 8000, false}}},
        {"pedal down before the first note, in the note's sample",
         {{10, kCc, kPedal, 64}, {10, kOn, 69, 127}, {500, kOff, 69, 0}, {5000, kCc, kPedal, 0}},
         {{1000, 5000, true, 69}, {5200, 7000, false}}},
        {"value 63 is up",
         {{0, kCc, kPedal, 63}, {0, kOn, 69, 127}, {500, kOff, 69, 0}},
         {{100, 500, true, 69}, {700, 3000, false}}},
        {"pedal let up while the key is down: the note sounds on until its key is let go",
         {{0, kCc, kPedal, 127}, {0, kOn, 69, 127}, {2000, kCc, kPedal, 0}, {5000, kOff, 69, 0}},
         {{2200, 5000, true, 69}, {5200, 7000, false}}},
        {"the sounding note's key let go under the pedal while an older key is down",
         {{0, kOn, 60, 127},
          {100, kCc, kPedal, 127},
          {200, kOn, 64, 127},
          {1000, kOff, 64, 0},
          {4000, kCc, kPedal, 0},
          {8000, kOff, 60, 0}},
         {{1200, 4000, true, 64}, {4200, 8000, false}}},
        {"a note struck under the pedal takes the voice; pedal-up keeps it while its key is down",
         {{0, kCc, kPedal, 127},
          {0, kOn, 60, 127},
          {500, kOff, 60, 0},
          {1000, kOn, 64, 127},
          {3000, kCc, kPedal, 0},
          {6000, kOff, 64, 0}},
         {{1200, 3000, true, 64}, {3200, 6000, true, 64}, {6200, 8000, false}}},
        {"a key struck again under the pedal is down at pedal-up",
         {{0, kCc, kPedal, 127},
          {0, kOn, 60, 127},
          {500, kOff, 60, 0},
          {1000, kOn, 60, 127},
          {3000, kCc, kPedal, 0},
          {6000, kOff, 60, 0}},
         {{3200, 6000, true, 60}, {6200, 8000, false}}},
        {"velocity 0 is a note-off the pedal holds too",
         {{0, kCc, kPedal, 127}, {0, kOn, 69, 127}, {500, kOn, 69, 0}, {3000, kCc, kPedal, 0}},
         {{700, 3000, true, 69}, {3200, 5000, false}}},
    });
}

} // namespace
