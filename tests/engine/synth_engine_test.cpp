// Tests of the voice: construction, event timing, note priority, mixer and modulation routing,
// cutoff updates, sample-rate changes, and the render loop against a plain per-sample reading.
#include "engine/synth_engine.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/engine/patch_by_hand.h"
#include "tests/engine/shaper_probe.h"
#include "tests/plugin/allocation_counter.h"
#include "tests/support/patches.h"
#include "wavebank/builtin_waves.h"

using namespace brumvex;

// The tests that reach behind the engine: one changes the filter's cutoff, to see that the engine
// does not apply its own again while nothing has changed; one holds the shaper as a writer
// building a curve would; one applies messages the queue never takes.
namespace brumvex {
class SynthEngineProbe {
public:
    static void setFilterCutoff(SynthEngine &e, float hz) { e.filter.setCutoff(hz); }
    static WaveShaper &shaper(SynthEngine &e) { return e.shaper; }
    // A message applied as if it had just fallen due, past the queue.
    static void apply(SynthEngine &e, unsigned char status, unsigned char data1,
                      unsigned char data2) {
        e.applyEvent({0, status, data1, data2});
    }
};
} // namespace brumvex

namespace {

std::unique_ptr<SynthEngine> makeEngine() {
    auto e = std::make_unique<SynthEngine>();
    e->setFilterResonance(1.0f);
    e->setBaseCutoff(18000.0f);
    e->setChorusDepth(0.0f);
    e->setOscillatorVolume(0, 1.0f);
    return e;
}

std::vector<float> renderMono(SynthEngine &e, int frames, int block = 256) {
    std::vector<float> left(frames), right(frames);
    for (int n = 0; n < frames; n += block) {
        const int count = std::min(block, frames - n);
        e.render(left.data() + n, right.data() + n, count);
    }
    return left;
}

void noteOn(SynthEngine &e, int note, int delta = 0, int velocity = 100) {
    e.eventQueue.queueEvent(delta, 0x90, static_cast<unsigned char>(note),
                            static_cast<unsigned char>(velocity));
}

void noteOff(SynthEngine &e, int note, int delta = 0) {
    e.eventQueue.queueEvent(delta, 0x80, static_cast<unsigned char>(note), 0);
}

TEST(SynthEngine, ConstructionBuildsTheBankAndUnits) {
    auto e = std::make_unique<SynthEngine>();
    const char *names[] = {"sine",     "triangle",  "square",        "sawtooth",
                           "abs_sine", "half_sine", "half_triangle", "square10",
                           "square20", "square30",  "square40"};
    ASSERT_EQ(e->getWaveCount(), 11);
    for (int i = 0; i < 11; ++i)
        EXPECT_STREQ(e->getWave(i)->waveName, names[i]);
    for (int i = 0; i < 3; ++i) {
        const WaveOscillator &o = e->getOsc(i);
        EXPECT_EQ(o.getWave(), e->getWave(0));
        EXPECT_EQ(o.getPhaseInc(), 440.0f * (1.0f / 44100.0f));
        EXPECT_EQ(o.getPhase(), 0.0f);
    }
    EXPECT_EQ(e->getCurrentNote(), -1);
    EXPECT_EQ(e->getCutoffCountdown(), 25);
    EXPECT_TRUE(e->isCutoffDirty());
    EXPECT_EQ(e->getShaperAmount(), 0.0f);
    EXPECT_EQ(e->getLfo(0).getStep(), 0.2f * (2048.0f / 44100.0f));
    EXPECT_EQ(e->getLfo(1).getStep(), 0.1f * (2048.0f / 44100.0f));
    EXPECT_FALSE(e->getEnvelope(EnvelopeId::Amp).isActive());
    EXPECT_FALSE(e->eventQueue.active);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(e->getOscVolume(i), 0.0f);
        EXPECT_EQ(e->getMixGain(i), 0.0f);
    }
}

TEST(SynthEngine, SilenceWithoutEventsAndNothingAdvances) {
    auto e = makeEngine();
    e->setChorusDepth(0.5f);
    const float lfoPosition = e->getLfo(0).getPosition();
    const std::vector<float> out = renderMono(*e, 5000);
    for (float s : out)
        ASSERT_EQ(s, 0.0f);
    EXPECT_EQ(e->getLfo(0).getPosition(), lfoPosition);
    EXPECT_EQ(e->getOsc(0).getPhase(), 0.0f);
    std::vector<float> l(4), r(4, 7.0f);
    e->render(l.data(), r.data(), 0);
    e->render(l.data(), r.data(), -5);
    EXPECT_EQ(r[0], 7.0f) << "a frame count below 1 renders nothing";
}

int firstNonZero(const std::vector<float> &v) {
    for (size_t n = 0; n < v.size(); ++n)
        if (v[n] != 0.0f)
            return static_cast<int>(n);
    return -1;
}

// Events fire at their offset counted from the start of the next block rendered, whatever the
// block sizes in which the stream is then rendered.
TEST(SynthEngine, NoteOnSoundsFromItsOffset) {
    struct Case {
        int delta;
        int block;
    };
    const Case cases[] = {{0, 64}, {1, 64}, {100, 512}, {100, 64}, {100, 1}, {63, 64}, {300, 7}};
    for (const Case &c : cases) {
        auto e = makeEngine();
        noteOn(*e, 60, c.delta);
        EXPECT_EQ(firstNonZero(renderMono(*e, 600, c.block)), c.delta) << "block " << c.block;
    }
}

// Stage and note after each sample, rendered one sample per call.
struct Trace {
    std::vector<EnvStage> stage;
    std::vector<int> note;
};

Trace trace(SynthEngine &e, int frames) {
    Trace t;
    float l, r;
    for (int n = 0; n < frames; ++n) {
        e.render(&l, &r, 1);
        t.stage.push_back(e.getEnvelope(EnvelopeId::Amp).getStage());
        t.note.push_back(e.getCurrentNote());
    }
    return t;
}

TEST(SynthEngine, CountdownMovesOnceEachSample) {
    auto e = makeEngine();
    e->setRelease(EnvelopeId::Amp, 100.0f);
    noteOn(*e, 60, 10);
    noteOff(*e, 60, 50);
    noteOn(*e, 64, 50);
    noteOff(*e, 64, 51);
    const Trace t = trace(*e, 60);
    EXPECT_EQ(t.stage[9], EnvStage::Idle);
    EXPECT_EQ(t.note[10], 60);
    EXPECT_EQ(t.note[49], 60);
    EXPECT_EQ(t.note[50], 64) << "same-sample events fire in queue order";
    EXPECT_EQ(t.stage[50], EnvStage::Attack);
    EXPECT_EQ(t.note[51], -1);
    EXPECT_EQ(t.stage[51], EnvStage::Release);
    EXPECT_FALSE(e->eventQueue.active);
    EXPECT_EQ(e->eventQueue.nextDue, 4);
}

struct Msg {
    unsigned char status, data1, data2;
};

struct PriorityCase {
    std::string name;
    std::vector<Msg> events;
    int note;    // currentNote afterwards
    bool sounds; // gate still on
    int pitchOf; // note whose pitch the oscillators have, or -1 for the constructor's 440 Hz
};

