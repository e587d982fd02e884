// Tests of the voice: construction, event timing, note priority, mixer and modulation routing,
// cutoff updates, sample-rate changes, and the render loop against a plain per-sample reading.
#include "engine/synth_engine.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

// Counts every allocation of this test program, so that a test can assert that the audio path
// allocates nothing.
namespace {
std::atomic<long> allocations{0};
// Out of line, so that the compiler does not pair a new-expression with free().
[[gnu::noinline]] void release(void *p) noexcept {
    std::free(p);
}
} // namespace

void *operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void *p = std::malloc(size != 0 ? size : 1))
        return p;
    throw std::bad_alloc();
}
void *operator new[](std::size_t size) {
    return operator new(size);
}
void operator delete(void *p) noexcept {
    release(p);
}
void operator delete[](void *p) noexcept {
    release(p);
}
void operator delete(void *p, std::size_t) noexcept {
    release(p);
}
void operator delete[](void *p, std::size_t) noexcept {
    release(p);
}

namespace {

std::unique_ptr<SynthEngine> makeEngine() {
    auto e = std::make_unique<SynthEngine>();
    e->filter.setResonance(1.0f);
    e->setBaseCutoff(18000.0f);
    e->chorus.depth = 0.0f;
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
    ASSERT_EQ(e->waveCount, 11);
    for (int i = 0; i < 11; ++i)
        EXPECT_STREQ(e->waves[i]->waveName, names[i]);
    for (const WaveOscillator &o : e->osc) {
        EXPECT_EQ(o.wave, e->waves[0].get());
        EXPECT_EQ(o.phaseInc, 440.0f * (1.0f / 44100.0f));
        EXPECT_EQ(o.phase, 0.0f);
    }
    EXPECT_EQ(e->currentNote, -1);
    EXPECT_EQ(e->cutoffCountdown, 25);
    EXPECT_TRUE(e->cutoffDirty);
    EXPECT_EQ(e->shaperAmount, 0.0f);
    EXPECT_EQ(e->lfo1.step, 0.2f * (2048.0f / 44100.0f));
    EXPECT_EQ(e->lfo2.step, 0.1f * (2048.0f / 44100.0f));
    EXPECT_FALSE(e->ampEnv.isActive());
    EXPECT_FALSE(e->eventQueue.active);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(e->oscVolume[i], 0.0f);
        EXPECT_EQ(e->mixGain[i], 0.0f);
    }
}

TEST(SynthEngine, SilenceWithoutEventsAndNothingAdvances) {
    auto e = makeEngine();
    e->chorus.depth = 0.5f;
    const float lfoPosition = e->lfo1.position;
    const std::vector<float> out = renderMono(*e, 5000);
    for (float s : out)
        ASSERT_EQ(s, 0.0f);
    EXPECT_EQ(e->lfo1.position, lfoPosition);
    EXPECT_EQ(e->osc[0].phase, 0.0f);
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
        t.stage.push_back(e.ampEnv.stage);
        t.note.push_back(e.currentNote);
    }
    return t;
}

TEST(SynthEngine, CountdownMovesOnceEachSample) {
    auto e = makeEngine();
    e->ampEnv.setRelease(100.0f);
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
        {"controller does not release",
         {{0x90, 60, 100}, {0xB0, 60, 0}, {0xB0, 123, 0}},
         60,
         true,
         60},
    };
    for (const PriorityCase &c : cases) {
        SCOPED_TRACE(c.name);
        auto e = makeEngine();
        for (const Msg &m : c.events)
            e->eventQueue.queueEvent(0, m.status, m.data1, m.data2);
        float l, r;
        e->render(&l, &r, 1);
        EXPECT_EQ(e->currentNote, c.note);
        EXPECT_EQ(e->ampEnv.stage == EnvStage::Attack, c.sounds);
        const float hz = c.pitchOf < 0 ? 440.0f : noteToFrequency(static_cast<float>(c.pitchOf));
        for (const WaveOscillator &o : e->osc)
            EXPECT_EQ(o.phaseInc, hz * (1.0f / 44100.0f));
    }
}

