// MIDI performance through the entry point, judged from the audio alone: what sounds after each
// message (level) and at which pitch (cents measured from the zero crossings of the samples).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/plugin/allocation_counter.h"
#include "tests/plugin/plugin_host.h"

using namespace brumvex;

namespace {

constexpr double kRate = 44100.0;
constexpr int kBlock = 256;

// One sine on oscillator 1, everything else out of the way: the filter wide open, no chorus,
// envelopes of 2.5 ms with full sustain, so that a release is silent 110 samples later.
constexpr PatchValues kSinePatch = kPlainPatch.with({{Param::Osc1Wave, 0.0f}});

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
// at the pitch of `note` (a MIDI note number, fractions for bends) within `cents`, at an RMS
// level within 10 % of `level` (a full-scale sine by default).
struct Expect {
    long from, to;
    bool sounds;
    double note = 0.0;
    double cents = 1.0;
    double level = 0.7071;
};

struct MidiCase {
    const char *name;
    std::vector<Timed> events;
    std::vector<Expect> expects;
    std::vector<std::pair<Param, float>> settings = {}; // parameters set over the sine patch
};

void check(const std::vector<float> &out, const Expect &x) {
    SCOPED_TRACE(testing::Message() << "frames " << x.from << ".." << x.to);
    if (!x.sounds) {
        for (long i = x.from; i < x.to; ++i)
            ASSERT_EQ(out[size_t(i)], 0.0f) << "sounds at frame " << i;
        return;
    }
    EXPECT_NEAR(rms(out, x.from, x.to), x.level, 0.1 * x.level);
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
        for (const auto &setting : c.settings)
            plugin.setParameter(setting.first, setting.second);
        plugin.resume();
        long frames = 0;
        for (const Expect &x : c.expects)
            frames = std::max(frames, x.to);
        const std::vector<float> out = play(plugin, c.events, frames);
        for (const Expect &x : c.expects)
            check(out, x);
    }
}

constexpr unsigned char kOn = 0x90, kOff = 0x80, kCc = 0xB0, kBend = 0xE0;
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

// The 14-bit bend as its two data bytes: LSB, MSB.
Timed bend(long frame, int value, unsigned char status = kBend) {
    return {frame, status, static_cast<unsigned char>(value & 0x7F),
            static_cast<unsigned char>(value >> 7)};
}

// Registered parameter 0 (pitch bend sensitivity) set to semitones and cents through data entry.
std::vector<Timed> bendRange(long frame, int semitones, int cents = -1) {
    std::vector<Timed> m = {{frame, kCc, 101, 0},
                            {frame, kCc, 100, 0},
                            {frame, kCc, 6, static_cast<unsigned char>(semitones)}};
    if (cents >= 0)
        m.push_back({frame, kCc, 38, static_cast<unsigned char>(cents)});
    return m;
}