TEST(SynthEngine, LastNotePriorityAndMessageFiltering) {
    const PriorityCase cases[] = {
        {"second note takes over", {{0x90, 60, 100}, {0x90, 64, 100}, {0x80, 60, 0}}, 64, true, 64},
        {"release of the last",
         {{0x90, 60, 100}, {0x90, 64, 100}, {0x80, 60, 0}, {0x80, 64, 0}},
         -1,
         false,
         64},
        {"release although 60 is held",
         {{0x90, 60, 100}, {0x90, 64, 100}, {0x80, 64, 0}},
         -1,
         false,
         64},
        {"velocity 0 releases", {{0x90, 60, 100}, {0x90, 60, 0}}, -1, false, 60},
        {"velocity 0 of another note", {{0x90, 60, 100}, {0x90, 64, 0}}, 60, true, 60},
        {"note-off velocity ignored", {{0x90, 60, 100}, {0x80, 60, 90}}, -1, false, 60},
        {"on then off in one sample", {{0x90, 60, 100}, {0x80, 60, 0}}, -1, false, 60},
        {"off then on in one sample",
         {{0x90, 60, 100}, {0x80, 60, 0}, {0x90, 60, 100}},
         60,
         true,
         60},
        {"any channel plays", {{0x9B, 62, 100}}, 62, true, 62},
        {"any channel releases", {{0x90, 62, 100}, {0x85, 62, 0}}, -1, false, 62},
        {"data bytes modulo 128", {{0x90, 60 + 128, 100 + 128}}, 60, true, 60},
        {"control change, pitch bend, program change",
         {{0xB0, 60, 100}, {0xE0, 0, 64}, {0xC0, 5, 0}, {0xA0, 60, 100}},
         -1,
         false,
         -1},
        {"other controllers do not release",
         {{0x90, 60, 100}, {0xB0, 60, 0}, {0xB0, 1, 0}, {0xB0, 7, 0}, {0xB0, 122, 0}},
         60,
         true,
         60},
        {"all notes off releases", {{0x90, 60, 100}, {0xBF, 123, 0}}, -1, false, 60},
        {"all notes off under the pedal",
         {{0xB0, 64, 127}, {0x90, 60, 100}, {0xB0, 123, 0}},
         -1,
         false,
         60},
        {"all sound off", {{0x90, 60, 100}, {0xB0, 120, 0}}, -1, false, 60},
        {"reset all controllers lets the pedal up",
         {{0xB0, 64, 127}, {0x90, 60, 100}, {0x80, 60, 0}, {0xB0, 121, 0}},
         -1,
         false,
         60},
        {"pedal holds the note-off",
         {{0x90, 60, 100}, {0xB0, 64, 64}, {0x80, 60, 0}},
         60,
         true,
         60},
        {"pedal up releases",
         {{0x90, 60, 100}, {0xB0, 64, 127}, {0x80, 60, 0}, {0xB0, 64, 0}},
         -1,
         false,
         60},
        {"pedal up with the key down",
         {{0xB0, 64, 127}, {0x90, 60, 100}, {0xB0, 64, 0}},
         60,
         true,
         60},
        {"pedal up although 60 is held",
         {{0x90, 60, 100}, {0xB1, 64, 127}, {0x90, 64, 100}, {0x80, 64, 0}, {0xB2, 64, 63}},
         -1,
         false,
         64},
        {"another note's off under the pedal",
         {{0xB0, 64, 127}, {0x90, 60, 100}, {0x90, 64, 100}, {0x80, 60, 0}, {0xB0, 64, 0}},
         64,
         true,
         64},
    };
    for (const PriorityCase &c : cases) {
        SCOPED_TRACE(c.name);
        auto e = makeEngine();
        for (const Msg &m : c.events)
            e->eventQueue.queueEvent(0, m.status, m.data1, m.data2);
        float l, r;
        e->render(&l, &r, 1);
        EXPECT_EQ(e->getCurrentNote(), c.note);
        EXPECT_EQ(e->getEnvelope(EnvelopeId::Amp).getStage() == EnvStage::Attack, c.sounds);
        const float hz = c.pitchOf < 0 ? 440.0f : noteToFrequency(static_cast<float>(c.pitchOf));
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(e->getOsc(i).getPhaseInc(), hz * (1.0f / 44100.0f)) << i;
    }
}

// A full queue refuses only the newest event when it weighs no more than the waiting ones:
// every event already waiting still fires.
TEST(SynthEngine, FullQueueKeepsEveryWaitingEvent) {
    auto e = makeEngine();
    int accepted = 0;
    for (int k = 0; k < MidiEventQueue::kSize - 1; ++k)
        accepted += e->eventQueue.queueEvent(k / 4, 0x90, static_cast<unsigned char>(k % 100), 100);
    EXPECT_EQ(accepted, MidiEventQueue::kSize - 1);
    EXPECT_FALSE(e->eventQueue.queueEvent(300, 0x90, 1, 100));
    const Trace t = trace(*e, 300);
    // Events 1016..1019 fire at sample 254, the last three (1020..1022) at sample 255.
    EXPECT_EQ(t.note[254], 1019 % 100);
    EXPECT_EQ(t.note[255], (MidiEventQueue::kSize - 2) % 100) << "the last waiting event fired";
    EXPECT_FALSE(e->eventQueue.active);
    EXPECT_EQ(e->eventQueue.nextDue, e->eventQueue.nextFree);
}

// Every message the queue takes no slot for leaves the voice as it was: the note, the pedal, the
// registered parameter that data entry reaches, the bend and what sounds. All of them at once,
// on any channel, with data values that would each change something (the last one a pedal up, a
// registered parameter other than 0), go past the queue to one of two engines that are otherwise
// played alike, also past the queue.
TEST(SynthEngine, MessagesTheQueueIgnoresChangeNothing) {
    struct Step {
        std::vector<Msg> messages;
        int frames;
    };
    const Step steps[] = {
        {{{0xB0, 64, 127}, {0xB0, 101, 0}, {0xB0, 100, 0}, {0x90, 60, 100}, {0xE0, 0, 80}}, 300},
        {{}, 1000}, // the ignored messages come first in this one
        {{{0xB0, 6, 7}, {0xB0, 38, 50}, {0xE0, 127, 127}, {0x80, 60, 0}}, 1000},
        {{{0xB0, 64, 0}}, 1000},
        {{{0x90, 62, 90}}, 1000},
        {{{0xB0, 123, 0}}, 3000},
    };
    auto applied = makeEngine();
    auto untouched = makeEngine();
    std::vector<float> out[2];
    int ignored = 0;
    for (size_t step = 0; step < std::size(steps); ++step) {
        for (int side = 0; side < 2; ++side) {
            SynthEngine &e = side == 0 ? *applied : *untouched;
            if (side == 0 && step == 1) {
                for (int status = 0; status < 256; ++status) {
                    for (int data1 = 0; data1 < 256; data1 += 1 + data1 / 128 * 40) {
                        for (int data2 : {127, 0, 126, 1}) {
                            const auto s = static_cast<unsigned char>(status);
                            const auto d1 = static_cast<unsigned char>(data1);
                            const auto d2 = static_cast<unsigned char>(data2);
                            MidiEventQueue probe;
                            probe.queueEvent(0, s, d1, d2);
                            if (probe.waiting() != 0)
                                continue;
                            SynthEngineProbe::apply(e, s, d1, d2);
                            ++ignored;
                        }
                    }
                }
            }
            for (const Msg &m : steps[step].messages)
                SynthEngineProbe::apply(e, m.status, m.data1, m.data2);
            const std::vector<float> o = renderMono(e, steps[step].frames);
            out[side].insert(out[side].end(), o.begin(), o.end());
        }
    }
    EXPECT_GT(ignored, 4000);
    ASSERT_EQ(out[0].size(), out[1].size());
    EXPECT_EQ(std::memcmp(out[0].data(), out[1].data(), out[0].size() * sizeof(float)), 0);
}

// A stream far longer than the queue, most of whose events change nothing (repeats, bends that
// a later one replaces in the same sample, releases after releases that did their work), sent in
// one block: a full queue makes its room from those alone, so every sample is the one played
// when each event is handed over at the sample it fires at into a queue that never fills.
TEST(SynthEngine, EventsAFullQueueDropsChangeNoSample) {
    struct Timed {
        int sample;
        unsigned char status, data1, data2;
    };
    // Every unit at work, the chorus and a release of 0.2 s among them.
    constexpr PatchValues kPatch = test_support::kHeavyPatch.with({{Param::Release, 0.3f}});
    for (unsigned seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        const auto byte = [&rng](int n) { return static_cast<unsigned char>(rng() % n); };
        std::vector<Timed> stream;
        int sample = 0;
        unsigned char lastNote = 60;
        for (int group = 0; group < 600; ++group) {
            sample += static_cast<int>(rng() % 4);
            const unsigned char channel = byte(16);
            const int repeats = 2 + static_cast<int>(rng() % 8);
            const int variant = static_cast<int>(rng() % 6);
            switch (rng() % 10) {
            case 0:
            case 1:
                lastNote = static_cast<unsigned char>(40 + rng() % 40);
                stream.push_back({sample, static_cast<unsigned char>(0x90 | channel), lastNote,
                                  static_cast<unsigned char>(1 + rng() % 127)});
                break;
            case 2: // the last note's note-off again and again, then maybe all notes off or a
                    // mode message and the note-off once more
                for (int r = 0; r < repeats; ++r) {
                    stream.push_back({sample, 0x80, lastNote, byte(128)});
                    sample += static_cast<int>(rng() % 2);
                }
                if (variant % 2 == 0) {
                    stream.push_back(
                        {sample, 0xB0, static_cast<unsigned char>(123 + rng() % 5), 0});
                    stream.push_back({sample, 0x90, lastNote, 0});
                }
                break;
            case 3: // bends in one sample, the last of them repeated one sample later, which
                    // then holds the events sent after it (at the earlier sample) to its own
                for (int r = 0; r < repeats; ++r)
                    stream.push_back(
                        {sample, static_cast<unsigned char>(0xE0 | channel), byte(128), byte(128)});
                stream.push_back(stream.back());
                stream.back().sample = sample + 1;
                break;
            case 4: // the pedal up again and again; maybe values while down, maybe up again
                for (int r = 0; r < repeats; ++r)
                    stream.push_back({sample, 0xB0, 64, byte(64)});
                for (int r = 0; r < repeats && variant % 3 != 1; ++r)
                    stream.push_back(
                        {sample + r, 0xB0, 64, static_cast<unsigned char>(64 + rng() % 64)});
                for (int r = 0; r < repeats && variant % 3 == 2; ++r)
                    stream.push_back({sample + repeats, 0xB0, 64, byte(64)});
                sample += repeats;
                break;
            case 5: // pitch bend sensitivity, each message repeated
                for (const Msg &m : {Msg{0xB0, 101, 0}, Msg{0xB0, 100, 0},
                                     Msg{0xB0, 6, static_cast<unsigned char>(rng() % 13)},
                                     Msg{0xB0, 38, byte(100)}}) {
                    for (int r = 0; r < repeats; ++r)
                        stream.push_back({sample, m.status, m.data1, m.data2});
                }
                break;
            case 6: // all sound off or reset all controllers, repeated
                for (int r = 0; r < repeats; ++r)
                    stream.push_back({sample + r, 0xB0,
                                      static_cast<unsigned char>(variant % 2 == 0 ? 120 : 121), 0});
                sample += repeats;
                break;
            default: // controllers and pressure the voice ignores
                for (int r = 0; r < repeats; ++r)
                    stream.push_back(
                        {sample, static_cast<unsigned char>(0xD0 | channel), byte(128), 0});
                stream.push_back({sample, 0xB0, 1, byte(128)});
                break;
            }
        }
        ASSERT_GT(stream.size(), 3u * MidiEventQueue::kSize);
        const int frames = sample + 2000;
        std::vector<float> out[2];
        for (int way = 0; way < 2; ++way) {
            auto e = makeEngine();
            setPatchByHand(*e, kPatch);
            std::vector<float> left(static_cast<size_t>(frames)), right(left.size());
            if (way == 0) {
                for (const Timed &t : stream)
                    ASSERT_TRUE(e->eventQueue.queueEvent(t.sample, t.status, t.data1, t.data2));
                e->render(left.data(), right.data(), frames);
            } else {
                int done = 0;
                for (size_t i = 0; i < stream.size(); ++i) {
                    if (stream[i].sample > done) {
                        e->render(left.data() + done, right.data() + done, stream[i].sample - done);
                        done = stream[i].sample;
                    }
                    ASSERT_TRUE(e->eventQueue.queueEvent(0, stream[i].status, stream[i].data1,
                                                         stream[i].data2));
                }
                e->render(left.data() + done, right.data() + done, frames - done);
            }
            out[way] = left;
            out[way].insert(out[way].end(), right.begin(), right.end());
        }
        EXPECT_EQ(std::memcmp(out[0].data(), out[1].data(), out[0].size() * sizeof(float)), 0);
    }
}

