// Renders through the real brumvex.so: every designed factory program, and the demo song.
#include "instrument/factory_bank.h"
#include "render_test_support.h"
#include "tests/support/file_bytes.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"
#include "tools/render/midi_file.h"
#include "tools/render/plugin_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

using namespace brumvex;

using test_support::ProcessResult;
using test_support::readBytes;
using test_support::runProcess;
using test_support::TempDir;
using test_support::writeBytes;

namespace {

// A private copy of the plug-in, so that it creates its bank file from the factory bank in an
// empty folder instead of reading one an earlier build left beside the original.
class PluginCopy {
public:
    PluginCopy() : path(dir.file("brumvex.so")) { writeBytes(path, readBytes(BRUMVEX_PLUGIN)); }
    TempDir dir;
    std::string path;
};

struct Levels {
    double rms = 0.0;
    float peak = 0.0f;
    long nonFinite = 0;
};

Levels measure(const std::vector<float> &left, const std::vector<float> &right, std::size_t from,
               std::size_t to) {
    Levels l;
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i) {
        for (float s : {left[i], right[i]}) {
            if (!std::isfinite(s)) {
                ++l.nonFinite;
                continue;
            }
            sum += double(s) * double(s);
            l.peak = std::max(l.peak, std::fabs(s));
        }
    }
    l.rms = std::sqrt(sum / double(2 * (to - from)));
    return l;
}

TEST(FactoryPrograms, EveryDesignedProgramSoundsAndFadesOut) {
    std::vector<ProgramRecord> programs(kNumPrograms);
    fillFactoryBank(programs.data());
    PluginCopy plugin;
    constexpr int kRate = 44100;
    constexpr int kBlock = 512;
    constexpr std::size_t kHeld = kRate;      // note held for one second
    constexpr std::size_t kTotal = 4 * kRate; // then three seconds to fade
    int designed = 0;
    for (int p = 0; p < kNumPrograms; ++p) {
        if (std::strncmp(programs[std::size_t(p)].name, "Init ", 5) == 0)
            continue;
        ++designed;
        const std::string name = programs[std::size_t(p)].name;
        SCOPED_TRACE(name);
        // A fresh instance per program, so that no tail of the previous one is measured.
        PluginHost host;
        std::string error;
        ASSERT_TRUE(host.load(plugin.path, error)) << error;
        EXPECT_EQ(host.programName(p), name);
        host.setProgram(p);
        host.start(kRate, kBlock);
        std::vector<float> left(kTotal), right(kTotal);
        for (std::size_t pos = 0; pos < kTotal; pos += kBlock) {
            if (pos == 0) {
                PluginHost::Message on = {0, {0x90, 57, 100}};
                host.sendMidi(&on, 1);
            } else if (pos == kHeld / kBlock * kBlock) {
                PluginHost::Message off = {int32_t(kHeld - pos), {0x80, 57, 0}};
                host.sendMidi(&off, 1);
            }
            host.render(left.data() + pos, right.data() + pos,
                        int(std::min<std::size_t>(kBlock, kTotal - pos)));
        }
        host.unload();

        Levels held = measure(left, right, 0, kHeld);
        Levels end = measure(left, right, kTotal - kRate / 4, kTotal);
        EXPECT_EQ(held.nonFinite + end.nonFinite, 0);
        EXPECT_GT(held.rms, 0.02) << "too quiet";
        EXPECT_LT(held.peak, 1.0f) << "above full scale";
        EXPECT_LT(end.rms, 0.001) << "still sounding two seconds after the note-off";
    }
    EXPECT_GE(designed, 32);
}

TEST(FactoryPrograms, FirstStartWritesTheShippedBank) {
    PluginCopy plugin;
    PluginHost host;
    std::string error;
    ASSERT_TRUE(host.load(plugin.path, error)) << error;
    host.unload();
    const std::vector<std::uint8_t> written = readBytes(plugin.dir.file("BRuMvEX_pReSEts.{0}"));
    EXPECT_EQ(written.size(), 21504u);
    EXPECT_TRUE(written ==
                readBytes(std::string(BRUMVEX_SOURCE_DIR) + "/presets/BRuMvEX_pReSEts.{0}"));
}

