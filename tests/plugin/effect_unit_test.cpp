// SynthEffect in-process: every parameter reaches the engine as designed, the output equals the
// engine's own, and the stored program texts obey their limits.
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include <xmmintrin.h>

#include <gtest/gtest.h>

#include "engine/synth_engine.h"
#include "plugin/synth_effect.h"
#include "plugin/vst/denormal_guard.h"

namespace {

intptr_t VSTCALLBACK host(AEffect *, int32_t opcode, int32_t, intptr_t, void *, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

struct Effect {
    std::unique_ptr<SynthEffect> effect{new SynthEffect(host)};
    // One frame brings the engine up to date with the stored parameters.
    SynthEngine &synced() {
        float l = 0.0f, r = 0.0f;
        float *outputs[2] = {&l, &r};
        effect->processReplacing(nullptr, outputs, 1);
        return effect->getEngine();
    }
};

TEST(SynthEffectParameters, EachValueReachesItsSetting) {
    const struct {
        int index;
        float value;
        float (*read)(const SynthEngine &);
        float expected;
    } cases[] = {
        {0, 0.3f, [](const SynthEngine &e) { return e.getChorus().depth; }, 0.3f},
        {1, 1.0f, [](const SynthEngine &e) { return e.getChorus().delayA; }, 51.67f},
        {1, 1.0f, [](const SynthEngine &e) { return e.getChorus().delayB; }, 46.23f},
        {2, 1.0f, [](const SynthEngine &e) { return e.getChorus().lfoB.rateHz; }, 0.87f},
        {3, 0.99f, [](const SynthEngine &e) { return float(e.getLfoTarget(0)); }, 6.0f},
        {3, 1.0f, [](const SynthEngine &e) { return float(e.getLfoTarget(0)); }, 7.0f},
        {6, 3.0f / 7, [](const SynthEngine &e) { return float(e.getLfoTarget(1)); }, 3.0f},
        {4, 0.6f, [](const SynthEngine &e) { return e.getLfoAmount(0); }, 0.6f},
        {8, 0.5f, [](const SynthEngine &e) { return e.getLfo(1).rateHz; }, 0.5f},
        {9, 0.5f, [](const SynthEngine &e) { return e.getEnvelope(EnvelopeId::Amp).attackMs; },
         250.0f},
        {9, 0.0f, [](const SynthEngine &e) { return e.getEnvelope(EnvelopeId::Amp).attackMs; },
         2.5f},
        {12, 1.0f, [](const SynthEngine &e) { return e.getEnvelope(EnvelopeId::Amp).releaseMs; },
         2000.0f},
        {14, 0.5f, [](const SynthEngine &e) { return e.getEnvelope(EnvelopeId::Filter).decayMs; },
         375.0f},
        {11, 0.0f, [](const SynthEngine &e) { return e.getEnvelope(EnvelopeId::Amp).sustain; },
         0.01f},
        {17, 0.4f, [](const SynthEngine &e) { return e.getFilterEnvAmount(); }, 0.4f},
        {18, 0.0f, [](const SynthEngine &e) { return e.getFilter().resonance; }, 1.0f},
        {18, 1.0f, [](const SynthEngine &e) { return e.getFilter().resonance; }, 0.05f},
        {19, 0.0f, [](const SynthEngine &e) { return e.getBaseCutoff(); }, 50.0f},
        {19, 1.0f, [](const SynthEngine &e) { return e.getBaseCutoff(); }, 18000.0f},
        {22, 0.5f, [](const SynthEngine &e) { return e.getOsc(0).range; }, 0.0f},
        {27, 0.0f, [](const SynthEngine &e) { return e.getOsc(1).range; }, -12.0f},
        {31, 1.0f, [](const SynthEngine &e) { return e.getOsc(2).range; }, 12.0f},
        {22, 0.49f, [](const SynthEngine &e) { return e.getOsc(0).range; }, -1.0f},
        {23, 0.75f, [](const SynthEngine &e) { return e.getOsc(0).fine; }, 0.25f},
        {32, 0.0f, [](const SynthEngine &e) { return e.getOsc(2).fine; }, -0.5f},
        {24, 1.0f, [](const SynthEngine &e) { return e.getFmAmount(); }, 0.05f},
        {33, 0.0f, [](const SynthEngine &e) { return e.getShaperAmount(); }, 0.0f},
        {33, 1.0f, [](const SynthEngine &e) { return e.getShaperAmount(); }, 25.0f},
    };
    for (const auto &c : cases) {
        Effect fx;
        fx.effect->setParameter(c.index, c.value);
        EXPECT_EQ(fx.effect->getParameter(c.index), c.value);
        EXPECT_FLOAT_EQ(c.read(fx.synced()), c.expected) << "parameter " << c.index;
    }
}

TEST(SynthEffectParameters, WaveSelectionPicksTheBankEntryAndClamps) {
    Effect fx;
    const struct {
        int index;
        float value;
        int wave;
    } cases[] = {{21, 0.95f, 9}, {21, 1.0f, 10}, {26, 0.7f, 7}, {30, 0.0f, 0},
                 {21, 0.3f, 3},  {26, 5.0f, 10}, {30, -2.0f, 0}};
    for (const auto &c : cases) {
        fx.effect->setParameter(c.index, c.value);
        SynthEngine &e = fx.synced();
        const int osc = c.index == 21 ? 0 : c.index == 26 ? 1 : 2;
        EXPECT_EQ(e.getOsc(osc).wave, e.getWave(c.wave)) << c.index << " " << c.value;
    }
    // Every menu entry k / 10 maps back to entry k.
    for (int k = 0; k <= 10; ++k) {
        fx.effect->setParameter(21, static_cast<float>(k) / 10.0f);
        EXPECT_EQ(fx.synced().getOsc(0).wave, fx.effect->getEngine().getWave(k)) << k;
    }
}

TEST(SynthEffectParameters, VolumesSetTheMixerGains) {
    Effect fx;
    fx.effect->setParameter(20, 1.0f);
    fx.effect->setParameter(25, 1.0f);
    fx.effect->setParameter(29, 0.0f);
    SynthEngine &e = fx.synced();
    EXPECT_EQ(e.getMixGain(0), 0.5f);
    EXPECT_EQ(e.getMixGain(1), 0.5f);
    EXPECT_EQ(e.getMixGain(2), 0.0f);
}

// The plug-in's sound is the engine's: an engine set up by hand with the designed conversions
// renders the same samples at 44100 Hz.
TEST(SynthEffectParameters, OutputEqualsTheEngineSetUpByHand) {
    const float v[34] = {0.6f,  0.5f, 0.4f, 5.0f / 7, 0.3f,  0.5f,  2.0f / 7, 0.4f, 0.3f,
                         0.1f,  0.4f, 0.6f, 0.5f,     0.2f,  0.5f,  0.4f,     0.5f, 0.7f,
                         0.6f,  0.3f, 0.8f, 0.3f,     0.5f,  0.6f,  0.5f,     0.7f, 0.1f,
                         0.75f, 0.4f, 0.6f, 0.8f,     0.25f, 0.55f, 0.3f};
    Effect fx;
    fx.effect->setSampleRate(44100.0f);
    for (int i = 0; i < 34; ++i)
        fx.effect->setParameter(i, v[i]);

    std::unique_ptr<SynthEngine> engine(new SynthEngine());
    SynthEngine &e = *engine;
    auto time = [](float x, float k) {
        float t = static_cast<float>(std::pow(static_cast<double>(x), 2.0)) * k;
        return t < 2.5f ? 2.5f : t;
    };
    {
        e.setChorusDepth(v[0]);
        e.setChorusRange(v[1]);
        e.setChorusRate(v[2]);
        e.setLfoTarget(0, static_cast<int>(std::floor(7.0f * v[3])));
        e.setLfoAmount(0, v[4]);
        e.setLfoRate(0, v[5]);
        e.setLfoTarget(1, static_cast<int>(std::floor(7.0f * v[6])));
        e.setLfoAmount(1, v[7]);
        e.setLfoRate(1, v[8]);
        e.setAttack(EnvelopeId::Amp, time(v[9], 1000.0f));
        e.setDecay(EnvelopeId::Amp, time(v[10], 1000.0f));
        e.setSustain(EnvelopeId::Amp, v[11]);
        e.setRelease(EnvelopeId::Amp, time(v[12], 2000.0f));
        e.setAttack(EnvelopeId::Filter, time(v[13], 1500.0f));
        e.setDecay(EnvelopeId::Filter, time(v[14], 1500.0f));
        e.setSustain(EnvelopeId::Filter, v[15]);
        e.setRelease(EnvelopeId::Filter, time(v[16], 1500.0f));
        e.setFilterEnvAmount(v[17]);
        e.setFilterResonance((1.0f - v[18]) * 0.95f + 0.05f);
        e.setBaseCutoff(v[19] * 18000.0f);
        for (int o = 0; o < 3; ++o) {
            const int base = o == 0 ? 20 : o == 1 ? 25 : 29;
            e.setOscillatorVolume(o, v[base]);
            e.setWave(o, static_cast<int>(std::floor(10.0f * v[base + 1])));
            e.setOscillatorRange(o, std::floor(24.0f * v[base + 2] - 12.0f));
            e.setOscillatorFine(o, (2.0f * v[base + 3] - 1.0f) * 0.5f);
        }
        e.setFmAmount(v[24]);
        e.setShaperAmount(v[33]);
    }

    // A note and its release, long enough for the tails to fade towards silence.
    const int frames = 60000;
    std::vector<float> l1(frames), r1(frames), l2(frames), r2(frames);
    VstMidiEvent on{};
    on.type = kVstMidiType;
    on.deltaFrames = 17;
    on.midiData[0] = static_cast<char>(0x90);
    on.midiData[1] = 45;
    on.midiData[2] = 101;
    VstMidiEvent off = on;
    off.deltaFrames = 3000;
    off.midiData[0] = static_cast<char>(0x80);
    VstEvents events{};
    events.numEvents = 2;
    events.events[0] = reinterpret_cast<VstEvent *>(&on);
    events.events[1] = reinterpret_cast<VstEvent *>(&off);
    // Through the descriptor, as a host calls it, so the float state is the plug-in's own.
    AEffect *descriptor = fx.effect->getAeffect();
    descriptor->dispatcher(descriptor, effProcessEvents, 0, 0, &events, 0.0f);
    float *outputs[2] = {l1.data(), r1.data()};
    descriptor->processReplacing(descriptor, nullptr, outputs, frames);
    {
        DenormalGuard guard;
        e.eventQueue.queueEvent(17, 0x90, 45, 101);
        e.eventQueue.queueEvent(3000, 0x80, 45, 101);
        e.render(l2.data(), r2.data(), frames);
    }
    EXPECT_EQ(l1, l2);
    EXPECT_EQ(r1, r2);
}

TEST(SynthEffectPrograms, ProgramNamesKeepAtMost63Characters) {
    Effect fx;
    std::string name(100, 'q');
    name[62] = 'E';
    fx.effect->setProgramName(name.c_str());
    const ProgramRecord &record = fx.effect->getProgramRecord(0);
    EXPECT_EQ(std::string(record.name), name.substr(0, 63));
    EXPECT_EQ(record.name[63], 0);
    fx.effect->setProgramName("short");
    EXPECT_STREQ(record.name, "short");
    for (size_t i = 5; i < sizeof record.name; ++i)
        EXPECT_EQ(record.name[i], 0) << i;
}

// The base layer puts flush-to-zero on for the duration of a processing call.
class ProbeEffect : public AudioEffectX {
public:
    ProbeEffect() : AudioEffectX(host, 1, 1) {}
    unsigned int seen = 0;
    void processReplacing(float **, float **, int32_t) override { seen = _mm_getcsr(); }
};

TEST(AudioEffectLayer, FlushToZeroIsOnWhileProcessing) {
    ProbeEffect *probe = new ProbeEffect();
    AEffect *effect = probe->getAeffect();
    const unsigned int original = _mm_getcsr();
    _mm_setcsr(original & ~0x8040u);
    float buffer[4];
    float *outputs[2] = {buffer, buffer};
    effect->processReplacing(effect, nullptr, outputs, 4);
    const unsigned int after = _mm_getcsr();
    _mm_setcsr(original);
    EXPECT_EQ(probe->seen & 0x8040u, 0x8040u);
    EXPECT_EQ(after & 0x8040u, 0u);
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
}

} // namespace