// An event whose offset lies before its predecessor's, or below 0, fires right after its
// predecessor, and the events behind it keep their timing.
TEST(SynthEngine, OutOfOrderAndNegativeOffsetsStillFire) {
    auto e = makeEngine();
    e->setRelease(EnvelopeId::Amp, 500.0f);
    noteOn(*e, 60, 100);
    noteOff(*e, 60, 50); // before its predecessor
    noteOn(*e, 62, 120);
    const Trace t = trace(*e, 200);
    EXPECT_EQ(t.note[99], -1);
    EXPECT_EQ(t.note[100], -1) << "note-on and the late note-off fire in the same sample";
    EXPECT_NE(t.stage[100], EnvStage::Attack);
    EXPECT_EQ(t.note[119], -1);
    EXPECT_EQ(t.note[120], 62);

    e->eventQueue.queueEvent(-20, 0x80, 62, 0);
    e->eventQueue.queueEvent(10, 0x90, 64, 90);
    const Trace u = trace(*e, 20);
    EXPECT_EQ(u.note[0], -1) << "a negative offset fires at the block's first sample";
    EXPECT_EQ(u.note[9], -1);
    EXPECT_EQ(u.note[10], 64);
}

// Rendered block by block as the plug-in does: an event set beyond its block fires at the next
// block's first sample, and the next block's events keep their own samples.
TEST(SynthEngine, EventsBeyondTheirBlockFireAtTheNextBlocksStart) {
    for (int late : {64, 65, 441000, std::numeric_limits<int32_t>::max()}) {
        auto e = makeEngine();
        noteOn(*e, 60, 10);
        noteOn(*e, 62, late);
        noteOn(*e, 61, 20); // before its predecessor: follows it
        const Trace first = trace(*e, 64);
        e->eventQueue.endBlock();
        noteOn(*e, 64, 5);
        const Trace second = trace(*e, 64);
        e->eventQueue.endBlock();
        EXPECT_EQ(first.note[63], 60) << late;
        EXPECT_EQ(second.note[0], 61) << late;
        EXPECT_EQ(second.note[4], 61) << late;
        EXPECT_EQ(second.note[5], 64) << late;
        EXPECT_FALSE(e->eventQueue.active);
    }
}

// Clearing drops what waits; the note is released only when something was dropped, since its
// note-off may have been among it.
TEST(SynthEngine, ClearingEventsReleasesTheNoteOnlyWhenAnyWasDropped) {
    auto e = makeEngine();
    noteOn(*e, 60);
    trace(*e, 10);
    e->clearEvents();
    EXPECT_EQ(e->getCurrentNote(), 60);
    EXPECT_NE(e->getEnvelope(EnvelopeId::Amp).getStage(), EnvStage::Release);
    noteOff(*e, 60, 100);
    noteOn(*e, 67, 200);
    e->clearEvents();
    EXPECT_EQ(e->getCurrentNote(), -1);
    EXPECT_EQ(e->getEnvelope(EnvelopeId::Amp).getStage(), EnvStage::Release);
    EXPECT_EQ(e->getEnvelope(EnvelopeId::Filter).getStage(), EnvStage::Release);
    const Trace t = trace(*e, 300);
    EXPECT_EQ(t.note[299], -1) << "a dropped event fired";
    noteOn(*e, 62, 3);
    const Trace u = trace(*e, 4);
    EXPECT_EQ(u.note[2], -1);
    EXPECT_EQ(u.note[3], 62);
}

// All sound off: from its sample on, every output sample is 0, with the chorus lines and the
// filter emptied, so the next note starts from silence; restart does the same and also drops
// what waits and brings the controllers to rest.
TEST(SynthEngine, AllSoundOffAndRestartSilenceEverythingAtOnce) {
    for (bool viaRestart : {false, true}) {
        SCOPED_TRACE(viaRestart ? "restart" : "all sound off");
        auto e = makeEngine();
        e->setChorusDepth(0.7f);
        e->setRelease(EnvelopeId::Amp, 2000.0f);
        e->setFilterResonance(0.1f);
        e->setBaseCutoff(900.0f);
        e->eventQueue.queueEvent(0, 0xB0, 64, 127);
        e->eventQueue.queueEvent(0, 0xE0, 0, 0);
        noteOn(*e, 48);
        noteOff(*e, 48, 3000);
        renderMono(*e, 4000);
        ASSERT_TRUE(e->getEnvelope(EnvelopeId::Amp).isActive());
        if (viaRestart) {
            noteOn(*e, 50, 5000); // still waiting at the restart: dropped
            e->restart();
        } else {
            e->eventQueue.queueEvent(0, 0xB0, 120, 0);
            noteOn(*e, 50, 5000);
        }
        std::vector<float> left(6000), right(6000);
        e->render(left.data(), right.data(), 6000);
        const size_t silentUpTo = viaRestart ? left.size() : 5000;
        for (size_t i = 0; i < silentUpTo; ++i) {
            ASSERT_EQ(left[i], 0.0f) << i;
            ASSERT_EQ(right[i], 0.0f) << i;
        }
        EXPECT_EQ(e->getCurrentNote(), viaRestart ? -1 : 50);
        EXPECT_EQ(e->isSustainPedalDown(), !viaRestart);
        EXPECT_EQ(e->getPitchBend(), viaRestart ? SynthEngine::kBendCentre : 0);
        if (viaRestart) {
            EXPECT_EQ(e->getChorus().getSilentInputs(), DelayLine::kMaxSize);
            EXPECT_EQ(e->getEnvelope(EnvelopeId::Amp).getLevel(), 0.0f);
            EXPECT_EQ(e->getEnvelope(EnvelopeId::Filter).getLevel(), 0.0f);
            EXPECT_EQ(e->getFilter().getHistory().y1, 0.0f);
            EXPECT_FALSE(e->eventQueue.active);
        }
    }
}

// A program change stops the render right after it fires, so that the program can be applied at
// that sample; the events sharing its sample follow in the next call. The plain render passes
// program changes over.
TEST(SynthEngine, RenderStopsAtAProgramChange) {
    auto e = makeEngine();
    noteOn(*e, 60, 10);
    e->eventQueue.queueEvent(50, 0xC3, 7, 0);
    e->eventQueue.queueEvent(50, 0xC0, 9, 0);
    noteOn(*e, 64, 50);
    std::vector<float> l(100), r(100);
    EXPECT_EQ(e->takeProgramChange(), -1);
    EXPECT_EQ(e->renderUntilProgramChange(l.data(), r.data(), 100), 50);
    EXPECT_EQ(e->getCurrentNote(), 60);
    EXPECT_EQ(e->takeProgramChange(), 7);
    EXPECT_EQ(e->takeProgramChange(), -1);
    EXPECT_EQ(e->renderUntilProgramChange(l.data() + 50, r.data() + 50, 50), 0);
    EXPECT_EQ(e->takeProgramChange(), 9);
    EXPECT_EQ(e->getCurrentNote(), 60) << "the note after it waits";
    EXPECT_EQ(e->renderUntilProgramChange(l.data() + 50, r.data() + 50, 50), 50);
    EXPECT_EQ(e->getCurrentNote(), 64);
    EXPECT_EQ(e->takeProgramChange(), -1);

    auto plain = makeEngine();
    noteOn(*plain, 60, 10);
    plain->eventQueue.queueEvent(50, 0xC3, 7, 0);
    plain->eventQueue.queueEvent(50, 0xC0, 9, 0);
    noteOn(*plain, 64, 50);
    std::vector<float> pl(100), pr(100);
    plain->render(pl.data(), pr.data(), 100);
    EXPECT_EQ(pl, l);
    EXPECT_EQ(plain->takeProgramChange(), -1);
}