// The filter at host rates below 44100 Hz, where its cutoff range reaches past Nyquist: a
// sawtooth through the sharpest resonance, the filter envelope at full depth, both sustains at
// the top, legato notes up the keyboard with loud and soft velocities. The chorus is off, so the
// output is the filter's own: it stays finite and within what a fixed section could give.
TEST(HostRates, ResonantSweepsStayWithinTheResonanceGain) {
    PluginCopy plugin;
    constexpr int kBlock = 512;
    for (int rate : {11025, 22050, 32000}) {
        SCOPED_TRACE(rate);
        PluginHost host;
        std::string error;
        ASSERT_TRUE(host.load(plugin.path, error)) << error;
        host.setProgram(0);
        const std::pair<int, float> settings[] = {{0, 0.0f},  {11, 1.0f}, {15, 1.0f}, {17, 1.0f},
                                                  {18, 1.0f}, {20, 1.0f}, {21, 0.3f}};
        for (const auto &s : settings)
            host.setParameter(s.first, s.second);
        host.start(rate, kBlock);
        std::vector<float> left(kBlock), right(kBlock);
        Levels worst;
        for (int note = 24; note < 120; note += 2) {
            PluginHost::Message on = {
                0, {0x90, std::uint8_t(note), std::uint8_t(note % 4 ? 127 : 60)}};
            host.sendMidi(&on, 1);
            for (int done = 0; done < rate / 8; done += kBlock) {
                host.render(left.data(), right.data(), kBlock);
                const Levels block = measure(left, right, 0, kBlock);
                worst.nonFinite += block.nonFinite;
                worst.peak = std::max(worst.peak, block.peak);
            }
        }
        host.unload();
        EXPECT_EQ(worst.nonFinite, 0);
        // A fixed section of this resonance gives a full-scale square at most 4 / pi * 20.
        EXPECT_LE(worst.peak, 25.5f);
    }
}

TEST(DemoSong, RendersAudiblyThroughBrumvexRender) {
    PluginCopy plugin;
    const std::string song = std::string(BRUMVEX_SOURCE_DIR) + "/examples/demo_song/demo_song.mid";
    const std::string out = plugin.dir.file("demo.wav");
    ProcessResult r =
        runProcess({RENDER_TOOL, song, "-o", out, "--plugin", plugin.path, "--tail", "3"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    Wav wav = readWav(out);
    ASSERT_TRUE(wav.ok);
    ASSERT_EQ(wav.channels, 2);
    EXPECT_EQ(wav.rate, 44100);

    MidiFile midi;
    MidiSchedule schedule;
    std::string error;
    ASSERT_TRUE(loadMidiFile(song, midi, error)) << error;
    ASSERT_TRUE(scheduleMidiFile(midi, 44100, 600.0, schedule, error)) << error;
    EXPECT_EQ(wav.frames(), schedule.endFrame + 3 * 44100);

    std::vector<float> left, right;
    for (std::int64_t f = 0; f < wav.frames(); ++f) {
        left.push_back(wav.samples[std::size_t(2 * f)]);
        right.push_back(wav.samples[std::size_t(2 * f + 1)]);
    }
    Levels all = measure(left, right, 0, left.size());
    EXPECT_EQ(all.nonFinite, 0);
    EXPECT_GT(all.rms, 0.05);
    EXPECT_LT(all.peak, 1.0f) << "the demo clips";
    // Every second of the song itself sounds: no stuck silence between the programs.
    for (std::int64_t s = 0; s + 44100 <= schedule.endFrame; s += 44100) {
        Levels second = measure(left, right, std::size_t(s), std::size_t(s + 44100));
        EXPECT_GT(second.rms, 0.01) << "silent second at " << s / 44100;
    }
}

} // namespace