// A full queue refuses only the newest event: every event already waiting still fires.
TEST(SynthEngine, FullQueueKeepsEveryWaitingEvent) {
    auto e = makeEngine();
    int accepted = 0;
    for (int k = 0; k < MidiEventQueue::kSize - 1; ++k)
        accepted += e->eventQueue.queueEvent(k / 4, 0x90, static_cast<unsigned char>(k % 100), 100);
    EXPECT_EQ(accepted, MidiEventQueue::kSize - 1);
    EXPECT_FALSE(e->eventQueue.queueEvent(300, 0x80, 1, 0));
    const Trace t = trace(*e, 300);
    // Events 1016..1019 fire at sample 254, the last three (1020..1022) at sample 255.
    EXPECT_EQ(t.note[254], 1019 % 100);
    EXPECT_EQ(t.note[255], (MidiEventQueue::kSize - 2) % 100) << "the last waiting event fired";
    EXPECT_FALSE(e->eventQueue.active);
    EXPECT_EQ(e->eventQueue.nextDue, e->eventQueue.nextFree);
}

// An event whose offset lies before its predecessor's, or below 0, fires right after its
// predecessor, and the events behind it keep their timing.
TEST(SynthEngine, OutOfOrderAndNegativeOffsetsStillFire) {
    auto e = makeEngine();
    e->ampEnv.setRelease(500.0f);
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
    EXPECT_EQ(e->currentNote, 60);
    EXPECT_NE(e->ampEnv.stage, EnvStage::Release);
    noteOff(*e, 60, 100);
    noteOn(*e, 67, 200);
    e->clearEvents();
    EXPECT_EQ(e->currentNote, -1);
    EXPECT_EQ(e->ampEnv.stage, EnvStage::Release);
    EXPECT_EQ(e->filterEnv.stage, EnvStage::Release);
    const Trace t = trace(*e, 300);
    EXPECT_EQ(t.note[299], -1) << "a dropped event fired";
    noteOn(*e, 62, 3);
    const Trace u = trace(*e, 4);
    EXPECT_EQ(u.note[2], -1);
    EXPECT_EQ(u.note[3], 62);
}

TEST(SynthEngine, VelocityScalesBothEnvelopes) {
    auto e = makeEngine();
    noteOn(*e, 60, 0, 64);
    float l, r;
    e->render(&l, &r, 1);
    EXPECT_EQ(e->ampEnv.peak, static_cast<float>(64 / 127.0));
    EXPECT_EQ(e->filterEnv.peak, static_cast<float>(64 / 127.0));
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
            EXPECT_EQ(e->oscVolume[i], c.v[i]);
            EXPECT_FLOAT_EQ(e->mixGain[i], c.g[i]) << i;
        }
    }
    auto e = std::make_unique<SynthEngine>();
    e->setOscillatorVolume(3, 1.0f);
    e->setOscillatorVolume(-1, 1.0f);
    EXPECT_EQ(e->mixGain[0] + e->mixGain[1] + e->mixGain[2], 0.0f);
}

// Oscillator 2 at volume 0 is silent but still drives FM; oscillator 3 at volume 0 stands still.
TEST(SynthEngine, FmRunsOscillatorTwoAtVolumeZero) {
    auto plain = makeEngine();
    auto fm = makeEngine();
    fm->fmAmount = 0.05f;
    fm->setWave(1, 3);
    for (SynthEngine *e : {plain.get(), fm.get()})
        noteOn(*e, 57);
    const std::vector<float> a = renderMono(*plain, 2000);
    const std::vector<float> b = renderMono(*fm, 2000);
    EXPECT_EQ(plain->osc[1].phase, 0.0f);
    EXPECT_NE(fm->osc[1].phase, 0.0f);
    EXPECT_EQ(fm->osc[2].phase, 0.0f);
    EXPECT_NE(a, b);
}

// Both LFOs on oscillator 1's pitch: its phase step is phaseInc + 0.0005 * (m1 + m2).
TEST(SynthEngine, BothLfosOnOneTargetAdd) {
    auto e = makeEngine();
    e->lfo1Target = kTargetOsc1Pitch;
    e->lfo2Target = kTargetOsc1Pitch;
    e->lfo1Amount = 1.0f;
    e->lfo2Amount = 1.0f;
    e->lfo1.setRate(0.9f);
    e->lfo2.setRate(0.7f);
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
        phase = (offset + e->osc[0].phaseInc) + phase;
        if (phase >= 1.0f)
            phase -= 1.0f;
        if (phase < 0.0f)
            phase += 1.0f;
        e->render(&l, &r, 1);
        ASSERT_EQ(e->osc[0].phase, phase) << n;
    }
    EXPECT_NE(e->lfo1.position, 0.0f);
}