TEST(SynthEngine, VelocityScalesBothEnvelopes) {
    auto e = makeEngine();
    noteOn(*e, 60, 0, 64);
    float l, r;
    e->render(&l, &r, 1);
    EXPECT_EQ(e->getEnvelope(EnvelopeId::Amp).getPeak(), static_cast<float>(64 / 127.0));
    EXPECT_EQ(e->getEnvelope(EnvelopeId::Filter).getPeak(), static_cast<float>(64 / 127.0));
}

TEST(SynthEngine, MixerGains) {
    struct Case {
        float v[3];
        float g[3];
    };
    const Case cases[] = {
        {{0.2f, 0.3f, 0.1f}, {0.2f, 0.3f, 0.1f}},
        {{1.0f, 1.0f, 1.0f}, {1.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f}},
        {{1.0f, 0.5f, 0.0f}, {1.0f / 1.5f, 0.5f / 1.5f, 0.0f}},
        {{0.5f, 0.5f, 0.0f}, {0.5f, 0.5f, 0.0f}},
    };
    for (const Case &c : cases) {
        auto e = std::make_unique<SynthEngine>();
        for (int i = 0; i < 3; ++i)
            e->setOscillatorVolume(i, c.v[i]);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(e->getOscVolume(i), c.v[i]);
            EXPECT_FLOAT_EQ(e->getMixGain(i), c.g[i]) << i;
        }
    }
    auto e = std::make_unique<SynthEngine>();
    e->setOscillatorVolume(3, 1.0f);
    e->setOscillatorVolume(-1, 1.0f);
    EXPECT_EQ(e->getMixGain(0) + e->getMixGain(1) + e->getMixGain(2), 0.0f);
}

// Oscillator 2 at volume 0 is silent but still drives FM; oscillator 3 at volume 0 stands still.
TEST(SynthEngine, FmRunsOscillatorTwoAtVolumeZero) {
    auto plain = makeEngine();
    auto fm = makeEngine();
    fm->setFmAmount(1.0f);
    fm->setWave(1, 3);
    for (SynthEngine *e : {plain.get(), fm.get()})
        noteOn(*e, 57);
    const std::vector<float> a = renderMono(*plain, 2000);
    const std::vector<float> b = renderMono(*fm, 2000);
    EXPECT_EQ(plain->getOsc(1).getPhase(), 0.0f);
    EXPECT_NE(fm->getOsc(1).getPhase(), 0.0f);
    EXPECT_EQ(fm->getOsc(2).getPhase(), 0.0f);
    EXPECT_NE(a, b);
}

// Both LFOs on oscillator 1's pitch: its phase step is phaseInc + 0.0005 * (m1 + m2).
TEST(SynthEngine, BothLfosOnOneTargetAdd) {
    auto e = makeEngine();
    e->setLfoTarget(0, kTargetOsc1Pitch);
    e->setLfoTarget(1, kTargetOsc1Pitch);
    e->setLfoAmount(0, 1.0f);
    e->setLfoAmount(1, 1.0f);
    e->setLfoRate(0, 0.9f);
    e->setLfoRate(1, 0.7f);
    Lfo a, b;
    a.setRate(0.9f);
    b.setRate(0.7f);
    noteOn(*e, 69);
    float l, r;
    float phase = 0.0f;
    for (int n = 0; n < 3000; ++n) {
        const float m1 = a.tick() * 1.0f;
        const float m2 = b.tick() * 1.0f;
        const float offset = (1.0f + 0.0f) * 0.0f * 0.0f + (m1 + m2) * 0.0005f;
        phase = (offset + e->getOsc(0).getPhaseInc()) + phase;
        if (phase >= 1.0f)
            phase -= 1.0f;
        if (phase < 0.0f)
            phase += 1.0f;
        e->render(&l, &r, 1);
        ASSERT_EQ(e->getOsc(0).getPhase(), phase) << n;
    }
    EXPECT_NE(e->getLfo(0).getPosition(), 0.0f);
}

TEST(SynthEngine, CutoffWithoutEnvelopeIsAppliedOnceWhenSounding) {
    auto e = makeEngine();
    e->setBaseCutoff(1000.0f);
    renderMono(*e, 100);
    EXPECT_EQ(e->getFilter().getCutoff(), 22000.0f)
        << "nothing is applied while the voice is silent";
    noteOn(*e, 60);
    float l, r;
    e->render(&l, &r, 1);
    EXPECT_EQ(e->getFilter().getCutoff(), 1000.0f);
    EXPECT_FALSE(e->isCutoffDirty());
    SynthEngineProbe::setFilterCutoff(*e, 5000.0f);
    renderMono(*e, 100);
    EXPECT_EQ(e->getFilter().getCutoff(), 5000.0f) << "applied once, not every sample";
    e->setFilterEnvAmount(0.0f);
    e->render(&l, &r, 1);
    EXPECT_EQ(e->getFilter().getCutoff(), 1000.0f);
}

TEST(SynthEngine, FilterEnvelopeMovesTheCutoffEvery25Samples) {
    auto e = makeEngine();
    e->setBaseCutoff(500.0f);
    e->setFilterEnvAmount(0.5f);
    e->setAttack(EnvelopeId::Filter, 100.0f);
    noteOn(*e, 60, 0, 127);
    Envelope ref;
    ref.setAttack(100.0f);
    ref.gateOn(1.0f);
    float l, r;
    float expected = e->getFilter().getCutoff();
    for (int n = 1; n <= 100; ++n) {
        const float level = ref.tick();
        e->render(&l, &r, 1);
        if (n % 25 == 0)
            expected = level * 0.5f * 10000.0f + 500.0f;
        ASSERT_EQ(e->getFilter().getCutoff(), expected) << n;
    }
    EXPECT_GT(e->getFilter().getCutoff(), 500.0f);
}

TEST(SynthEngine, ShaperRunsOnlyWithAnAmount) {
    auto a = makeEngine();
    auto b = makeEngine();
    b->setShaperAmount(0.0f); // amount 0: bypassed
    auto c = makeEngine();
    c->setShaperAmount(0.48f);
    for (SynthEngine *e : {a.get(), b.get(), c.get()})
        noteOn(*e, 45);
    const std::vector<float> x = renderMono(*a, 3000);
    EXPECT_EQ(x, renderMono(*b, 3000));
    EXPECT_NE(x, renderMono(*c, 3000));
}

// A new engine builds no curve until an amount other than 0 arrives, through either setter and
// after any earlier amounts: each ends up sounding as the amount set once.
TEST(SynthEngine, ShaperSoundsTheSameWhateverAmountsCameBefore) {
    struct Step {
        float amount;
        bool waitFree; // setShaperAmountWithoutWaiting
    };
    const std::vector<std::vector<Step>> cases = {
        {{0.48f, true}},
        {{0.0f, false}, {0.48f, false}},
        {{0.0f, true}, {0.48f, true}},
        {{0.48f, false}, {0.0f, false}, {0.48f, true}},
        {{0.2f, true}, {0.0f, true}, {0.48f, false}},
        {{0.48f, true}, {0.0f, false}, {0.48f, true}},
    };
    auto reference = makeEngine();
    reference->setShaperAmount(0.48f);
    noteOn(*reference, 45);
    const std::vector<float> expected = renderMono(*reference, 3000);
    for (size_t i = 0; i < cases.size(); ++i) {
        auto e = makeEngine();
        for (const Step &step : cases[i]) {
            if (step.waitFree)
                e->setShaperAmountWithoutWaiting(step.amount);
            else
                e->setShaperAmount(step.amount);
        }
        noteOn(*e, 45);
        EXPECT_EQ(renderMono(*e, 3000), expected) << "case " << i;
    }
}

// The audio thread's setter builds nothing, even with the shaper held by another thread, and the
// new amount sounds at once, exactly; the idle loop's build then changes nothing audible.
TEST(SynthEngine, ShaperAmountFromTheAudioThreadSoundsAtOnceAndIsBuiltLater) {
    auto reference = makeEngine();
    reference->setShaperAmount(0.48f);
    noteOn(*reference, 45);
    const std::vector<float> expected = renderMono(*reference, 6000);

    auto e = makeEngine();
    e->setShaperAmount(0.2f);
    {
        shaper_test::HeldShaper held(SynthEngineProbe::shaper(*e));
        e->setShaperAmountWithoutWaiting(0.48f);
    }
    EXPECT_EQ(e->getShaper().curvesComputed(), 1)
        << "nothing was built by the audio thread's setter";
    noteOn(*e, 45);
    std::vector<float> heard = renderMono(*e, 3000);
    EXPECT_EQ(e->getShaper().curvesComputed(), 1) << "nor by rendering";
    EXPECT_TRUE(e->buildShaperCurve());
    EXPECT_FALSE(e->buildShaperCurve()) << "built once";
    EXPECT_EQ(e->getShaper().curvesComputed(), 2);
    const std::vector<float> rest = renderMono(*e, 3000);
    heard.insert(heard.end(), rest.begin(), rest.end());
    EXPECT_EQ(heard, expected);
}