std::vector<Timed> join(std::vector<std::vector<Timed>> parts) {
    std::vector<Timed> all;
    for (auto &part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Pitch bend over two semitones by default, a range set through registered parameter 0, every
// oscillator bent with its own range and fine tuning kept.
TEST(PluginMidi, PitchBend) {
    runCases({
        {"full bend up and down is two semitones",
         {{0, kOn, 69, 127}, bend(3000, 16383), bend(7000, 0), bend(11000, 8192)},
         {{500, 3000, true, 69, 0.5},
          {3000, 7000, true, 71, 0.5},
          {7000, 11000, true, 67, 0.5},
          {11000, 14000, true, 69, 0.5}}},
        {"half way up is one semitone, on any channel",
         {{0, kOn, 69, 127}, bend(2000, 12288, 0xE7)},
         {{2000, 6000, true, 70, 0.5}}},
        {"bend before the note-on, in the same sample",
         {bend(100, 0), {100, kOn, 69, 127}},
         {{100, 4000, true, 67, 0.5}}},
        {"bend blocks before the first note",
         {bend(10, 4096), {1500, kOn, 69, 127}},
         {{1500, 5000, true, 68, 0.5}}},
        {"the bend stays for the next note",
         {{0, kOn, 60, 127}, bend(500, 16383), {1000, kOff, 60, 0}, {2000, kOn, 69, 127}},
         {{2000, 6000, true, 71, 0.5}}},
        {"sensitivity of 12 semitones",
         join({bendRange(0, 12), {{0, kOn, 57, 127}}, {bend(1000, 16383)}}),
         {{1000, 5000, true, 69, 0.5}}},
        {"sensitivity in semitones and cents",
         join({bendRange(0, 1, 50), {{0, kOn, 69, 127}}, {bend(1000, 0)}}),
         {{1000, 5000, true, 67.5, 0.5}}},
        {"a new sensitivity retunes a bent note at once",
         join({{{0, kOn, 69, 127}}, {bend(0, 16383)}, bendRange(3000, 5)}),
         {{500, 3000, true, 71, 0.5}, {3000, 7000, true, 74, 0.5}}},
        {"data entry after the null parameter changes nothing",
         {{0, kCc, 101, 0},
          {0, kCc, 100, 0},
          {0, kCc, 101, 127},
          {0, kCc, 100, 127},
          {0, kCc, 6, 12},
          {0, kOn, 69, 127},
          bend(100, 16383)},
         {{500, 4000, true, 71, 0.5}}},
        {"data entry for a non-registered or another registered parameter changes nothing",
         {{0, kCc, 101, 0},
          {0, kCc, 100, 0},
          {0, kCc, 99, 0},
          {0, kCc, 98, 0},
          {0, kCc, 6, 12},
          {0, kCc, 101, 0},
          {0, kCc, 100, 1},
          {0, kCc, 6, 7},
          {0, kOn, 69, 127},
          bend(100, 16383)},
         {{500, 4000, true, 71, 0.5}}},
        {"oscillator 2 an octave down",
         {{0, kOn, 69, 127}, bend(1000, 0)},
         {{1000, 5000, true, 55, 0.5}},
         {{Param::Osc1Volume, 0.0f}, {Param::Osc2Volume, 1.0f}, {Param::Osc2Range, 0.0f}}},
        {"oscillator 3 half a semitone up",
         {{0, kOn, 69, 127}, bend(1000, 16383)},
         {{1000, 5000, true, 71.5, 0.5}},
         {{Param::Osc1Volume, 0.0f}, {Param::Osc3Volume, 1.0f}, {Param::Osc3Fine, 1.0f}}},
    });
}

// Bend messages at the centre leave every sample as it is without them.
TEST(PluginMidi, BendAtTheCentreChangesNoSample) {
    PluginLibrary library;
    const std::vector<Timed> notes = {{0, kOn, 45, 100},   {3000, kOff, 45, 0},
                                      {4000, kOn, 57, 90}, {4100, kOn, 52, 127},
                                      {9000, kOff, 52, 0}, {9500, kOn, 40, 60}};
    std::vector<Timed> bent = notes;
    for (long f = 0; f < 12000; f += 700)
        bent.push_back(bend(f, 8192));
    bent.push_back(bend(4000, 8192));
    std::sort(bent.begin(), bent.end(),
              [](const Timed &a, const Timed &b) { return a.frame < b.frame; });
    std::vector<float> out[2];
    for (int pass = 0; pass < 2; ++pass) {
        PluginInstance plugin(library);
        plugin.setAll(kHeavyPatch);
        plugin.resume();
        out[pass] = play(plugin, pass == 0 ? notes : bent, 12000);
    }
    ASSERT_EQ(out[0].size(), out[1].size());
    EXPECT_EQ(std::memcmp(out[0].data(), out[1].data(), out[0].size() * sizeof(float)), 0);
}

// A bend acts at its own sample, not at the edge of its block: the same stream in other block
// sizes gives the same samples, and a wheel swept in small steps leaves no jump in the wave.
TEST(PluginMidi, BendActsAtItsSampleAndSweepsWithoutSteps) {
    PluginLibrary library;
    std::vector<Timed> events = {{0, kOn, 69, 127}};
    // Up two semitones in 0.4 s, one message every 40 samples (as a wheel sends them).
    for (long f = 40; f <= 17640; f += 40)
        events.push_back(bend(f, 8192 + static_cast<int>(8191 * f / 17640)));
    std::vector<float> out[2];
    for (int pass = 0; pass < 2; ++pass) {
        PluginInstance plugin(library);
        plugin.setAll(kSinePatch);
        plugin.resume();
        if (pass == 0) {
            out[pass] = play(plugin, events, 20000);
            continue;
        }
        // Blocks that end between the messages, of 1 to 97 frames.
        std::vector<float> left, right;
        size_t next = 0;
        for (long start = 0, n = 1; start < 20000; start += n, n = n % 97 + 13) {
            std::vector<PluginInstance::Midi> block;
            while (next < events.size() && events[next].frame < start + n) {
                const Timed &e = events[next++];
                block.push_back(
                    {static_cast<int32_t>(e.frame - start), e.status, e.data1, e.data2});
            }
            if (!block.empty())
                plugin.sendMidi(block);
            plugin.render(left, right, static_cast<int32_t>(n));
            out[pass].insert(out[pass].end(), left.begin(), left.end());
        }
        out[pass].resize(20000);
    }
    EXPECT_EQ(std::memcmp(out[0].data(), out[1].data(), out[0].size() * sizeof(float)), 0);
    // A sine of amplitude 1 at f Hz moves by at most 2 pi f / rate per sample.
    const double limit = 2.0 * 3.14159265358979 * noteHz(71.0) / kRate * 1.02;
    double largest = 0.0;
    for (size_t i = 1; i < out[0].size(); ++i)
        largest = std::max(largest, std::fabs(double(out[0][i]) - double(out[0][i - 1])));
    EXPECT_LT(largest, limit);
    check(out[0], {18000, 20000, true, 71, 0.5});
}

// Panic and reset: all notes off releases the voice (the pedal does not hold it), all sound off
// silences it at its very sample with the chorus lines emptied, reset all controllers brings the
// bend to the centre and lets the pedal up.
TEST(PluginMidi, PanicAndReset) {
    const std::vector<std::pair<Param, float>> longTailWithChorus = {{Param::Release, 1.0f},
                                                                     {Param::ChorusDepth, 0.7f},
                                                                     {Param::ChorusRange, 0.8f},
                                                                     {Param::ChorusFreq, 0.5f}};
    runCases({
        {"all notes off releases the held note",
         {{0, kOn, 69, 127}, {2000, kCc, 123, 0}},
         {{500, 2000, true, 69}, {2200, 4000, false}}},
        {"all notes off releases a note the pedal holds",
         {{0, kCc, kPedal, 127}, {0, kOn, 69, 127}, {500, kOff, 69, 0}, {2000, kCc, 123, 0}},
         {{600, 2000, true, 69}, {2200, 4000, false}}},
        {"all notes off, then a note under the still pressed pedal is held",
         {{0, kCc, kPedal, 127},
          {0, kOn, 60, 127},
          {1000, kCc, 123, 0},
          {2000, kOn, 69, 127},
          {2500, kOff, 69, 0},
          {5000, kCc, kPedal, 0}},
         {{1200, 2000, false}, {2600, 5000, true, 69}, {5200, 7000, false}}},
        {"note-on and all notes off in one sample: nothing sounds",
         {{1000, kOn, 69, 127}, {1000, kCc, 123, 0}},
         {{0, 4000, false}}},
        {"all notes off and a note-on in one sample: the note sounds",
         {{1000, kCc, 123, 0}, {1000, kOn, 69, 127}},
         {{1100, 4000, true, 69}}},
        {"mode messages end the note too",
         {{0, kOn, 69, 127}, {1000, kCc, 126, 1}, {2000, kOn, 69, 127}, {3000, kCc, 124, 0}},
         {{1200, 2000, false}, {2200, 3000, true, 69}, {3200, 4000, false}}},
        {"all notes off leaves the release its time",
         {{0, kOn, 69, 127}, {2000, kCc, 123, 0}},
         {{2000, 2500, true, 69}},
         {{Param::Release, 1.0f}}},
        {"all sound off cuts a long release and the chorus at its sample",
         {{0, kOn, 69, 127}, {2000, kOff, 69, 0}, {3000, kCc, 120, 0}},
         {{3000, 9000, false}},
         longTailWithChorus},
        {"all sound off with the key down; its note-off and a later note play as usual",
         {{0, kOn, 69, 127},
          {3000, kCc, 120, 0},
          {4000, kOff, 69, 0},
          {5000, kOn, 57, 127},
          {9000, kOff, 57, 0}},
         {{3000, 5000, false}, {5300, 9000, true, 57}, {9200, 11000, false}}},
        {"reset all controllers: bend to the centre, pedal up",
         {{0, kCc, kPedal, 127},
          bend(0, 16383),
          {0, kOn, 69, 127},
          {500, kOff, 69, 0},
          {4000, kCc, 121, 0},
          {6000, kOn, 69, 127}},
         {{600, 4000, true, 71, 0.5}, {4200, 6000, false}, {6000, 9000, true, 69, 0.5}}},
        {"reset all controllers keeps the bend sensitivity",
         join({bendRange(0, 12), {{0, kCc, 121, 0}, {0, kOn, 57, 127}}, {bend(1000, 16383)}}),
         {{1000, 5000, true, 69, 0.5}}},
    });
}

// After suspend and resume the voice is silent from the first sample, whatever was sounding,
// bent or held by the pedal; the next note plays unbent and ends with its own note-off.
TEST(PluginMidi, ResumeStartsWithASilentVoiceAndControllersAtRest) {
    PluginLibrary library;
    PluginInstance plugin(library);
    plugin.setAll(kSinePatch);
    plugin.setParameter(Param::ChorusDepth, 0.8f); // so that the chorus lines would ring on too
    plugin.setParameter(Param::Release, 1.0f);
    plugin.resume();
    play(plugin, {{0, kCc, kPedal, 127}, bend(0, 0), {0, kOn, 69, 127}, {1000, kOff, 69, 0}}, 4096);
    plugin.suspend();
    plugin.resume();
    const std::vector<float> after =
        play(plugin, {{2000, kOn, 69, 127}, {6000, kOff, 69, 0}}, 6000 + 2 * 44100 + 44100 / 2);
    check(after, {0, 2000, false});
    plugin.setParameter(Param::ChorusDepth, 0.0f); // the pitch is measured without the chorus
    const std::vector<float> note =
        play(plugin, {{0, kOn, 69, 127}, {6000, kOff, 69, 0}}, 6000 + 2 * 44100 + 44100 / 2);
    check(note, {2000, 6000, true, 69, 0.5});
    // Released over two seconds, the note is gone; the pedal no longer holds it.
    check(note, {6000 + 2 * 44100 + 100, 6000 + 2 * 44100 + 44100 / 2, false});
}

// A program change in the stream selects the program at its own sample, on the audio thread,
// without a single allocation and without calling the host from there; getProgram answers the
// new program at once, and the host is told from its idle loop.
TEST(PluginMidi, ProgramChangeActsAtItsSample) {
    gHostLog.reset();
    PluginLibrary library;
    PluginInstance plugin(library);
    // Program 3: the sine. Program 5: the sine at half volume, an octave up from its next note.
    plugin.setProgram(5);
    plugin.setAll(kSinePatch);
    plugin.setParameter(Param::Osc1Volume, 0.5f);
    plugin.setParameter(Param::Osc1Range, 1.0f);
    plugin.setProgram(3);
    plugin.setAll(kSinePatch);
    plugin.resume();
    EXPECT_EQ(gHostLog.needIdle.load(), 1) << "idle calls asked for once";
    // The program change comes first in its sample, then the note; at 6000 the other way round.
    const std::vector<Timed> events = {{0, kOn, 69, 127},
                                       {3000, 0xC2, 5, 0},
                                       {3000, kOn, 69, 127},
                                       {6000, kOn, 60, 127},
                                       {6000, 0xC0, 3, 0}};
    const std::vector<float> out = play(plugin, events, 9000);
    check(out, {500, 3000, true, 69});
    check(out, {3000, 6000, true, 81, 1.0, 0.7071 / 2});
    check(out, {6000, 9000, true, 72});
    EXPECT_EQ(plugin.dispatch(effGetProgram), 3);
    EXPECT_EQ(plugin.getParameter(Param::Osc1Volume), 1.0f);

    EXPECT_EQ(gHostLog.duringProcessing.load(), 0) << "the host was called from the audio thread";
    EXPECT_EQ(gHostLog.updateDisplay.load(), 0);
    plugin.dispatch(effIdle);
    EXPECT_EQ(gHostLog.updateDisplay.load(), 1);
    plugin.dispatch(effEditIdle);
    plugin.dispatch(effIdle);
    EXPECT_EQ(gHostLog.updateDisplay.load(), 1) << "told once";
    play(plugin, {{10, 0xC0, 7, 0}}, 256);
    EXPECT_EQ(plugin.dispatch(effGetProgram), 7);
    plugin.dispatch(effEditIdle);
    EXPECT_EQ(gHostLog.updateDisplay.load(), 2);

    // Program changes between programs with their own shaper curves, heap use counted around
    // the audio thread's calls alone.
    plugin.setProgram(8);
    plugin.setAll(kHeavyPatch);
    plugin.setParameter(Param::ShaperAmount, 0.5f);
    plugin.setProgram(6);
    plugin.setAll(kHeavyPatch);
    VstMidiEvent midi[2] = {};
    for (VstMidiEvent &m : midi) {
        m.type = kVstMidiType;
        m.byteSize = sizeof m;
        m.deltaFrames = 100;
    }
    midi[1].midiData[0] = static_cast<char>(kOn);
    midi[1].midiData[1] = 50;
    midi[1].midiData[2] = 100;
    struct {
        int32_t numEvents;
        intptr_t reserved;
        VstEvent *events[2];
    } list = {
        2, 0, {reinterpret_cast<VstEvent *>(&midi[0]), reinterpret_cast<VstEvent *>(&midi[1])}};
    std::vector<float> left(512), right(512);
    for (int round = 0; round < 4; ++round) {
        const char program = round % 2 == 0 ? 8 : 6;
        midi[0].midiData[0] = static_cast<char>(0xC0);
        midi[0].midiData[1] = program;
        armAllocationCounter();
        plugin.dispatch(effProcessEvents, 0, 0, &list);
        if (round < 2)
            plugin.processReplacing(left.data(), right.data(), 512);
        else
            plugin.process(left.data(), right.data(), 512);
        EXPECT_EQ(disarmAllocationCounter(), 0) << "round " << round;
        EXPECT_EQ(plugin.dispatch(effGetProgram), program);
    }
}

// The program change from the stream gives the very samples of the host selecting the program
// between two blocks split at that sample, with any processing call and block size.
TEST(PluginMidi, ProgramChangeSoundsAsTheHostsSetProgram) {
    PluginLibrary library;
    const auto prepare = [](PluginInstance &plugin) {
        plugin.setProgram(9);
        plugin.setAll(kPlainPatch);
        plugin.setParameter(Param::ShaperAmount, 0.4f); // a shaper curve of its own
        plugin.setProgram(2);
        plugin.setAll(kHeavyPatch);
        plugin.resume();
    };
    std::vector<float> expected;
    {
        PluginInstance plugin(library);
        prepare(plugin);
        std::vector<float> left, right;
        plugin.sendMidi({{5, 0x90, 48, 110}});
        plugin.render(left, right, 3001);
        expected = left;
        plugin.setProgram(9);
        plugin.sendMidi({{999, 0x90, 55, 100}});
        plugin.render(left, right, 5000);
        expected.insert(expected.end(), left.begin(), left.end());
    }
    for (bool adding : {false, true}) {
        SCOPED_TRACE(adding ? "process" : "processReplacing");
        PluginInstance plugin(library);
        prepare(plugin);
        std::vector<float> played;
        for (int start = 0; start < 8001; start += 700) {
            std::vector<PluginInstance::Midi> block;
            for (const Timed &e : std::vector<Timed>{
                     {5, 0x90, 48, 110}, {3001, 0xC0, 9, 0}, {4000, 0x90, 55, 100}}) {
                if (e.frame >= start && e.frame < start + 700)
                    block.push_back(
                        {static_cast<int32_t>(e.frame - start), e.status, e.data1, e.data2});
            }
            if (!block.empty())
                plugin.sendMidi(block);
            const int n = std::min(700, 8001 - start);
            std::vector<float> left(static_cast<size_t>(n)), right(static_cast<size_t>(n));
            if (adding)
                plugin.process(left.data(), right.data(), n);
            else
                plugin.processReplacing(left.data(), right.data(), n);
            played.insert(played.end(), left.begin(), left.end());
        }
        ASSERT_EQ(played.size(), expected.size());
        EXPECT_EQ(std::memcmp(played.data(), expected.data(), played.size() * sizeof(float)), 0);
        EXPECT_EQ(plugin.dispatch(effGetProgram), 9);
    }
}

// --- More events in one block than the queue holds ------------------------------------------

// One block's events as the host hands them over, built beforehand, so that heap use counted
// around effProcessEvents is the plug-in's own.
class EventBlock {
public:
    explicit EventBlock(const std::vector<Timed> &messages)
        : events(messages.size()), block(sizeof(VstEvents) + messages.size() * sizeof(VstEvent *)) {
        VstEvents *events = list();
        events->numEvents = static_cast<int32_t>(messages.size());
        for (size_t i = 0; i < messages.size(); ++i) {
            VstMidiEvent &e = this->events[i];
            e = VstMidiEvent{};
            e.type = kVstMidiType;
            e.byteSize = sizeof e;
            e.deltaFrames = static_cast<int32_t>(messages[i].frame);
            e.midiData[0] = static_cast<char>(messages[i].status);
            e.midiData[1] = static_cast<char>(messages[i].data1);
            e.midiData[2] = static_cast<char>(messages[i].data2);
            events->events[i] = reinterpret_cast<VstEvent *>(&e);
        }
    }
    VstEvents *list() { return reinterpret_cast<VstEvents *>(block.data()); }

private:
    std::vector<VstMidiEvent> events;
    std::vector<unsigned char> block;
};

constexpr long kFloodBlock = 8192;

// n pitch bends from frame `from` on, `step` frames apart, rising from the centre to the top.
std::vector<Timed> bendRamp(int n, long from, long step) {
    std::vector<Timed> m;
    for (int i = 1; i <= n; ++i)
        m.push_back(bend(from + (i - 1) * step, 8192 + 8191 * i / n));
    return m;
}

// The floods of the tests below: what comes between a note's start and its end.
struct Flood {
    const char *name;
    std::vector<Timed> events; // in one block of kFloodBlock frames, the note-on first
};

std::vector<Flood> floodsThatEndTheNote() {
    std::vector<Timed> ignored, pedal, settings, otherNotes;
    const unsigned char kinds[][2] = {{kCc, 1},   {kCc, 7},  {kCc, 11},  {kCc, 74},
                                      {0xA0, 69}, {0xD0, 0}, {kCc, 122}, {0xF8, 0}};
    for (int i = 0; i < 1100; ++i) {
        ignored.push_back(
            {1 + i * 3, kinds[i % 8][0], kinds[i % 8][1], static_cast<unsigned char>(i % 128)});
        pedal.push_back({1 + i * 3, kCc, kPedal, static_cast<unsigned char>(64 + i % 64)});
        settings.push_back(bend(1 + i * 6, 8192 + i));
        settings.push_back({4 + i * 6, kCc, 100, static_cast<unsigned char>(i % 2)});
        otherNotes.push_back(
            {1 + i * 3, kOff, static_cast<unsigned char>((70 + i % 127) % 128), 0});
    }
    const std::vector<Timed> bends = bendRamp(1100, 1, 3);
    return {
        {"1022 pitch bends in one sample",
         join({{{0, kOn, 69, 127}}, bendRamp(1022, 1, 0), {{2000, kOff, 69, 0}}})},
        {"3000 pitch bends, one every other sample",
         join({{{0, kOn, 69, 127}}, bendRamp(3000, 1, 2), {{6001, kOff, 69, 0}}})},
        {"1100 messages the voice ignores",
         join({{{0, kOn, 69, 127}}, ignored, {{3301, kOff, 69, 0}}})},
        {"1100 pedal values, the pedal down throughout, then up",
         join({{{0, kOn, 69, 127}}, pedal, {{3301, kOff, 69, 0}, {3400, kCc, kPedal, 0}}})},
        {"pitch bends and registered parameter selections in turn",
         join({{{0, kOn, 69, 127}}, settings, {{6601, kOff, 69, 0}}})},
        {"1100 note-offs for other notes",
         join({{{0, kOn, 69, 127}}, otherNotes, {{3301, kOff, 69, 0}}})},
        {"pitch bends, then all notes off on another channel",
         join({{{0, kOn, 69, 127}}, bends, {{3301, 0xB5, 123, 0}}})},
        {"pitch bends, then all sound off",
         join({{{0, kOn, 69, 127}}, bends, {{3301, kCc, 120, 0}}})},
        {"pitch bends, then mono mode", join({{{0, kOn, 69, 127}}, bends, {{3301, kCc, 126, 1}}})},
        {"the pedal down, the key let go, pitch bends, then reset all controllers",
         join({{{0, kCc, kPedal, 127}, {0, kOn, 69, 127}, {1, kOff, 69, 0}},
               bendRamp(1100, 2, 3),
               {{3301, kCc, 121, 0}}})},
    };
}

// Whatever comes between, the note's end reaches the voice: the output falls silent once the
// release is over. Handing the block over and rendering it allocate nothing.
TEST(PluginMidi, ANoteEndsAfterAFloodOfEvents) {
    PluginLibrary library;
    for (const Flood &flood : floodsThatEndTheNote()) {
        SCOPED_TRACE(flood.name);
        PluginInstance plugin(library);
        plugin.setAll(kSinePatch);
        plugin.resume();
        EventBlock block(flood.events);
        std::vector<float> left(kFloodBlock), right(kFloodBlock);
        armAllocationCounter();
        plugin.dispatch(effProcessEvents, 0, 0, block.list());
        plugin.processReplacing(left.data(), right.data(), static_cast<int32_t>(kFloodBlock));
        EXPECT_EQ(disarmAllocationCounter(), 0);
        EXPECT_GT(rms(left, 0, 1000), 0.5) << "the note never sounded";
        plugin.render(left, right, 4096);
        size_t sounding = 1000;
        while (sounding < left.size() && left[sounding] == 0.0f && right[sounding] == 0.0f)
            ++sounding;
        EXPECT_EQ(sounding, left.size()) << "still sounding 1000 frames after the flood";
    }
}

// A flood of pitch bends, spread over the block or all in one sample, ends on the bend that was
// sent last: what is merged away to make room is never the newest value.
TEST(PluginMidi, TheLastBendOfAFloodIsTheOneThatSounds) {
    PluginLibrary library;
    for (long step : {2L, 0L}) {
        SCOPED_TRACE(step == 0 ? "in one sample" : "spread over the block");
        PluginInstance plugin(library);
        plugin.setAll(kSinePatch);
        plugin.resume();
        std::vector<Timed> events = join({{{0, kOn, 69, 127}}, bendRamp(3000, 100, step)});
        std::vector<PluginInstance::Midi> block;
        for (const Timed &e : events)
            block.push_back({static_cast<int32_t>(e.frame), e.status, e.data1, e.data2});
        plugin.sendMidi(block);
        std::vector<float> left, right;
        plugin.render(left, right, static_cast<int32_t>(kFloodBlock));
        plugin.render(left, right, 4096);
        check(left, {0, 4096, true, 71, 0.5});
    }
}

} // namespace