TEST(SynthEngine, CutoffWithoutEnvelopeIsAppliedOnceWhenSounding) {
    auto e = makeEngine();
    e->setBaseCutoff(1000.0f);
    renderMono(*e, 100);
    EXPECT_EQ(e->filter.cutoff, 22000.0f) << "nothing is applied while the voice is silent";
    noteOn(*e, 60);
    float l, r;
    e->render(&l, &r, 1);
    EXPECT_EQ(e->filter.cutoff, 1000.0f);
    EXPECT_FALSE(e->cutoffDirty);
    e->filter.setCutoff(5000.0f);
    renderMono(*e, 100);
    EXPECT_EQ(e->filter.cutoff, 5000.0f) << "applied once, not every sample";
    e->setFilterEnvAmount(0.0f);
    e->render(&l, &r, 1);
    EXPECT_EQ(e->filter.cutoff, 1000.0f);
}

TEST(SynthEngine, FilterEnvelopeMovesTheCutoffEvery25Samples) {
    auto e = makeEngine();
    e->setBaseCutoff(500.0f);
    e->setFilterEnvAmount(0.5f);
    e->filterEnv.setAttack(100.0f);
    noteOn(*e, 60, 0, 127);
    Envelope ref;
    ref.setAttack(100.0f);
    ref.gateOn(1.0f);
    float l, r;
    float expected = e->filter.cutoff;
    for (int n = 1; n <= 100; ++n) {
        const float level = ref.tick();
        e->render(&l, &r, 1);
        if (n % 25 == 0)
            expected = level * 0.5f * 10000.0f + 500.0f;
        ASSERT_EQ(e->filter.cutoff, expected) << n;
    }
    EXPECT_GT(e->filter.cutoff, 500.0f);
}

TEST(SynthEngine, ShaperRunsOnlyWithAnAmount) {
    auto a = makeEngine();
    auto b = makeEngine();
    b->shaper.setAmount(0.0f); // curve changed, amount 0: still bypassed
    auto c = makeEngine();
    c->shaperAmount = 12.0f;
    c->shaper.setAmount(12.0f);
    for (SynthEngine *e : {a.get(), b.get(), c.get()})
        noteOn(*e, 45);
    const std::vector<float> x = renderMono(*a, 3000);
    EXPECT_EQ(x, renderMono(*b, 3000));
    EXPECT_NE(x, renderMono(*c, 3000));
}

TEST(SynthEngine, ChorusSpreadsTheVoiceOnlyWithDepth) {
    auto e = makeEngine();
    noteOn(*e, 60);
    std::vector<float> l(4000), r(4000);
    e->render(l.data(), r.data(), 4000);
    EXPECT_EQ(l, r);
    e->chorus.depth = 0.7f;
    e->render(l.data(), r.data(), 4000);
    EXPECT_NE(l, r);
}

TEST(SynthEngine, SetWaveClampsToTheBankAndKeepsThePitch) {
    auto e = makeEngine();
    noteOn(*e, 69);
    renderMono(*e, 10);
    const float inc = e->osc[0].phaseInc;
    e->setWave(0, 99);
    EXPECT_EQ(e->osc[0].wave, e->waves[10].get());
    EXPECT_EQ(e->osc[0].phaseInc, inc);
    e->setWave(0, -4);
    EXPECT_EQ(e->osc[0].wave, e->waves[0].get());
    e->setWave(1, 3);
    EXPECT_EQ(e->osc[1].wave, e->waves[3].get());
    e->setWave(3, 3);
    e->setWave(-1, 3);
    EXPECT_EQ(e->osc[2].wave, e->waves[0].get());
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
    e->ampEnv.setAttack(100.0f);
    e->ampEnv.setDecay(1.0f);
    e->ampEnv.setSustain(1.0f);
    e->ampEnv.setRelease(200.0f);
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
    EXPECT_EQ(e->osc[0].sampleRate, 48000.0f);
    EXPECT_EQ(e->lfo1.stepPerHz, 2048.0f / 48000.0f);
    EXPECT_EQ(e->ampEnv.sampleRate, 48000.0f);
    EXPECT_EQ(e->filterEnv.sampleRate, 48000.0f);
    EXPECT_EQ(e->filter.nyquist, 24000.0f);
    EXPECT_EQ(e->chorus.lineA.samplesPerMs, 48.0f);
    EXPECT_EQ(e->chorus.lfoB.stepPerHz, 2048.0f / 48000.0f);
    EXPECT_FLOAT_EQ(e->pitchModScale * 48000.0f, 22.05f);
    EXPECT_FLOAT_EQ(e->fmRateScale, 44100.0f / 48000.0f);
    e->setSampleRate(0);
    EXPECT_EQ(e->sampleRate, 48000);
    e->setSampleRate(44100);
    EXPECT_EQ(e->pitchModScale, 0.0005f);
    EXPECT_EQ(e->fmRateScale, 1.0f);
}