TEST(SynthEngine, ChorusSpreadsTheVoiceOnlyWithDepth) {
    auto e = makeEngine();
    noteOn(*e, 60);
    std::vector<float> l(4000), r(4000);
    e->render(l.data(), r.data(), 4000);
    EXPECT_EQ(l, r);
    e->setChorusDepth(0.7f);
    e->render(l.data(), r.data(), 4000);
    EXPECT_NE(l, r);
}

TEST(SynthEngine, SetWaveClampsToTheBankAndKeepsThePitch) {
    auto e = makeEngine();
    noteOn(*e, 69);
    renderMono(*e, 10);
    const float inc = e->getOsc(0).getPhaseInc();
    e->setWave(0, 99);
    EXPECT_EQ(e->getOsc(0).getWave(), e->getWave(10));
    EXPECT_EQ(e->getOsc(0).getPhaseInc(), inc);
    e->setWave(0, -4);
    EXPECT_EQ(e->getOsc(0).getWave(), e->getWave(0));
    e->setWave(1, 3);
    EXPECT_EQ(e->getOsc(1).getWave(), e->getWave(3));
    e->setWave(3, 3);
    e->setWave(-1, 3);
    EXPECT_EQ(e->getOsc(2).getWave(), e->getWave(0));
}

// The voice judged from its samples alone: pitch from zero crossings, attack and release times
// from the peak of each cycle.
struct Measured {
    double pitch;
    double attackMs; // first time the cycle peaks reach 99% of the sustained peak
    double silentMs; // first time after the note-off that the output stays below 1e-4
};

Measured listen(int rate) {
    auto e = makeEngine();
    if (rate != 44100)
        e->setSampleRate(rate);
    e->setAttack(EnvelopeId::Amp, 100.0f);
    e->setDecay(EnvelopeId::Amp, 1.0f);
    e->setSustain(EnvelopeId::Amp, 1.0f);
    e->setRelease(EnvelopeId::Amp, 200.0f);
    noteOn(*e, 69, 0, 127);
    const int total = rate; // one second
    const int offAt = rate / 2;
    std::vector<float> out = renderMono(*e, offAt, 333);
    noteOff(*e, 69);
    std::vector<float> tail = renderMono(*e, total - offAt, 333);
    out.insert(out.end(), tail.begin(), tail.end());

    Measured m{};
    // Rising zero crossings between 200 and 450 ms, with sub-sample interpolation.
    double first = -1, last = -1;
    int count = 0;
    for (int n = rate / 5; n < rate * 9 / 20; ++n) {
        if (out[n - 1] < 0.0f && out[n] >= 0.0f) {
            const double at = n - 1 + out[n - 1] / (out[n - 1] - out[n]);
            if (first < 0)
                first = at;
            last = at;
            ++count;
        }
    }
    m.pitch = (count - 1) / ((last - first) / rate);
    const int period = rate / 440 + 1;
    float sustained = 0.0f;
    for (int n = offAt - 10 * period; n < offAt; ++n)
        sustained = std::max(sustained, std::fabs(out[n]));
    for (int n = 0; n + period < offAt; ++n) {
        float peak = 0.0f;
        for (int k = n; k < n + period; ++k)
            peak = std::max(peak, std::fabs(out[k]));
        if (peak >= 0.99f * sustained) {
            m.attackMs = 1000.0 * (n + period) / rate;
            break;
        }
    }
    int lastLoud = offAt;
    for (int n = offAt; n < total; ++n)
        if (std::fabs(out[n]) >= 1e-4f)
            lastLoud = n;
    m.silentMs = 1000.0 * (lastLoud - offAt) / rate;
    return m;
}

TEST(SynthEngine, AudioHasThePitchAndEnvelopeTimesAtAnyRate) {
    for (int rate : {44100, 48000, 96000}) {
        SCOPED_TRACE(rate);
        const Measured m = listen(rate);
        EXPECT_NEAR(m.pitch, 440.0, 0.5);
        // The output curve (L^2 + L) / 2 reaches 0.99 at L = 0.9933: just under 100 ms.
        EXPECT_NEAR(m.attackMs, 100.0, 3.0);
        // From level 1 the release reaches 1e-4 output (L about 2e-4) just before 200 ms.
        EXPECT_NEAR(m.silentMs, 200.0, 3.0);
    }
}

TEST(SynthEngine, SampleRateChangeKeepsSettingsAndPhases) {
    auto e = makeEngine();
    e->setSampleRate(48000);
    EXPECT_EQ(e->getOsc(0).getSampleRate(), 48000.0f);
    EXPECT_EQ(e->getLfo(0).getStepPerHz(), 2048.0f / 48000.0f);
    EXPECT_EQ(e->getEnvelope(EnvelopeId::Amp).getSampleRate(), 48000.0f);
    EXPECT_EQ(e->getEnvelope(EnvelopeId::Filter).getSampleRate(), 48000.0f);
    EXPECT_EQ(e->getFilter().getNyquist(), 24000.0f);
    EXPECT_EQ(e->getChorus().getLineA().getSamplesPerMs(), 48.0f);
    EXPECT_EQ(e->getChorus().getLfoB().getStepPerHz(), 2048.0f / 48000.0f);
    EXPECT_FLOAT_EQ(e->getPitchModScale() * 48000.0f, 22.05f);
    EXPECT_FLOAT_EQ(e->getFmRateScale(), 44100.0f / 48000.0f);
    e->setSampleRate(0);
    EXPECT_EQ(e->getSampleRate(), 48000);
    e->setSampleRate(44100);
    EXPECT_EQ(e->getPitchModScale(), 0.0005f);
    EXPECT_EQ(e->getFmRateScale(), 1.0f);
}

TEST(SynthEngine, RenderAndSettersAllocateNothing) {
    auto e = makeEngine();
    e->setChorusDepth(0.5f);
    e->setShaperAmount(0.12f);
    e->setFmAmount(0.4f);
    e->setLfoTarget(0, kTargetOsc1Pitch);
    e->setLfoAmount(0, 0.5f);
    // The chorus lines a new rate needs are made before, off the audio thread.
    e->prepareSampleRate(48000);
    std::vector<float> l(512), r(512);
    armAllocationCounter();
    for (int block = 0; block < 50; ++block) {
        noteOn(*e, 40 + block % 30, block % 200);
        if (block % 3 == 0)
            noteOff(*e, 40 + block % 30, 300);
        e->setWave(block % 3, block % 11);
        e->setOscillatorVolume(block % 3, 0.5f);
        e->setFilterEnvAmount(block % 2 == 0 ? 0.0f : 0.4f);
        if (block == 25)
            e->setSampleRate(48000);
        e->render(l.data(), r.data(), 512);
    }
    EXPECT_EQ(disarmAllocationCounter(), 0);
}

// Whatever rate a host announces, a heavy patch renders finite samples.
TEST(SynthEngine, AnyRateRendersFiniteSamples) {
    for (int rate : {1, 100, 8000, 22050, 192000, 384000}) {
        auto e = makeEngine();
        e->setSampleRate(rate);
        e->setFmAmount(1.0f);
        e->setOscillatorVolume(1, 0.5f);
        e->setWave(0, 3);
        e->setLfoTarget(0, kTargetOsc1Pitch);
        e->setLfoAmount(0, 1.0f);
        e->setChorusDepth(1.0f);
        noteOn(*e, 127);
        noteOff(*e, 127, 3000);
        for (float s : renderMono(*e, 6000))
            ASSERT_TRUE(std::isfinite(s)) << rate;
    }
}

// Waveform and level changes from another thread while audio renders, as an editor or host
// automation makes them: every read stays inside its table, so the output stays finite.
TEST(SynthEngine, WaveChangesRacingRenderStayFinite) {
    auto e = makeEngine();
    e->setOscillatorVolume(1, 0.5f);
    e->setOscillatorVolume(2, 0.5f);
    e->setFmAmount(0.6f);
    std::atomic<bool> stop{false};
    std::thread changer([&] {
        for (int k = 0; !stop.load(); ++k) {
            e->setWave(k % 3, (k * 7) % 11);
            e->setOscillatorVolume(k % 3, (k % 5) * 0.25f);
        }
    });
    std::vector<float> l(256), r(256);
    bool finite = true;
    for (int block = 0; block < 2000 && finite; ++block) {
        if (block % 10 == 0)
            noteOn(*e, 30 + block % 90, block % 200);
        e->render(l.data(), r.data(), 256);
        for (float s : l)
            finite = finite && std::isfinite(s);
    }
    stop = true;
    changer.join();
    EXPECT_TRUE(finite);
}

// --- The render loop against a plain per-sample reading of the voice -------------------------

// The voice read plainly, one sample at a time, on units of its own: the oracle the engine's
// run-based render must match to the bit. It is built and set as the engine is, with the same
// setters, and takes its events off its queue one sample at a time.
class PlainVoice {
public:
    MidiEventQueue eventQueue;

