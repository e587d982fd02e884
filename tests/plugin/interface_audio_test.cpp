// Sound, MIDI timing, parameter texts and the mended host-facing faults, through the interface.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>
#include <xmmintrin.h>

#include <gtest/gtest.h>

#include "tests/plugin/allocation_counter.h"
#include "tests/plugin/parameter_cases.h"
#include "tests/plugin/plugin_host.h"

using namespace brumvex;

namespace {

using Midi = PluginInstance::Midi;

class PluginAudio : public ::testing::Test {
protected:
    void SetUp() override { gHostLog.reset(); }
};

int firstNonZero(const std::vector<float> &samples) {
    for (size_t i = 0; i < samples.size(); ++i) {
        if (samples[i] != 0.0f)
            return static_cast<int>(i);
    }
    return -1;
}

TEST_F(PluginAudio, NoteOnAtDeltaFramesStartsSoundingAtThatSample) {
    for (int delta : {0, 1, 100, 255}) {
        PluginLibrary library;
        PluginInstance plugin(library);
        plugin.setAll(kPlainPatch);
        plugin.resume();
        std::vector<float> left, right;
        plugin.render(left, right, 256); // settles the chorus lines at silence
        ASSERT_EQ(firstNonZero(left), -1);
        EXPECT_EQ(plugin.sendMidi({{delta, 0x90, 60, 127}}), 1);
        plugin.render(left, right, 256);
        EXPECT_EQ(firstNonZero(left), delta);
        EXPECT_EQ(firstNonZero(right), delta);
    }
}

// The same events split over blocks of 128 and 64 frames or sent for one long block give the
// very same samples.
TEST_F(PluginAudio, EventsSpreadOverBlocksFireAtTheirSamples) {
    const std::vector<Midi> whole = {{10, 0x90, 60, 100},  {150, 0x80, 60, 0},  {150, 0x91, 67, 90},
                                     {300, 0x90, 72, 127}, {301, 0x80, 67, 64}, {383, 0x80, 72, 0}};
    std::vector<float> refLeft, refRight;
    {
        PluginLibrary library;
        PluginInstance plugin(library);
        plugin.setAll(kHeavyPatch);
        plugin.sendMidi(whole);
        plugin.render(refLeft, refRight, 384);
    }
    for (int block : {128, 64, 1}) {
        PluginLibrary library;
        PluginInstance plugin(library);
        plugin.setAll(kHeavyPatch);
        std::vector<float> left(384), right(384);
        for (int start = 0; start < 384; start += block) {
            std::vector<Midi> inBlock;
            for (const Midi &m : whole) {
                if (m.deltaFrames >= start && m.deltaFrames < start + block)
                    inBlock.push_back({m.deltaFrames - start, m.status, m.data1, m.data2});
            }
            if (!inBlock.empty())
                plugin.sendMidi(inBlock);
            plugin.processReplacing(left.data() + start, right.data() + start, block);
        }
        EXPECT_EQ(left, refLeft) << "block " << block;
        EXPECT_EQ(right, refRight) << "block " << block;
    }
}

// Events out of order, or beyond the end of their block, must not hold back later ones.
TEST_F(PluginAudio, MisorderedAndLateEventsDoNotStallTheQueue) {
    PluginLibrary library;
    PluginInstance plugin(library);
    plugin.setAll(kPlainPatch);
    std::vector<float> left, right;
    plugin.sendMidi({{100, 0x90, 60, 127}}); // beyond this 64-frame block
    plugin.render(left, right, 64);
    EXPECT_EQ(firstNonZero(left), -1);
    plugin.render(left, right, 64);
    EXPECT_NE(firstNonZero(left), -1);
    plugin.sendMidi({{50, 0x90, 64, 100}, {20, 0x90, 67, 100}, {-7, 0x90, 69, 100}});
    plugin.render(left, right, 64);
    plugin.render(left, right, 64);
    plugin.sendMidi({{0, 0x80, 60, 0}, {0, 0x80, 64, 0}, {0, 0x80, 67, 0}, {0, 0x80, 69, 0}});
    plugin.render(left, right, 44100);
    EXPECT_EQ(left.back(), 0.0f) << "a note-off never fired";
    // And the queue still times new notes exactly.
    plugin.sendMidi({{33, 0x90, 60, 127}});
    plugin.render(left, right, 64);
    EXPECT_EQ(firstNonZero(left), 33);
}

// Blocks of given lengths, each after its own events, rendered into one stereo stream.
struct Block {
    int32_t frames;
    std::vector<Midi> events;
};

struct Stream {
    std::vector<float> left, right;
    void append(const std::vector<float> &l, const std::vector<float> &r) {
        left.insert(left.end(), l.begin(), l.end());
        right.insert(right.end(), r.begin(), r.end());
    }
};

Stream renderBlocks(const std::vector<Block> &blocks, bool adding = false) {
    PluginLibrary library;
    PluginInstance plugin(library);
    plugin.setAll(kPlainPatch);
    plugin.resume();
    Stream out;
    for (const Block &block : blocks) {
        std::vector<float> left(block.frames, 0.0f), right(block.frames, 0.0f);
        if (!block.events.empty())
            plugin.sendMidi(block.events);
        if (adding)
            plugin.process(left.data(), right.data(), block.frames);
        else
            plugin.processReplacing(left.data(), right.data(), block.frames);
        out.append(left, right);
    }
    return out;
}

// An event set beyond its block fires at the next block's first sample, and the next blocks'
// events keep their own samples, whatever the blocks' lengths and either processing call. The
// reference host sends the late note where it is to fire.
TEST_F(PluginAudio, AnEventBeyondItsBlockFiresAtTheNextBlocksStart) {
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    const struct {
        int32_t late;
        int32_t first, second;
        bool adding;
    } cases[] = {
        {441000, 512, 512, false}, {kMax, 512, 512, false}, {512, 512, 512, false},
        {513, 512, 100, false},    {300, 256, 64, true},    {kMax, 512, 333, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "offset " << c.late << " in a block of " << c.first
                                        << (c.adding ? ", process" : ", processReplacing"));
        const Stream played = renderBlocks({{c.first, {{c.late, 0x90, 60, 127}}},
                                            {c.second, {{40, 0x90, 64, 100}}},
                                            {256, {{10, 0x80, 64, 0}}}},
                                           c.adding);
        const Stream expected = renderBlocks({{c.first, {}},
                                              {c.second, {{0, 0x90, 60, 127}, {40, 0x90, 64, 100}}},
                                              {256, {{10, 0x80, 64, 0}}}},
                                             c.adding);
        EXPECT_EQ(firstNonZero(played.left), c.first);
        EXPECT_EQ(played.left, expected.left);
        EXPECT_EQ(played.right, expected.right);
    }
}

// Suspending drops the events still waiting, and processing after it starts with a silent voice
// (no note-off will come for a note held across it): as if all sound were switched off at the
// first sample after resuming. Events sent after resuming keep their samples.
TEST_F(PluginAudio, SuspendDropsTheWaitingEventsAndSilencesTheVoice) {
    const struct {
        const char *name;
        std::vector<Midi> beforeSuspend;
        bool renderedBeforeSuspend;     // a block is rendered between the events and the suspend
        std::vector<Midi> likeAtResume; // what the sound is then the same as
    } cases[] = {
        {"nothing waits", {}, false, {{0, 0xB0, 120, 0}}},
        {"a note waits for a block never rendered",
         {{200, 0x90, 67, 100}},
         false,
         {{0, 0xB0, 120, 0}}},
        {"a note-off set beyond its block waits",
         {{std::numeric_limits<int32_t>::max(), 0x80, 60, 0}},
         true,
         {{0, 0xB0, 120, 0}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PluginLibrary library;
        PluginInstance plugin(library);
        plugin.setAll(kPlainPatch);
        plugin.resume();
        Stream played;
        std::vector<float> left, right;
        plugin.sendMidi({{0, 0x90, 60, 127}});
        plugin.render(left, right, 256);
        played.append(left, right);
        if (!c.beforeSuspend.empty())
            plugin.sendMidi(c.beforeSuspend);
        if (c.renderedBeforeSuspend) {
            plugin.render(left, right, 256);
            played.append(left, right);
        }
        plugin.suspend();
        plugin.resume();
        plugin.sendMidi({{30, 0x90, 72, 90}});
        plugin.render(left, right, 512);
        played.append(left, right);
        EXPECT_EQ(firstNonZero(left), 30) << "the held note sounds on after resuming";

        std::vector<Block> blocks = {{256, {{0, 0x90, 60, 127}}}};
        if (c.renderedBeforeSuspend)
            blocks.push_back({256, {}});
        blocks.push_back({512, c.likeAtResume});
        blocks.back().events.push_back({30, 0x90, 72, 90});
        const Stream expected = renderBlocks(blocks);
        EXPECT_EQ(played.left, expected.left);
        EXPECT_EQ(played.right, expected.right);
    }
}

TEST_F(PluginAudio, ProcessAddsAndProcessReplacingOverwrites) {
    std::vector<float> refLeft, refRight;
    {
        PluginLibrary library;
        PluginInstance plugin(library);
        plugin.setAll(kHeavyPatch);
        plugin.sendMidi({{5, 0x90, 48, 110}});
        plugin.render(refLeft, refRight, 700);
    }
    ASSERT_NE(firstNonZero(refLeft), -1);
    for (bool adding : {false, true}) {
        PluginLibrary library;
        PluginInstance plugin(library);
        plugin.setAll(kHeavyPatch);
        plugin.sendMidi({{5, 0x90, 48, 110}});
        std::vector<float> left(700, 0.25f), right(700, -0.5f);
        if (adding)
            plugin.process(left.data(), right.data(), 700);
        else
            plugin.processReplacing(left.data(), right.data(), 700);
        for (size_t i = 0; i < 700; ++i) {
            ASSERT_EQ(left[i], adding ? 0.25f + refLeft[i] : refLeft[i]) << i;
            ASSERT_EQ(right[i], adding ? -0.5f + refRight[i] : refRight[i]) << i;
        }
    }
}

// Zero crossings per second of a plain sine at MIDI note 69.
double measuredFrequency(float hostRate) {
    PluginLibrary library;
    PluginInstance plugin(library);
    plugin.setAll(kPlainPatch.with({
        {Param::Osc1Wave, 0.0f},   // sine
        {Param::FilterFreq, 0.3f}, // 5400 Hz: below the Nyquist frequency of every rate tried
    }));
    plugin.setSampleRate(hostRate);
    plugin.resume();
    plugin.sendMidi({{0, 0x90, 69, 127}});
    const int frames = static_cast<int>(hostRate);
    std::vector<float> left, right;
    plugin.render(left, right, frames);
    int first = -1, last = -1, crossings = 0;
    for (int i = frames / 4; i < frames; ++i) {
        if (left[i - 1] < 0.0f && left[i] >= 0.0f) {
            if (first < 0)
                first = i;
            last = i;
            ++crossings;
        }
    }
    return (crossings - 1) * hostRate / (last - first);
}

TEST_F(PluginAudio, PitchFollowsTheHostSampleRate) {
    for (float rate : {44100.0f, 48000.0f, 96000.0f, 22050.0f})
        EXPECT_NEAR(measuredFrequency(rate), 440.0, 0.5) << rate;
}

TEST_F(PluginAudio, At44100TheOutputIsUnchangedByAnnouncingTheRate) {
    std::vector<float> outputs[3];
    for (int variant = 0; variant < 3; ++variant) {
        PluginLibrary library;
        PluginInstance plugin(library);
        plugin.setAll(kHeavyPatch);
        if (variant == 1)
            plugin.setSampleRate(44100.0f);
        if (variant == 2) { // away and back before any block
            plugin.setSampleRate(48000.0f);
            plugin.setSampleRate(44100.0f);
        }
        plugin.dispatch(effSetBlockSize, 0, 512);
        plugin.resume();
        plugin.sendMidi({{3, 0x90, 50, 100}});
        std::vector<float> right;
        plugin.render(outputs[variant], right, 2000);
    }
    EXPECT_EQ(outputs[1], outputs[0]);
    EXPECT_EQ(outputs[2], outputs[0]);
}

TEST_F(PluginAudio, RateChangeBetweenBlocksKeepsPlaying) {
    PluginLibrary library;
    PluginInstance plugin(library);
    plugin.setAll(kHeavyPatch);
    plugin.sendMidi({{0, 0x90, 60, 100}});
    std::vector<float> left, right;
    for (float rate : {44100.0f, 48000.0f, 0.0f, -5.0f, std::numeric_limits<float>::quiet_NaN(),
                       1e12f, 192000.0f, 8000.0f, 44100.0f}) {
        plugin.setSampleRate(rate);
        plugin.render(left, right, 300);
        for (size_t i = 0; i < left.size(); ++i)
            ASSERT_TRUE(std::isfinite(left[i]) && std::isfinite(right[i])) << rate;
        EXPECT_NE(firstNonZero(left), -1) << rate;
    }
}

TEST_F(PluginAudio, ParameterDisplaysShowRealValuesAndUnits) {
    PluginLibrary library;
    PluginInstance plugin(library);
    for (const ParameterCase &c : kParameterCases) {
        const int index = paramIndex(c.param);
        plugin.setParameter(index, c.value);
        EXPECT_EQ(plugin.getString(effGetParamDisplay, index, 15), c.display) << index;
        EXPECT_EQ(plugin.getString(effGetParamLabel, index, 15), c.label) << index;
    }
}

// Every text fits the 15-byte buffers, for any value a host or a bank may hold.
TEST_F(PluginAudio, ParameterTextsStayWithinFifteenBytes) {
    PluginLibrary library;
    PluginInstance plugin(library);
    const float values[] = {0.0f,
                            1e-30f,
                            0.123456f,
                            0.5f,
                            0.999999f,
                            1.0f,
                            -1.0f,
                            3.0f,
                            -1e30f,
                            1e30f,
                            std::numeric_limits<float>::max(),
                            -std::numeric_limits<float>::max()};
    for (int index = -2; index < 36; ++index) {
        for (float v : values) {
            plugin.setParameter(index, v);
            plugin.getString(effGetParamDisplay, index, 15);
            plugin.getString(effGetParamLabel, index, 15);
            plugin.getString(effGetParamName, index, 15);
        }
    }
    std::vector<float> left, right;
    plugin.sendMidi({{0, 0x90, 60, 100}});
    plugin.render(left, right, 4096);
    for (float v : left)
        ASSERT_TRUE(std::isfinite(v));
}

TEST_F(PluginAudio, NonFiniteValuesAreIgnoredAndOutOfRangeReadsGiveZero) {
    PluginLibrary library;
    PluginInstance plugin(library);
    plugin.setParameter(Param::FilterFreq, 0.75f);
    for (float bad :
         {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
          -std::numeric_limits<float>::infinity()}) {
        plugin.setParameter(Param::FilterFreq, bad);
        EXPECT_EQ(plugin.getParameter(Param::FilterFreq), 0.75f);
    }
    for (int index : {-1, kNumParams, kNumParams + 1, 1 << 30})
        EXPECT_EQ(plugin.getParameter(index), 0.0f) << index;
    // A wave selection outside 0..1 plays the nearest end of the bank.
    const int wave = paramIndex(Param::Osc1Wave);
    plugin.setParameter(wave, 7.5f);
    EXPECT_EQ(plugin.getParameter(wave), 1.0f);
    EXPECT_EQ(plugin.getString(effGetParamDisplay, wave, 15), "square40");
    plugin.setParameter(wave, -3.0f);
    EXPECT_EQ(plugin.getString(effGetParamDisplay, wave, 15), "sine");
}

// Values outside 0..1 are stored clamped to it, for every parameter, so that a host never reads
// one back, also after switching programs.
TEST_F(PluginAudio, OutOfRangeValuesAreStoredClamped) {
    constexpr float kMax = std::numeric_limits<float>::max();
    const struct {
        float sent, stored;
    } cases[] = {
        {2.0f, 1.0f},     {-1.0f, 0.0f},  {1e30f, 1.0f},      {-1e30f, 0.0f},
        {kMax, 1.0f},     {-kMax, 0.0f},  {1.0000001f, 1.0f}, {-1e-30f, 0.0f},
        {1e-30f, 1e-30f}, {0.25f, 0.25f}, {1.0f, 1.0f},       {0.0f, 0.0f},
    };
    PluginLibrary library;
    PluginInstance plugin(library);
    for (const auto &c : cases) {
        for (int index = 0; index < kNumParams; ++index) {
            plugin.setParameter(index, c.sent);
            ASSERT_EQ(plugin.getParameter(index), c.stored)
                << "parameter " << index << " set to " << c.sent;
        }
        plugin.setProgram(1);
        plugin.setProgram(0);
        for (int index = 0; index < kNumParams; ++index)
            ASSERT_EQ(plugin.getParameter(index), c.stored)
                << "parameter " << index << " set to " << c.sent << ", programs switched";
    }
}

// Out-of-range values for every parameter at once: the audio stays finite and in memory.
TEST_F(PluginAudio, OutOfRangeValuesPlaySafely) {
    for (float extreme : {-1000.0f, 1000.0f, -1.0f, 2.0f}) {
        PluginLibrary library;
        PluginInstance plugin(library);
        plugin.sendMidi({{0, 0x90, 60, 127}});
        for (int i = 0; i < kNumParams; ++i)
            plugin.setParameter(i, extreme);
        std::vector<float> left, right;
        plugin.render(left, right, 8192);
        for (size_t i = 0; i < left.size(); ++i)
            ASSERT_TRUE(std::isfinite(left[i]) && std::isfinite(right[i])) << extreme;
    }
}

TEST_F(PluginAudio, OddCallOrdersStillWork) {
    PluginLibrary library;
    PluginInstance plugin(library);
    plugin.setAll(kPlainPatch);
    // Events and audio before any resume.
    std::vector<float> left, right;
    EXPECT_EQ(plugin.sendMidi({{4, 0x90, 60, 100}}), 1);
    plugin.render(left, right, 64);
    EXPECT_EQ(firstNonZero(left), 4);
    // Null and empty event lists.
    EXPECT_EQ(plugin.dispatch(effProcessEvents, 0, 0, nullptr), 1);
    EXPECT_EQ(plugin.sendMidi({}), 1);
    VstEvents negative{};
    negative.numEvents = -5;
    EXPECT_EQ(plugin.dispatch(effProcessEvents, 0, 0, &negative), 1);
    // A null entry and a system-exclusive event among MIDI events.
    VstMidiSysexEvent sysex{};
    sysex.type = kVstSysExType;
    sysex.byteSize = sizeof sysex;
    VstMidiEvent off{};
    off.type = kVstMidiType;
    off.byteSize = sizeof off;
    off.deltaFrames = 2;
    off.midiData[0] = static_cast<char>(0x80);
    off.midiData[1] = 60;
    struct {
        int32_t numEvents;
        intptr_t reserved;
        VstEvent *events[3];
    } mixed = {
        3, 0, {nullptr, reinterpret_cast<VstEvent *>(&sysex), reinterpret_cast<VstEvent *>(&off)}};
    EXPECT_EQ(plugin.dispatch(effProcessEvents, 0, 0, &mixed), 1);
    // The note-off queued among them releases the voice: the sound dies away.
    plugin.render(left, right, 44100);
    EXPECT_EQ(left.back(), 0.0f);
    // Repeated suspend and resume ask for MIDI once.
    for (int i = 0; i < 5; ++i) {
        plugin.suspend();
        plugin.suspend();
        plugin.resume();
    }
    EXPECT_EQ(gHostLog.wantMidi.load(), 1);
    // Empty, negative and missing buffers write nothing.
    std::vector<float> sentinel(16, 9.0f), sentinel2(16, 9.0f);
    for (int32_t frames : {0, -1, -100000}) {
        plugin.processReplacing(sentinel.data(), sentinel2.data(), frames);
        plugin.process(sentinel.data(), sentinel2.data(), frames);
    }
    EXPECT_EQ(sentinel, std::vector<float>(16, 9.0f));
    plugin.effect->processReplacing(plugin.effect, nullptr, nullptr, 16);
    float *halfOutputs[2] = {sentinel.data(), nullptr};
    plugin.effect->processReplacing(plugin.effect, nullptr, halfOutputs, 16);
    plugin.effect->process(plugin.effect, nullptr, halfOutputs, 16);
    EXPECT_EQ(sentinel, std::vector<float>(16, 9.0f));
}

TEST_F(PluginAudio, ProcessingRestoresTheCallersFloatingPointState) {
    PluginLibrary library;
    PluginInstance plugin(library);
    plugin.setAll(kHeavyPatch);
    const unsigned int original = _mm_getcsr();
    // The caller runs with gradual underflow and a rounding mode of its own.
    const unsigned int callers = (original & ~0x8040u & ~0x6000u) | 0x2000u;
    _mm_setcsr(callers);
    std::vector<float> left(512), right(512);
    plugin.sendMidi({{0, 0x90, 60, 100}});
    const unsigned int afterEvents = _mm_getcsr();
    plugin.processReplacing(left.data(), right.data(), 512);
    const unsigned int afterReplacing = _mm_getcsr();
    plugin.process(left.data(), right.data(), 512);
    const unsigned int afterProcess = _mm_getcsr();
    plugin.setParameter(Param::ShaperAmount, 0.8f);
    const unsigned int afterParameter = _mm_getcsr();
    _mm_setcsr(original);
    // Exception flags (the low six bits) may legitimately be raised; the modes must come back.
    EXPECT_EQ(afterEvents & ~0x3Fu, callers & ~0x3Fu);
    EXPECT_EQ(afterReplacing & ~0x3Fu, callers & ~0x3Fu);
    EXPECT_EQ(afterProcess & ~0x3Fu, callers & ~0x3Fu);
    EXPECT_EQ(afterParameter & ~0x3Fu, callers & ~0x3Fu);
}

// A quiet, resonant patch left ringing must not produce denormal samples.
TEST_F(PluginAudio, DecayingTailsHoldNoDenormals) {
    PluginLibrary library;
    PluginInstance plugin(library);
    plugin.setAll(kHeavyPatch.with({
        {Param::Release, 1.0f},   // long release
        {Param::FilterRes, 1.0f}, // strongest resonance
    }));
    plugin.sendMidi({{0, 0x90, 40, 127}, {2000, 0x80, 40, 0}});
    std::vector<float> left, right;
    for (int block = 0; block < 200; ++block) {
        plugin.render(left, right, 4096);
        for (size_t i = 0; i < left.size(); ++i) {
            ASSERT_NE(std::fpclassify(left[i]), FP_SUBNORMAL);
            ASSERT_NE(std::fpclassify(right[i]), FP_SUBNORMAL);
        }
    }
}

// --- The output's level bound -------------------------------------------------------------------

// +30 dBFS, 10^(30/20), as the float the filter holds its own output to.
constexpr float kThirtyDecibels = 31.622776f;

// Largest magnitude in both channels, or infinity once a sample is not finite.
float peakOf(const std::vector<float> &left, const std::vector<float> &right) {
    float peak = 0.0f;
    for (const std::vector<float> *channel : {&left, &right}) {
        for (float s : *channel) {
            if (!std::isfinite(s))
                return std::numeric_limits<float>::infinity();
            peak = std::max(peak, std::fabs(s));
        }
    }
    return peak;
}

// The filter holds its output within +30 dBFS, but the chorus behind it adds up to its depth
// times a delayed copy. The sharpest resonance with the cutoff jumping between 0.2 and 0.9 every
// 32 frames drives the filter to its bound; with the chorus on, no sample may pass it either.
TEST_F(PluginAudio, ChorusOnAResonantCutoffSweepStaysWithinThirtyDecibels) {
    PluginLibrary library;
    for (float depth : {0.0f, 0.5f, 1.0f}) {
        SCOPED_TRACE(testing::Message() << "chorus depth " << depth);
        PluginInstance plugin(library);
        plugin.setAll(kPlainPatch);
        plugin.setParameter(Param::FilterRes, 1.0f);
        plugin.setParameter(Param::ChorusDepth, depth);
        plugin.resume();
        std::vector<float> left, right;
        float peak = 0.0f;
        for (int note = 36; note <= 72; note += 12) {
            plugin.sendMidi({{0, 0x90, static_cast<unsigned char>(note), 127}});
            for (int block = 0; block < 1400; ++block) {
                plugin.setParameter(Param::FilterFreq, block % 2 == 0 ? 0.2f : 0.9f);
                plugin.render(left, right, 32);
                peak = std::max(peak, peakOf(left, right));
            }
        }
        EXPECT_LE(peak, kThirtyDecibels);
    }
}

// Random patches under random automation, with notes, pitch bends over a range of 24 semitones
// and the sharpest resonance half of the time, through both processing calls: every sample stays
// finite and within +30 dBFS.
TEST_F(PluginAudio, RandomPatchesAndAutomationStayWithinThirtyDecibels) {
    std::mt19937 rng(20240611);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    PluginLibrary library;
    for (int trial = 0; trial < 24; ++trial) {
        SCOPED_TRACE(testing::Message() << "trial " << trial);
        PluginInstance plugin(library);
        PatchValues patch;
        for (int i = 0; i < kNumParams; ++i)
            patch.data()[i] = unit(rng);
        if (rng() % 2 == 0)
            patch[Param::FilterRes] = 1.0f;
        plugin.setAll(patch);
        plugin.resume();
        // Registered parameter 0, pitch bend sensitivity, to 24 semitones.
        plugin.sendMidi({{0, 0xB0, 101, 0}, {0, 0xB0, 100, 0}, {0, 0xB0, 6, 24}});
        const bool adding = trial % 3 == 2;
        float peak = 0.0f;
        for (int block = 0; block < 800 && peak <= kThirtyDecibels; ++block) {
            const int frames = 16 + static_cast<int>(rng() % 240);
            std::vector<PluginInstance::Midi> events;
            if (rng() % 16 == 0)
                events.push_back({static_cast<int32_t>(rng() % frames), 0x90,
                                  static_cast<unsigned char>(24 + rng() % 84),
                                  static_cast<unsigned char>(1 + rng() % 127)});
            if (rng() % 4 == 0) {
                const int bend = static_cast<int>(rng() % 16384);
                events.push_back({static_cast<int32_t>(rng() % frames), 0xE0,
                                  static_cast<unsigned char>(bend & 0x7F),
                                  static_cast<unsigned char>(bend >> 7)});
            }
            std::sort(events.begin(), events.end(),
                      [](const PluginInstance::Midi &a, const PluginInstance::Midi &b) {
                          return a.deltaFrames < b.deltaFrames;
                      });
            if (!events.empty())
                plugin.sendMidi(events);
            // The cutoff every block, any other parameter now and then.
            plugin.setParameter(Param::FilterFreq, unit(rng));
            if (rng() % 4 == 0)
                plugin.setParameter(static_cast<int32_t>(rng() % kNumParams), unit(rng));
            std::vector<float> left(static_cast<size_t>(frames), 0.0f);
            std::vector<float> right(static_cast<size_t>(frames), 0.0f);
            if (adding)
                plugin.process(left.data(), right.data(), frames);
            else
                plugin.processReplacing(left.data(), right.data(), frames);
            peak = std::max(peak, peakOf(left, right));
        }
        EXPECT_LE(peak, kThirtyDecibels);
    }
}

TEST_F(PluginAudio, AudioEntryPointsAllocateNothing) {
    PluginLibrary library;
    PluginInstance plugin(library);
    plugin.resume();
    std::vector<float> left(1024), right(1024);
    std::vector<PluginInstance::Midi> notes = {
        {0, 0x90, 60, 100}, {300, 0x80, 60, 0}, {301, 0x90, 64, 90}, {900, 0x80, 64, 0}};
    // Build the event block beforehand: only the plug-in's own work is counted.
    std::vector<VstMidiEvent> events(notes.size());
    std::vector<unsigned char> block(sizeof(VstEvents) + notes.size() * sizeof(VstEvent *));
    VstEvents *list = reinterpret_cast<VstEvents *>(block.data());
    list->numEvents = static_cast<int32_t>(notes.size());
    for (size_t i = 0; i < notes.size(); ++i) {
        events[i] = VstMidiEvent{};
        events[i].type = kVstMidiType;
        events[i].byteSize = sizeof(VstMidiEvent);
        events[i].deltaFrames = notes[i].deltaFrames;
        events[i].midiData[0] = static_cast<char>(notes[i].status);
        events[i].midiData[1] = static_cast<char>(notes[i].data1);
        events[i].midiData[2] = static_cast<char>(notes[i].data2);
        list->events[i] = reinterpret_cast<VstEvent *>(&events[i]);
    }
    for (int round = 0; round < 4; ++round) {
        armAllocationCounter();
        for (int i = 0; i < kNumParams; ++i)
            plugin.setParameter(i, kHeavyPatch.data()[(i + round) % kNumParams]);
        plugin.dispatch(effProcessEvents, 0, 0, list);
        plugin.processReplacing(left.data(), right.data(), 1024);
        plugin.process(left.data(), right.data(), 1024);
        plugin.processReplacing(left.data(), right.data(), 1);
        EXPECT_EQ(disarmAllocationCounter(), 0) << "round " << round;
    }
}

// Instances of one library share what the process holds read-only (waveforms, shaper curves):
// two of them, on different programs, shaper amounts and rates, rendered block by block in turn
// with idle calls between, each sound exactly as the same instance alone in a library of its own,
// also across a program change and a new shaper amount on one of them.
TEST_F(PluginAudio, InstancesInOneProcessSoundAsEachAlone) {
    struct Script {
        int program;
        float shaper;
        float rate;
        int note;
        int laterProgram; // from block kChangeBlock on, with laterShaper
        float laterShaper;
    };
    constexpr int kBlocks = 60;
    constexpr int kChangeBlock = 25;
    constexpr int kFrames = 256;
    const int shaper = paramIndex(Param::ShaperAmount);
    const int chorus = paramIndex(Param::ChorusDepth);
    const Script scripts[2] = {{0, 0.3f, 44100.0f, 48, 5, 0.85f}, {3, 0.6f, 48000.0f, 55, 3, 0.3f}};

    // Each script's left and right outputs, its instances created in one library.
    auto play = [&](const std::vector<const Script *> &played) {
        PluginLibrary library;
        std::vector<std::unique_ptr<PluginInstance>> instances;
        for (const Script *script : played) {
            instances.push_back(std::make_unique<PluginInstance>(library));
            PluginInstance &plugin = *instances.back();
            plugin.setSampleRate(script->rate);
            plugin.resume();
            plugin.setProgram(script->program);
            plugin.setParameter(shaper, script->shaper);
            plugin.setParameter(chorus, 0.7f);
            plugin.sendMidi({{5, 0x90, static_cast<unsigned char>(script->note), 100}});
        }
        std::vector<std::vector<float>> heard(played.size());
        std::vector<float> left, right;
        for (int block = 0; block < kBlocks; ++block) {
            for (size_t i = 0; i < played.size(); ++i) {
                PluginInstance &plugin = *instances[i];
                if (block == kChangeBlock) {
                    plugin.setProgram(played[i]->laterProgram);
                    plugin.setParameter(shaper, played[i]->laterShaper);
                    plugin.setParameter(chorus, 0.7f);
                }
                plugin.render(left, right, kFrames);
                heard[i].insert(heard[i].end(), left.begin(), left.end());
                heard[i].insert(heard[i].end(), right.begin(), right.end());
                plugin.dispatch(effIdle);
            }
        }
        return heard;
    };
    const std::vector<std::vector<float>> together = play({&scripts[0], &scripts[1]});
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(testing::Message() << "instance " << i);
        const std::vector<float> alone = play({&scripts[i]})[0];
        ASSERT_EQ(together[static_cast<size_t>(i)].size(), alone.size());
        EXPECT_EQ(together[static_cast<size_t>(i)], alone);
        EXPECT_GT(*std::max_element(alone.begin(), alone.end()), 0.01f);
    }
}

} // namespace