TEST(SynthEngine, RenderAndSettersAllocateNothing) {
    auto e = makeEngine();
    e->chorus.depth = 0.5f;
    e->shaperAmount = 3.0f;
    e->fmAmount = 0.02f;
    e->lfo1Target = kTargetOsc1Pitch;
    e->lfo1Amount = 0.5f;
    std::vector<float> l(512), r(512);
    const long before = allocations.load();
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
    EXPECT_EQ(allocations.load(), before);
}

// Whatever rate a host announces, a heavy patch renders finite samples.
TEST(SynthEngine, AnyRateRendersFiniteSamples) {
    for (int rate : {1, 100, 8000, 22050, 192000, 384000}) {
        auto e = makeEngine();
        e->setSampleRate(rate);
        e->fmAmount = 0.05f;
        e->setOscillatorVolume(1, 0.5f);
        e->setWave(0, 3);
        e->lfo1Target = kTargetOsc1Pitch;
        e->lfo1Amount = 1.0f;
        e->chorus.depth = 1.0f;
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
    e->fmAmount = 0.03f;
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

float modFor(int k, int t1, float m1, int t2, float m2) {
    return (t1 == k ? m1 : 0.0f) + (t2 == k ? m2 : 0.0f);
}

void referenceDispatch(SynthEngine &e) {
    MidiEventQueue &q = e.eventQueue;
    while (q.active) {
        if (q.nextDue == q.nextFree) {
            q.active = false;
            return;
        }
        QueuedEvent &ev = q.entries[q.nextDue];
        if (ev.countdown != 0) {
            --ev.countdown;
            return;
        }
        ev.countdown = -1;
        q.nextDue = (q.nextDue + 1) % 1024;
        const int kind = ev.status & 0xF0, note = ev.data1 % 128, vel = ev.data2 % 128;
        if (kind == 0x90 && vel != 0) {
            e.currentNote = note;
            for (WaveOscillator &o : e.osc)
                o.setNote(note);
            const float v = static_cast<float>(vel / 127.0);
            e.ampEnv.gateOn(v);
            e.filterEnv.gateOn(v);
        } else if ((kind == 0x80 || kind == 0x90) && note == e.currentNote) {
            e.currentNote = -1;
            e.ampEnv.gateOff();
            e.filterEnv.gateOff();
        }
    }
}

void referenceRender(SynthEngine &e, float *left, float *right, int frames) {
    for (int i = 0; i < frames; ++i) {
        referenceDispatch(e);
        float s = 0.0f;
        if (e.ampEnv.isActive()) {
            const float m1 = e.lfo1.tick() * e.lfo1Amount;
            const float m2 = e.lfo2.tick() * e.lfo2Amount;
            const int t1 = e.lfo1Target, t2 = e.lfo2Target;
            const float p = e.pitchModScale;
            float o3 = 0.0f;
            if (e.oscVolume[2] != 0.0f)
                o3 = e.osc[2].render(modFor(7, t1, m1, t2, m2) * p);
            o3 = o3 * (1.0f + modFor(4, t1, m1, t2, m2));
            float o2 = 0.0f;
            if (e.oscVolume[1] != 0.0f || e.fmAmount != 0.0f)
                o2 = e.osc[1].render(modFor(6, t1, m1, t2, m2) * p);
            o2 = o2 * (1.0f + modFor(3, t1, m1, t2, m2));
            float o1 = 0.0f;
            if (e.oscVolume[0] != 0.0f)
                o1 = e.osc[0].render((1.0f + modFor(1, t1, m1, t2, m2)) *
                                         (e.fmAmount * e.fmRateScale) * o2 +
                                     modFor(5, t1, m1, t2, m2) * p);
            o1 = o1 * (1.0f + modFor(2, t1, m1, t2, m2));
            s = o3 * e.mixGain[2] + o2 * e.mixGain[1] + o1 * e.mixGain[0];
            if (e.filterEnvAmount != 0.0f) {
                const float env = e.filterEnv.tick();
                if (--e.cutoffCountdown == 0) {
                    e.filter.setCutoff(env * e.filterEnvAmount * 10000.0f + e.baseCutoff);
                    e.cutoffCountdown = 25;
                }
            } else if (e.cutoffDirty) {
                e.filter.setCutoff(e.baseCutoff);
                e.cutoffDirty = false;
            }
            if (e.shaperAmount != 0.0f)
                s = e.shaper.process(s);
            s = e.filter.process(e.ampEnv.tick() * s);
        }
        float l = s, r = s;
        if (e.chorus.depth != 0.0f) {
            const float *out = e.chorus.process(s);
            l = out[0];
            r = out[1];
        }
        left[i] = l;
        right[i] = r;
    }
}

// A patch as the parameter path would set it, from normalised values.
struct Patch {
    float v[34];
};

float paramTime(float v, float k) {
    const float t = static_cast<float>(std::pow(static_cast<double>(v), 2.0)) * k;
    return t < 2.5f ? 2.5f : t;
}

void apply(SynthEngine &e, const Patch &p) {
    const float *v = p.v;
    e.chorus.depth = v[0];
    e.chorus.delayA = v[1] * 51.67f;
    e.chorus.delayB = v[1] * 46.23f;
    e.chorus.lfoA.setRate(v[2]);
    e.chorus.lfoB.setRate(v[2] * 0.87f);
    e.lfo1Target = static_cast<int>(std::floor(lerp(0.0f, 7.0f, v[3])));
    e.lfo1Amount = v[4];
    e.lfo1.setRate(v[5]);
    e.lfo2Target = static_cast<int>(std::floor(lerp(0.0f, 7.0f, v[6])));
    e.lfo2Amount = v[7];
    e.lfo2.setRate(v[8]);
    e.ampEnv.setAttack(paramTime(v[9], 1000.0f));
    e.ampEnv.setDecay(paramTime(v[10], 1000.0f));
    e.ampEnv.setSustain(v[11]);
    e.ampEnv.setRelease(paramTime(v[12], 2000.0f));
    e.filterEnv.setAttack(paramTime(v[13], 1500.0f));
    e.filterEnv.setDecay(paramTime(v[14], 1500.0f));
    e.filterEnv.setSustain(v[15]);
    e.filterEnv.setRelease(paramTime(v[16], 1500.0f));
    e.setFilterEnvAmount(v[17]);
    e.filter.setResonance((1.0f - v[18]) * 0.95f + 0.05f);
    const float cutoff = v[19] * 18000.0f;
    e.setBaseCutoff(cutoff >= 50.0f ? cutoff : 50.0f);
    for (int k = 0; k < 3; ++k) {
        const int base = k == 0 ? 20 : k == 1 ? 25 : 29;
        e.setOscillatorVolume(k, v[base]);
        e.setWave(k, static_cast<int>(std::floor(lerp(0.0f, 10.0f, v[base + 1]))));
        e.osc[k].range = std::floor(lerp(-12.0f, 12.0f, v[base + 2]));
        e.osc[k].fine = lerp(-1.0f, 1.0f, v[base + 3]) * 0.5f;
    }
    e.fmAmount = v[24] / 20.0f;
    e.shaperAmount = v[33] * 25.0f;
    e.shaper.setAmount(v[33] * 25.0f);
}

// Named patches whose every sample is pinned below.
Patch namedPatch(const std::string &name) {
    Patch p{};
    float *v = p.v;
    v[9] = 0.1f;
    v[10] = 0.4f;
    v[11] = 0.6f;
    v[12] = 0.3f;
    v[18] = 0.3f;
    v[19] = 0.5f;
    v[20] = 1.0f;
    v[21] = 0.3f; // sawtooth
    v[22] = v[27] = v[31] = 0.5f;
    v[23] = v[28] = v[32] = 0.5f;
    if (name == "saw")
        return p;
    v[13] = 0.2f;
    v[14] = 0.5f;
    v[15] = 0.3f;
    v[16] = 0.4f;
    v[17] = 0.6f;
    if (name == "saw filter env")
        return p;
    // The heavy patch: three waves, FM, both LFOs on pitch, shaper, filter envelope, chorus.
    v[0] = 0.6f;
    v[1] = 0.5f;
    v[2] = 0.4f;
    v[3] = 5.0f / 7.0f;
    v[4] = 0.8f;
    v[5] = 0.7f;
    v[6] = 6.0f / 7.0f;
    v[7] = 0.6f;
    v[8] = 0.3f;
    v[24] = 0.4f;
    v[25] = 0.7f;
    v[26] = 0.2f; // square
    v[27] = 0.75f;
    v[28] = 0.6f;
    v[29] = 0.5f;
    v[30] = 0.75f; // square20
    v[31] = 0.0f;
    v[32] = 0.3f;
    v[33] = 0.3f;
    if (name == "heavy")
        return p;
    // Volume and FM routing by LFO, osc 3 pitch, wave with a triangle.
    v[3] = 2.0f / 7.0f;
    v[6] = 1.0f;
    v[30] = 0.1f;
    v[21] = 0.0f;
    v[26] = 0.5f;
    return p;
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
void tweak(SynthEngine &e, std::mt19937 &rng) {
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const float v = unit(rng);
    Envelope &env = rng() % 2 == 0 ? e.ampEnv : e.filterEnv;
    switch (rng() % 10) {
    case 0:
        env.setSustain(v);
        break;
    case 1:
        env.setDecay(paramTime(v, 1000.0f));
        break;
    case 2:
        env.setAttack(paramTime(v, 1000.0f));
        break;
    case 3:
        env.setRelease(paramTime(v, 2000.0f));
        break;
    case 4:
        e.setWave(static_cast<int>(rng() % 3), static_cast<int>(rng() % 11));
        break;
    case 5:
        e.setOscillatorVolume(static_cast<int>(rng() % 3), v < 0.3f ? 0.0f : v);
        break;
    case 6:
        e.fmAmount = v < 0.5f ? 0.0f : v / 20.0f;
        break;
    case 7:
        e.lfo1Target = static_cast<int>(rng() % 8);
        e.lfo2Amount = v;
        break;
    case 8:
        e.setFilterEnvAmount(v < 0.5f ? 0.0f : v);
        e.setBaseCutoff(v * 18000.0f);
        break;
    default:
        e.chorus.depth = v < 0.3f ? 0.0f : v;
        break;
    }
}

std::vector<float> play(const Patch &p, unsigned seed, bool reference, int rate = 44100,
                        bool tweaks = false) {
    auto e = std::make_unique<SynthEngine>();
    if (rate != 44100)
        e->setSampleRate(rate);
    apply(*e, p);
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
        if (reference)
            referenceRender(*e, l.data(), r.data(), frames);
        else
            e->render(l.data(), r.data(), frames);
        for (int n = 0; n < frames; ++n) {
            out.push_back(l[n]);
            out.push_back(r[n]);
        }
    }
    return out;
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
        const Patch p = namedPatch(name);
        const std::vector<float> a = play(p, 11, false);
        EXPECT_TRUE(sameBits(a, play(p, 11, true)));
        EXPECT_NE(firstNonZero(a), -1);
    }
}

TEST(SynthEngineRender, MatchesThePlainLoopOnRandomPatches) {
    std::mt19937 rng(2024);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int trial = 0; trial < 24; ++trial) {
        Patch p{};
        for (float &x : p.v)
            x = unit(rng);
        // Exact zeros matter: they switch units off.
        for (int k : {0, 4, 7, 17, 20, 24, 25, 29, 33})
            if (rng() % 3 == 0)
                p.v[k] = 0.0f;
        for (int k : {3, 6})
            p.v[k] = static_cast<float>(rng() % 8) / 7.0f;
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

// Going to another rate and back re-derives exactly the constants of 44100 Hz.
TEST(SynthEngineRender, RateRoundTripIsBitExact) {
    const Patch p = namedPatch("heavy");
    auto a = std::make_unique<SynthEngine>();
    auto b = std::make_unique<SynthEngine>();
    b->setSampleRate(48000);
    b->setSampleRate(44100);
    apply(*a, p);
    apply(*b, p);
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

} // namespace