    PlainVoice() {
        for (int i = 0; i < kBuiltinWaveCount; ++i)
            waves[i] = builtin_wave(i);
        for (WaveOscillator &o : osc) {
            o.setWave(waves[0].get());
            o.setSampleRate(44100);
            o.setFrequency(440.0f);
        }
        shaper.setAmount(6.0f);
        lfo[0].setRate(0.2f);
        lfo[1].setRate(0.1f);
    }

    void setSampleRate(int rate) {
        for (WaveOscillator &o : osc)
            o.setSampleRate(rate);
        for (Envelope *env : {&ampEnv, &filterEnv})
            env->setSampleRate(rate);
        filter.setSampleRate(rate);
        for (Lfo &l : lfo)
            l.setSampleRate(rate);
        chorus.setSampleRate(rate);
        fmRateScale = rate == 44100 ? 1.0f : static_cast<float>(44100.0 / rate);
        pitchModScale = rate == 44100 ? 0.0005f : static_cast<float>(0.0005 * 44100.0 / rate);
        cutoffDirty = true;
    }
    void setOscillatorVolume(int i, float v) {
        oscVolume[i] = v;
        const float total = oscVolume[0] + oscVolume[1] + oscVolume[2];
        for (int k = 0; k < 3; ++k)
            mixGain[k] = total < 1.0f ? oscVolume[k] : oscVolume[k] / total;
    }
    void setWave(int i, int wave) { osc[i].setWave(waves[std::min(std::max(wave, 0), 10)].get()); }
    void setOscillatorRange(int i, float semitones) { osc[i].setRange(semitones); }
    void setOscillatorFine(int i, float semitones) { osc[i].setFine(semitones); }
    void setFmAmount(float amount) { fmAmount = amount / 20.0f; }
    void setLfoTarget(int i, int target) { lfoTarget[i] = target; }
    void setLfoAmount(int i, float amount) { lfoAmount[i] = amount; }
    void setLfoRate(int i, float hz) { lfo[i].setRate(hz); }
    void setAttack(EnvelopeId env, float ms) { envelope(env).setAttack(ms); }
    void setDecay(EnvelopeId env, float ms) { envelope(env).setDecay(ms); }
    void setSustain(EnvelopeId env, float level) { envelope(env).setSustain(level); }
    void setRelease(EnvelopeId env, float ms) { envelope(env).setRelease(ms); }
    void setFilterEnvAmount(float amount) {
        filterEnvAmount = amount;
        cutoffDirty = true;
    }
    void setBaseCutoff(float hz) {
        baseCutoff = hz;
        cutoffDirty = true;
    }
    void setFilterResonance(float damping) { filter.setResonance(damping); }
    void setShaperAmount(float amount) {
        shaperAmount = amount * 25.0f;
        shaper.setAmount(shaperAmount);
    }
    void setChorusDepth(float depth) { chorus.setDepth(depth); }
    void setChorusRange(float range) { chorus.setDelays(range * 51.67f, range * 46.23f); }
    void setChorusRate(float hz) { chorus.setRates(hz, hz * 0.87f); }

    void render(float *left, float *right, int frames) {
        for (int i = 0; i < frames; ++i) {
            while (const QueuedEvent *ev = eventQueue.takeDue())
                fire(*ev);
            eventQueue.wait(1);
            const float s = ampEnv.isActive() ? voice() : 0.0f;
            float l = s, r = s;
            if (chorus.getDepth() != 0.0f) {
                const float *out = chorus.process(s);
                l = out[0];
                r = out[1];
            }
            left[i] = l;
            right[i] = r;
        }
    }

private:
    Envelope &envelope(EnvelopeId env) { return env == EnvelopeId::Amp ? ampEnv : filterEnv; }

    void fire(const QueuedEvent &ev) {
        const int kind = ev.status & 0xF0, note = ev.data1 % 128, vel = ev.data2 % 128;
        if (kind == 0x90 && vel != 0) {
            currentNote = note;
            for (WaveOscillator &o : osc)
                o.setNote(note);
            for (Envelope *env : {&ampEnv, &filterEnv})
                env->gateOn(static_cast<float>(vel / 127.0));
        } else if ((kind == 0x80 || kind == 0x90) && note == currentNote) {
            currentNote = -1;
            for (Envelope *env : {&ampEnv, &filterEnv})
                env->gateOff();
        }
    }

    // The sum of both LFOs' outputs aimed at target k.
    float mod(int k, float m1, float m2) const {
        return (lfoTarget[0] == k ? m1 : 0.0f) + (lfoTarget[1] == k ? m2 : 0.0f);
    }

    float voice() {
        const float m1 = lfo[0].tick() * lfoAmount[0];
        const float m2 = lfo[1].tick() * lfoAmount[1];
        const float p = pitchModScale;
        float o3 = 0.0f;
        if (oscVolume[2] != 0.0f)
            o3 = osc[2].render(mod(7, m1, m2) * p);
        o3 = o3 * (1.0f + mod(4, m1, m2));
        float o2 = 0.0f;
        if (oscVolume[1] != 0.0f || fmAmount != 0.0f)
            o2 = osc[1].render(mod(6, m1, m2) * p);
        o2 = o2 * (1.0f + mod(3, m1, m2));
        float o1 = 0.0f;
        if (oscVolume[0] != 0.0f)
            o1 = osc[0].render((1.0f + mod(1, m1, m2)) * (fmAmount * fmRateScale) * o2 +
                               mod(5, m1, m2) * p);
        o1 = o1 * (1.0f + mod(2, m1, m2));
        float s = o3 * mixGain[2] + o2 * mixGain[1] + o1 * mixGain[0];
        if (filterEnvAmount != 0.0f) {
            const float env = filterEnv.tick();
            if (--cutoffCountdown == 0) {
                filter.setCutoff(env * filterEnvAmount * 10000.0f + baseCutoff);
                cutoffCountdown = 25;
            }
        } else if (cutoffDirty) {
            filter.setCutoff(baseCutoff);
            cutoffDirty = false;
        }
        if (shaperAmount != 0.0f)
            s = shaper.process(s);
        return filter.process(ampEnv.tick() * s);
    }

    BuiltinWavePtr waves[kBuiltinWaveCount];
    WaveOscillator osc[3];
    float oscVolume[3] = {}, mixGain[3] = {};
    Envelope ampEnv, filterEnv;
    WaveShaper shaper;
    ResonantFilter filter;
    Lfo lfo[2];
    Chorus chorus;
    float filterEnvAmount = 0.0f, baseCutoff = 0.0f, shaperAmount = 0.0f, fmAmount = 0.0f;
    int cutoffCountdown = 25;
    bool cutoffDirty = true;
    float lfoAmount[2] = {};
    int lfoTarget[2] = {};
    int currentNote = -1;
    float fmRateScale = 1.0f, pitchModScale = 0.0005f;
};

// Named patches whose every sample is pinned below.
PatchValues namedPatch(const std::string &name) {
    PatchValues p = {
        {Param::Attack, 0.1f},     {Param::Decay, 0.4f},     {Param::Sustain, 0.6f},
        {Param::Release, 0.3f},    {Param::FilterRes, 0.3f}, {Param::FilterFreq, 0.5f},
        {Param::Osc1Volume, 1.0f}, {Param::Osc1Wave, 0.3f}, // sawtooth
        {Param::Osc1Range, 0.5f},  {Param::Osc2Range, 0.5f}, {Param::Osc3Range, 0.5f},
        {Param::Osc1Fine, 0.5f},   {Param::Osc2Fine, 0.5f},  {Param::Osc3Fine, 0.5f},
    };
    if (name == "saw")
        return p;
    p.set({
        {Param::FilterAttack, 0.2f},
        {Param::FilterDecay, 0.5f},
        {Param::FilterSustain, 0.3f},
        {Param::FilterRelease, 0.4f},
        {Param::FilterEnvAmt, 0.6f},
    });
    if (name == "saw filter env")
        return p;
    // The heavy patch: three waves, FM, both LFOs on pitch, shaper, filter envelope, chorus.
    p.set({
        {Param::ChorusDepth, 0.6f},       {Param::ChorusRange, 0.5f},
        {Param::ChorusFreq, 0.4f},        {Param::Lfo1Target, 5.0f / 7.0f}, // osc 1 pitch
        {Param::Lfo1Amount, 0.8f},        {Param::Lfo1Freq, 0.7f},
        {Param::Lfo2Target, 6.0f / 7.0f}, // osc 2 pitch
        {Param::Lfo2Amount, 0.6f},        {Param::Lfo2Freq, 0.3f},
        {Param::Osc1FmAmount, 0.4f},      {Param::Osc2Volume, 0.7f},
        {Param::Osc2Wave, 0.2f}, // square
        {Param::Osc2Range, 0.75f},        {Param::Osc2Fine, 0.6f},
        {Param::Osc3Volume, 0.5f},        {Param::Osc3Wave, 0.75f}, // square10
        {Param::Osc3Range, 0.0f},         {Param::Osc3Fine, 0.3f},
        {Param::ShaperAmount, 0.3f},
    });
    if (name == "heavy")
        return p;
    // Volume and FM routing by LFO, osc 3 pitch, wave with a triangle.
    return p.set({
        {Param::Lfo1Target, 2.0f / 7.0f}, // osc 1 vol
        {Param::Lfo2Target, 1.0f},        // osc 3 pitch
        {Param::Osc3Wave, 0.1f},          // triangle
        {Param::Osc1Wave, 0.0f},          // sine
        {Param::Osc2Wave, 0.5f},          // half_sine
    });
}

struct Event {
    int delta;
    unsigned char status, data1, data2;
};

// A phrase over blocks of varying size: notes, overlaps, retriggers, releases, silence.
std::vector<std::vector<Event>> phrase(unsigned seed, int blocks) {
    std::mt19937 rng(seed);
    std::vector<std::vector<Event>> out(blocks);
    int held = -1;
    for (auto &b : out) {
        const int count = static_cast<int>(rng() % 4);
        std::vector<int> offsets;
        for (int k = 0; k < count; ++k)
            offsets.push_back(static_cast<int>(rng() % 200));
        std::sort(offsets.begin(), offsets.end());
        for (int d : offsets) {
            const int r = static_cast<int>(rng() % 10);
            if (r < 5 || held < 0) {
                held = 24 + static_cast<int>(rng() % 80);
                b.push_back({d, 0x90, static_cast<unsigned char>(held),
                             static_cast<unsigned char>(1 + rng() % 127)});
            } else if (r < 9) {
                b.push_back({d, 0x80, static_cast<unsigned char>(held), 0});
                held = -1;
            } else {
                b.push_back({d, 0xB0, 1, 64});
            }
        }
    }
    return out;
}

// Renders the phrase block by block (block sizes 200..711) with either loop.
// A setting changed between blocks, as automation would: envelope setters then act on the
// velocity of the sounding note (decay steps may turn negative), waves change under a note.
template <typename Voice> void tweak(Voice &e, std::mt19937 &rng) {
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const float v = unit(rng);
    const EnvelopeId env = rng() % 2 == 0 ? EnvelopeId::Amp : EnvelopeId::Filter;
    switch (rng() % 10) {
    case 0:
        e.setSustain(env, v);
        break;
    case 1:
        e.setDecay(env, timeByHand(v, 1000.0f));
        break;
    case 2:
        e.setAttack(env, timeByHand(v, 1000.0f));
        break;
    case 3:
        e.setRelease(env, timeByHand(v, 2000.0f));
        break;
    case 4:
        e.setWave(static_cast<int>(rng() % 3), static_cast<int>(rng() % 11));
        break;
    case 5:
        e.setOscillatorVolume(static_cast<int>(rng() % 3), v < 0.3f ? 0.0f : v);
        break;
    case 6:
        e.setFmAmount(v < 0.5f ? 0.0f : v);
        break;
    case 7:
        e.setLfoTarget(0, static_cast<int>(rng() % 8));
        e.setLfoAmount(1, v);
        break;
    case 8:
        e.setFilterEnvAmount(v < 0.5f ? 0.0f : v);
        e.setBaseCutoff(v * 18000.0f);
        break;
    default:
        e.setChorusDepth(v < 0.3f ? 0.0f : v);
        break;
    }
}

template <typename Voice>
std::vector<float> playOn(const PatchValues &p, unsigned seed, int rate, bool tweaks) {
    auto e = std::make_unique<Voice>();
    if (rate != 44100)
        e->setSampleRate(rate);
    setPatchByHand(*e, p);
    std::mt19937 rng(seed * 7 + 1);
    std::mt19937 tweakRng(seed * 13 + 5);
    std::vector<float> out;
    std::vector<float> l(1024), r(1024);
    for (const auto &block : phrase(seed, 60)) {
        if (tweaks)
            tweak(*e, tweakRng);
        for (const Event &ev : block)
            e->eventQueue.queueEvent(ev.delta, ev.status, ev.data1, ev.data2);
        const int frames = 200 + static_cast<int>(rng() % 512);
        e->render(l.data(), r.data(), frames);
        for (int n = 0; n < frames; ++n) {
            out.push_back(l[n]);
            out.push_back(r[n]);
        }
    }
    return out;
}

// The phrase through the engine, or through the plain per-sample reading when reference is set.
std::vector<float> play(const PatchValues &p, unsigned seed, bool reference, int rate = 44100,
                        bool tweaks = false) {
    return reference ? playOn<PlainVoice>(p, seed, rate, tweaks)
                     : playOn<SynthEngine>(p, seed, rate, tweaks);
}

uint64_t fnv1a(const std::vector<float> &v) {
    uint64_t h = 1469598103934665603ull;
    for (float f : v) {
        uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        for (int k = 0; k < 4; ++k) {
            h ^= (bits >> (8 * k)) & 0xFF;
            h *= 1099511628211ull;
        }
    }
    return h;
}

bool sameBits(const std::vector<float> &a, const std::vector<float> &b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

TEST(SynthEngineRender, MatchesThePlainLoopOnNamedPatches) {
    for (const char *name : {"saw", "saw filter env", "heavy", "routing"}) {
        SCOPED_TRACE(name);
        const PatchValues p = namedPatch(name);
        const std::vector<float> a = play(p, 11, false);
        EXPECT_TRUE(sameBits(a, play(p, 11, true)));
        EXPECT_NE(firstNonZero(a), -1);
    }
}

TEST(SynthEngineRender, MatchesThePlainLoopOnRandomPatches) {
    std::mt19937 rng(2024);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int trial = 0; trial < 24; ++trial) {
        PatchValues p;
        for (int i = 0; i < kNumParams; ++i)
            p.data()[i] = unit(rng);
        // Exact zeros matter: they switch units off.
        for (Param k : {Param::ChorusDepth, Param::Lfo1Amount, Param::Lfo2Amount,
                        Param::FilterEnvAmt, Param::Osc1Volume, Param::Osc1FmAmount,
                        Param::Osc2Volume, Param::Osc3Volume, Param::ShaperAmount})
            if (rng() % 3 == 0)
                p[k] = 0.0f;
        for (Param k : {Param::Lfo1Target, Param::Lfo2Target})
            p[k] = static_cast<float>(rng() % 8) / 7.0f;
        const int rate = trial % 6 == 5 ? 48000 : 44100;
        SCOPED_TRACE(trial);
        const bool tweaks = trial % 2 == 1;
        EXPECT_TRUE(sameBits(play(p, 100 + trial, false, rate, tweaks),
                             play(p, 100 + trial, true, rate, tweaks)));
    }
}

// Every sample of four patches over a phrase, pinned: any change to the arithmetic of the voice
// or its units shows up here.
TEST(SynthEngineRender, GoldenChecksums) {
    struct Golden {
        const char *name;
        uint64_t hash;
    };
    const Golden goldens[] = {
        {"saw", 9683527030449922319ull},
        {"saw filter env", 6138250959131927367ull},
        {"heavy", 16426056894062770761ull},
        {"routing", 13371278833461447684ull},
    };
    for (const Golden &g : goldens)
        EXPECT_EQ(fnv1a(play(namedPatch(g.name), 11, false)), g.hash) << g.name;
}

// A note, seconds of silence (long enough for the chorus lines to hold only zeros: the idle
// instance's cheap path) with the chorus switched off and on and its settings moved, then a new
// note, in blocks of 100 to 699 frames.
template <typename Voice> std::vector<float> playAcrossSilence(const PatchValues &p) {
    auto e = std::make_unique<Voice>();
    setPatchByHand(*e, p);
    std::vector<float> out;
    std::vector<float> l(700), r(700);
    for (int block = 0, clock = 0; clock < 6 * 44100; ++block) {
        const int frames = 100 + (block * 37) % 600;
        if (block == 0)
            e->eventQueue.queueEvent(3, 0x90, 45, 100);
        if (block == 20)
            e->eventQueue.queueEvent(11, 0x80, 45, 0);
        if (block == 200)
            e->setChorusDepth(0.0f);
        if (block == 260) {
            e->setChorusDepth(0.9f);
            e->setChorusRange(0.8f);
        }
        if (block == 400)
            e->setChorusDepth(0.3f);
        if (block == 600)
            e->eventQueue.queueEvent(frames - 1, 0x90, 57, 90);
        if (block == 640)
            e->eventQueue.queueEvent(0, 0x80, 57, 0);
        e->render(l.data(), r.data(), frames);
        for (int n = 0; n < frames; ++n) {
            out.push_back(l[n]);
            out.push_back(r[n]);
        }
        clock += frames;
    }
    return out;
}

// Every sample across the silence, the first note after it included, equals the plain loop's.
TEST(SynthEngineRender, LongSilenceLeavesTheNextNotesAsThePlainLoopPlaysThem) {
    for (const char *name : {"heavy", "routing"}) {
        SCOPED_TRACE(name);
        const PatchValues p = namedPatch(name);
        const std::vector<float> played = playAcrossSilence<SynthEngine>(p);
        const std::vector<float> plain = playAcrossSilence<PlainVoice>(p);
        ASSERT_EQ(played.size(), plain.size());
        size_t first = played.size();
        for (size_t i = 0; i < played.size() && first == played.size(); ++i) {
            if (std::memcmp(&played[i], &plain[i], sizeof(float)) != 0)
                first = i;
        }
        EXPECT_EQ(first, played.size()) << "first difference at frame " << first / 2;
        // The second note sounds after the silence, which had ended in exact zeros.
        EXPECT_NE(firstNonZero(std::vector<float>(played.begin() + 2 * 150000, played.end())), -1);
    }
}

// Going to another rate and back re-derives exactly the constants of 44100 Hz.
TEST(SynthEngineRender, RateRoundTripIsBitExact) {
    const PatchValues p = namedPatch("heavy");
    auto a = std::make_unique<SynthEngine>();
    auto b = std::make_unique<SynthEngine>();
    b->setSampleRate(48000);
    b->setSampleRate(44100);
    setPatchByHand(*a, p);
    setPatchByHand(*b, p);
    b->setSampleRate(96000);
    b->setSampleRate(44100);
    std::vector<float> la(4096), ra(4096), lb(4096), rb(4096);
    for (SynthEngine *e : {a.get(), b.get()})
        noteOn(*e, 50, 7);
    a->render(la.data(), ra.data(), 4096);
    b->render(lb.data(), rb.data(), 4096);
    EXPECT_TRUE(std::memcmp(la.data(), lb.data(), la.size() * sizeof(float)) == 0);
    EXPECT_TRUE(std::memcmp(ra.data(), rb.data(), ra.size() * sizeof(float)) == 0);
}

// --- Level bound of the resonant filter under modulation ---------------------------------------

// A fixed section of the sharpest resonance (Q 20) gives about 25 for a full-scale square at its
// cutoff; switching its coefficients every 25 samples must not pump it beyond +30 dBFS.
constexpr float kThirtyDecibels = 31.622776f;

const int kHostRates[] = {8000,  11025, 16000,  22050,  32000,  44100, 48000,
                          88200, 96000, 176400, 192000, 352800, 384000};

// Peak of the voice over frames samples, or infinity once a sample is not finite. The chorus is
// off (it adds a delayed copy of the voice), so this is the filter's own output.
float renderPeak(SynthEngine &e, int frames) {
    std::vector<float> l(256), r(256);
    float peak = 0.0f;
    for (int done = 0; done < frames; done += 256) {
        e.render(l.data(), r.data(), 256);
        for (float s : l) {
            if (!std::isfinite(s))
                return INFINITY;
            peak = std::max(peak, std::fabs(s));
        }
    }
    return peak;
}

// Legato notes up the keyboard with loud and soft velocities, so that the filter envelope
// retriggers and the cutoff jumps between its base and the top of its range, at every host rate:
// near Nyquist where the range reaches it, and at low angles, where a quick envelope drops the
// cutoff under a ringing section.
TEST(SynthEngineFilterBound, KeyboardRunsStayWithinThirtyDecibels) {
    struct Setting {
        int wave; // 3 sawtooth, 2 square
        // shaper is the curve's amount, 0 to 25
        float damping, baseCutoff, envAmount, attackMs, decayMs, shaper;
        int softVelocity;
    };
    const Setting kSettings[] = {
        {3, 0.05f, 1400.0f, 1.0f, 5.0f, 300.0f, 0.0f, 50},
        {3, 0.05f, 50.0f, 1.0f, 2.5f, 300.0f, 0.0f, 50},
        {2, 0.05f, 50.0f, 0.7f, 40.0f, 300.0f, 0.0f, 50},
        {2, 0.05f, 4000.0f, 1.0f, 40.0f, 300.0f, 0.0f, 50},
        {3, 0.05f, 13000.0f, 1.0f, 2.5f, 300.0f, 0.0f, 50},
        {2, 0.2f, 9000.0f, 0.7f, 2.5f, 300.0f, 0.0f, 50},
        {3, 0.05f, 18000.0f, 0.3f, 400.0f, 300.0f, 0.0f, 50},
        {2, 0.05f, 350.0f, 0.6f, 2.5f, 2.5f, 14.0f, 10},
        {2, 0.05f, 1200.0f, 0.3f, 10.0f, 10.0f, 14.0f, 10},
    };
    for (int rate : kHostRates) {
        for (const Setting &s : kSettings) {
            SCOPED_TRACE(testing::Message()
                         << rate << " Hz, wave " << s.wave << ", damping " << s.damping
                         << ", cutoff " << s.baseCutoff << ", amount " << s.envAmount << ", attack "
                         << s.attackMs << ", shaper " << s.shaper);
            auto e = std::make_unique<SynthEngine>();
            e->setSampleRate(rate);
            e->setChorusDepth(0.0f);
            e->setOscillatorVolume(0, 1.0f);
            e->setWave(0, s.wave);
            e->setAttack(EnvelopeId::Amp, 2.5f);
            e->setSustain(EnvelopeId::Amp, 1.0f);
            e->setAttack(EnvelopeId::Filter, s.attackMs);
            e->setDecay(EnvelopeId::Filter, s.decayMs);
            e->setSustain(EnvelopeId::Filter, 1.0f);
            e->setFilterResonance(s.damping);
            e->setBaseCutoff(s.baseCutoff);
            e->setFilterEnvAmount(s.envAmount);
            e->setShaperAmount(s.shaper / SynthEngine::kShaperAmountScale);
            float peak = 0.0f;
            for (int note = 12; note < 128 && peak <= kThirtyDecibels; note += 3) {
                noteOn(*e, note, 0, note % 2 == 0 ? 127 : s.softVelocity);
                peak = std::max(peak, renderPeak(*e, rate / 20));
            }
            EXPECT_LE(peak, kThirtyDecibels);
        }
    }
}

// Random patches played one after another in one instance, the filter state carried across
// them. Volume targets of the LFOs are left out: they lift the filter's input above full scale.
TEST(SynthEngineFilterBound, RandomPatchesStayWithinThirtyDecibels) {
    for (int rate : {8000, 22050, 44100, 48000, 96000}) {
        SCOPED_TRACE(rate);
        auto e = std::make_unique<SynthEngine>();
        e->setSampleRate(rate);
        std::mt19937 rng(static_cast<unsigned>(rate));
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        const float kSafeTargets[] = {0.0f, 1.0f / 7.0f, 5.0f / 7.0f, 6.0f / 7.0f, 1.0f};
        float peak = 0.0f;
        for (int patch = 0; patch < 100 && peak <= kThirtyDecibels; ++patch) {
            PatchValues p;
            for (int i = 0; i < kNumParams; ++i)
                p.data()[i] = unit(rng);
            // Often the sharpest resonance, the deepest envelope and sustains at the top.
            if (rng() % 2 == 0)
                p[Param::FilterRes] = 1.0f;
            if (rng() % 2 == 0)
                p[Param::FilterEnvAmt] = 1.0f;
            if (rng() % 2 == 0)
                p[Param::Sustain] = p[Param::FilterSustain] = 1.0f;
            if (rng() % 2 == 0)
                p[Param::FilterAttack] = 0.0f;
            p[Param::ChorusDepth] = 0.0f;
            p[Param::Lfo1Target] = kSafeTargets[rng() % 5];
            p[Param::Lfo2Target] = kSafeTargets[rng() % 5];
            setPatchByHand(*e, p);
            for (int n = 0; n < 24; ++n) {
                noteOn(*e, 12 + static_cast<int>(rng() % 110), static_cast<int>(rng() % 256),
                       1 + static_cast<int>(rng() % 127));
                peak = std::max(peak, renderPeak(*e, rate / 40 + static_cast<int>(rng() % 2048)));
            }
            EXPECT_LE(peak, kThirtyDecibels) << "patch " << patch;
        }
    }
}

// The filter at its bound, and the chorus adding its lines to it: the cutoff jumping between 3600
// and 16200 Hz every 32 samples under the sharpest resonance. Neither channel passes the bound
// or leaves the finite numbers, whatever the depth, at every host rate.
TEST(SynthEngineFilterBound, ChorusKeepsTheOutputWithinThirtyDecibels) {
    for (int rate : {44100, 48000, 96000}) {
        for (float depth : {0.5f, 1.0f, 1e30f, INFINITY, NAN}) {
            SCOPED_TRACE(testing::Message() << rate << " Hz, chorus depth " << depth);
            auto e = std::make_unique<SynthEngine>();
            e->setSampleRate(rate);
            e->setOscillatorVolume(0, 1.0f);
            e->setWave(0, 3);
            e->setAttack(EnvelopeId::Amp, 2.5f);
            e->setSustain(EnvelopeId::Amp, 1.0f);
            e->setFilterResonance(0.05f);
            e->setChorusDepth(depth);
            std::vector<float> l(32), r(32);
            float peak = 0.0f;
            for (int note = 36; note <= 72; note += 12) {
                noteOn(*e, note, 0, 127);
                for (int block = 0; block < 1400 && peak <= kThirtyDecibels; ++block) {
                    e->setBaseCutoff(block % 2 == 0 ? 3600.0f : 16200.0f);
                    e->render(l.data(), r.data(), 32);
                    for (int k = 0; k < 32; ++k) {
                        for (float s : {l[k], r[k]})
                            peak = std::isfinite(s) ? std::max(peak, std::fabs(s)) : INFINITY;
                    }
                }
            }
            EXPECT_LE(peak, kThirtyDecibels);
        }
    }
}

} // namespace
