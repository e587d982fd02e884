// SynthEffect in-process: every parameter reaches the engine as designed, the output equals the
// engine's own, and the stored program texts obey their limits.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include <xmmintrin.h>

#include <gtest/gtest.h>

#include "engine/synth_engine.h"
#include "instrument/shaper_curve_worker.h"
#include "plugin/synth_effect.h"
#include "plugin/vst/denormal_guard.h"
#include "tests/engine/patch_by_hand.h"
#include "tests/plugin/parameter_cases.h"
#include "tests/support/midi_event.h"
#include "tests/support/patches.h"

using namespace brumvex;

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

// Each case's value is stored as sent, reaches the engine as its setting, and shows its text.
TEST(SynthEffectParameters, EachCaseReachesTheEngineAndTheDisplay) {
    for (const ParameterCase &c : kParameterCases) {
        const int index = paramIndex(c.param);
        SCOPED_TRACE(testing::Message() << parameterInfo(c.param).name << " at " << c.value);
        Effect fx;
        fx.effect->setParameter(index, c.value);
        EXPECT_EQ(fx.effect->getParameter(index), c.value);
        EXPECT_FLOAT_EQ(c.engine(fx.synced()), c.engineValue);
        char text[kParamTextBytes];
        fx.effect->getParameterDisplay(index, text);
        EXPECT_STREQ(text, c.display);
        fx.effect->getParameterLabel(index, text);
        EXPECT_STREQ(text, c.label);
    }
}

TEST(SynthEffectParameters, WaveSelectionPicksTheBankEntryAndClamps) {
    Effect fx;
    const struct {
        int osc;
        float value;
        int wave;
    } cases[] = {{0, 0.95f, 9}, {0, 1.0f, 10}, {1, 0.7f, 7}, {2, 0.0f, 0},
                 {0, 0.3f, 3},  {1, 5.0f, 10}, {2, -2.0f, 0}};
    const Param waveParam[3] = {Param::Osc1Wave, Param::Osc2Wave, Param::Osc3Wave};
    for (const auto &c : cases) {
        fx.effect->setParameter(paramIndex(waveParam[c.osc]), c.value);
        SynthEngine &e = fx.synced();
        EXPECT_EQ(e.getOsc(c.osc).getWave(), e.getWave(c.wave)) << c.osc << " " << c.value;
    }
    // Every menu entry k / 10 maps back to entry k.
    for (int k = 0; k <= 10; ++k) {
        fx.effect->setParameter(paramIndex(Param::Osc1Wave), static_cast<float>(k) / 10.0f);
        EXPECT_EQ(fx.synced().getOsc(0).getWave(), fx.effect->getEngine().getWave(k)) << k;
    }
}

TEST(SynthEffectParameters, VolumesSetTheMixerGains) {
    Effect fx;
    fx.effect->setParameter(paramIndex(Param::Osc1Volume), 1.0f);
    fx.effect->setParameter(paramIndex(Param::Osc2Volume), 1.0f);
    fx.effect->setParameter(paramIndex(Param::Osc3Volume), 0.0f);
    SynthEngine &e = fx.synced();
    EXPECT_EQ(e.getMixGain(0), 0.5f);
    EXPECT_EQ(e.getMixGain(1), 0.5f);
    EXPECT_EQ(e.getMixGain(2), 0.0f);
}

// The plug-in's sound is the engine's: an engine set up by hand with the designed conversions
// renders the same samples at 44100 Hz.
TEST(SynthEffectParameters, OutputEqualsTheEngineSetUpByHand) {
    Effect fx;
    fx.effect->setSampleRate(44100.0f);
    for (int i = 0; i < kNumParams; ++i)
        fx.effect->setParameter(i, test_support::kHeavyPatch.data()[i]);

    std::unique_ptr<SynthEngine> engine(new SynthEngine());
    SynthEngine &e = *engine;
    setPatchByHand(e, test_support::kHeavyPatch);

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

// Every shaper curve an effect has computed: by its shaper, and into its prepared curves.
int curvesComputed(SynthEffect &effect) {
    return effect.getEngine().getShaper().curvesComputed() +
           effect.getInstrument().getShaperCurves().curvesComputed();
}

// effIdle through the effect's dispatcher, as a host's idle loop calls it, which must compute no
// shaper curve on the calling thread.
void idleOnce(SynthEffect &effect) {
    const int before = WaveShaper::curvesComputedOnThisThread();
    AEffect *e = effect.getAeffect();
    e->dispatcher(e, effIdle, 0, 0, nullptr, 0.0f);
    EXPECT_EQ(WaveShaper::curvesComputedOnThisThread(), before)
        << "idle computed a curve on its own thread";
}

// The idle loop until ready() holds, or for at most ten seconds; returns whether it held.
template <typename Ready> bool idleUntil(SynthEffect &effect, Ready ready) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        idleOnce(effect);
        if (ready())
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
}

// The idle loop has the process's curve worker compute the shaper curves of the bank's programs,
// none of them on its own thread, and takes them up as they come, so that a program change in the
// MIDI stream copies its curve on the audio thread instead of computing it there; it sounds
// exactly as one that computes it.
TEST(SynthEffectPrograms, IdlePreparesShaperCurvesForMidiProgramChanges) {
    const int shaper = paramIndex(Param::ShaperAmount);
    struct Result {
        std::vector<float> left;
        int computedWhileProcessing = 0;
        int prepared = 0;
    };
    // The bank's distinct amounts other than 0, as many as are kept.
    std::vector<float> distinct;
    auto play = [&](bool prepare) {
        Effect fx;
        SynthEffect &effect = *fx.effect;
        for (int p = 0; p < 4; ++p) {
            effect.setProgram(p);
            effect.setParameter(shaper, p == 0 ? 0.0f : p == 2 ? 0.7f : 0.3f);
        }
        effect.setProgram(0);
        fx.synced();
        Result result;
        if (prepare) {
            const ShaperCurveCache &cache = effect.getInstrument().getShaperCurves();
            const bool ready = idleUntil(effect, [&] {
                for (const float v : distinct) {
                    if (!cache.isPrepared(SynthEngine::shaperCurveAmount(v)))
                        return false;
                }
                return true;
            });
            EXPECT_TRUE(ready) << "the curves did not come within the deadline";
            // Then nothing more is wanted, nor computed.
            const int settled = WaveShaper::curvesComputedInProcess();
            for (int i = 0; i < 3; ++i)
                idleOnce(effect);
            EXPECT_EQ(WaveShaper::curvesComputedInProcess(), settled);
            result.prepared = cache.curvesComputed();
        }

        VstMidiEvent note{}, change{};
        note.type = change.type = kVstMidiType;
        note.byteSize = change.byteSize = sizeof(VstMidiEvent);
        note.midiData[0] = static_cast<char>(0x90);
        note.midiData[1] = 45;
        note.midiData[2] = 100;
        change.deltaFrames = 300;
        change.midiData[0] = static_cast<char>(0xC0);
        change.midiData[1] = 2;
        VstEvents events{};
        events.numEvents = 2;
        events.events[0] = reinterpret_cast<VstEvent *>(&note);
        events.events[1] = reinterpret_cast<VstEvent *>(&change);
        effect.processEvents(&events);
        const int atStart = curvesComputed(effect);
        const int inProcess = WaveShaper::curvesComputedInProcess();
        std::vector<float> left(512), right(512);
        float *outputs[2] = {left.data(), right.data()};
        effect.processReplacing(nullptr, outputs, 512);
        result.computedWhileProcessing = curvesComputed(effect) - atStart;
        if (prepare) {
            EXPECT_EQ(WaveShaper::curvesComputedInProcess(), inProcess);
        }
        result.left = left;
        return result;
    };
    {
        Effect fx;
        for (int p = 0; p < 4; ++p) {
            fx.effect->setProgram(p);
            fx.effect->setParameter(shaper, p == 0 ? 0.0f : p == 2 ? 0.7f : 0.3f);
        }
        for (int p = 0; p < kNumPrograms; ++p) {
            const float v = fx.effect->getProgramRecord(p).values[shaper];
            if (v != 0.0f && std::find(distinct.begin(), distinct.end(), v) == distinct.end())
                distinct.push_back(v);
        }
    }
    if (distinct.size() > static_cast<size_t>(ShaperCurveCache::kSlots))
        distinct.resize(ShaperCurveCache::kSlots);
    const int kept = static_cast<int>(distinct.size());
    const Result unprepared = play(false);
    const Result prepared = play(true);
    EXPECT_EQ(unprepared.computedWhileProcessing, 0) << "never on the audio thread";
    EXPECT_EQ(prepared.prepared, kept) << "each taken up once";
    EXPECT_EQ(prepared.computedWhileProcessing, 0);
    EXPECT_EQ(prepared.left, unprepared.left);
    EXPECT_NE(prepared.left[400], 0.0f);
}

// A host's idle loop while the shaper amount is automated: each idle call only asks the process's
// curve worker for the amount playing and computes no curve itself; the curve then arrives and is
// published within a deadline. While the worker is held (a slow worker), nothing arrives and the
// audio thread computes each sample's entry: the sound is the very sound of an effect that never
// gets a curve, before the curves come and after.
TEST(SynthEffectPrograms, IdleLeavesTheShaperCurveOfTheAmountPlayingToTheWorker) {
    const int shaper = paramIndex(Param::ShaperAmount);
    constexpr int kBlock = 64;
    // Amounts no factory program has, a new one every kSpan blocks.
    const float amounts[] = {0.4137f, 0.8261f, 0.1579f, 0.6093f};
    constexpr int kSpan = 6;
    enum class Idle { Never, Free, Held };
    auto play = [&](Idle idle) {
        Effect fx;
        SynthEffect &effect = *fx.effect;
        effect.setParameter(shaper, amounts[0]);
        fx.synced();
        if (idle == Idle::Held)
            ShaperCurveRequests::holdWorker();
        test_support::OneMidiEvent note(0x90, 45, 100);
        effect.processEvents(note.list());
        std::vector<float> heard;
        std::vector<float> left(kBlock), right(kBlock);
        float *outputs[2] = {left.data(), right.data()};
        auto block = [&] {
            effect.processReplacing(nullptr, outputs, kBlock);
            heard.insert(heard.end(), left.begin(), left.end());
        };
        for (const float amount : amounts) {
            SCOPED_TRACE(amount);
            effect.setParameter(shaper, amount);
            for (int b = 0; b < kSpan; ++b) {
                block();
                if (idle != Idle::Never)
                    idleOnce(effect);
            }
            if (idle == Idle::Held) {
                EXPECT_FALSE(effect.getEngine().hasShaperCurve()) << "a curve came while held";
            } else if (idle == Idle::Free) {
                EXPECT_TRUE(idleUntil(effect, [&] { return effect.getEngine().hasShaperCurve(); }))
                    << "the curve did not come within the deadline";
            }
        }
        if (idle == Idle::Held) {
            ShaperCurveRequests::releaseWorker();
            EXPECT_TRUE(idleUntil(effect, [&] { return effect.getEngine().hasShaperCurve(); }))
                << "the curve did not come within the deadline";
        }
        for (int b = 0; b < kSpan; ++b)
            block();
        return heard;
    };
    const std::vector<float> computed = play(Idle::Never);
    EXPECT_GT(*std::max_element(computed.begin(), computed.end()), 0.01f);
    for (const Idle idle : {Idle::Free, Idle::Held}) {
        SCOPED_TRACE(idle == Idle::Free ? "worker free" : "worker held");
        EXPECT_EQ(play(idle), computed);
    }
}

// Shaper amounts that reach the audio thread (automation delivered there, a burst of program
// changes in the MIDI stream to programs of many distinct amounts) build no curve while
// processing, and sound exactly as with every curve built beforehand at idle.
TEST(SynthEffectPrograms, ShaperAmountsOnTheAudioThreadBuildNoCurve) {
    const int shaper = paramIndex(Param::ShaperAmount);
    constexpr int kBlock = 64;
    constexpr int kBlocks = 40;
    struct Case {
        const char *name;
        bool automation;    // a new amount before every block
        int programChanges; // at one sample of every block, each to its own amount
    };
    const Case cases[] = {
        {"automation", true, 0},
        {"program changes at one sample", false, 24},
        {"both", true, 24},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // With idle calls between the blocks, the curves of the amounts that stay are built and
        // read; without, every amount is computed sample by sample.
        auto play = [&](bool idle, int *computedWhileProcessing) {
            Effect fx;
            SynthEffect &effect = *fx.effect;
            for (int p = 0; p < kNumPrograms; ++p) {
                effect.setProgram(p);
                effect.setParameter(shaper, 0.05f + 0.9f * static_cast<float>(p) / kNumPrograms);
            }
            effect.setProgram(0);
            std::vector<float> heard;
            *computedWhileProcessing = 0;
            for (int block = 0; block < kBlocks; ++block) {
                // Everything from here to the block's end is what a host does on its audio thread.
                const int before = curvesComputed(effect);
                if (c.automation && block % 2 == 0)
                    effect.setParameter(shaper, static_cast<float>((block * 37) % 101) / 100.0f);
                std::vector<VstMidiEvent> midi(static_cast<size_t>(c.programChanges) + 1);
                std::vector<VstEvent *> pointers;
                for (size_t i = 0; i < midi.size(); ++i) {
                    const bool isNote = i == 0;
                    if (isNote && block != 0)
                        continue; // one note, held through
                    midi[i].type = kVstMidiType;
                    midi[i].byteSize = sizeof(VstMidiEvent);
                    midi[i].deltaFrames = isNote ? 0 : 17;
                    midi[i].midiData[0] = static_cast<char>(isNote ? 0x90 : 0xC0);
                    midi[i].midiData[1] =
                        static_cast<char>(isNote ? 45 : (block * 5 + static_cast<int>(i)) % 128);
                    midi[i].midiData[2] = static_cast<char>(isNote ? 100 : 0);
                    pointers.push_back(reinterpret_cast<VstEvent *>(&midi[i]));
                }
                std::vector<unsigned char> storage(sizeof(VstEvents) +
                                                   pointers.size() * sizeof(VstEvent *));
                VstEvents *events = reinterpret_cast<VstEvents *>(storage.data());
                events->numEvents = static_cast<int32_t>(pointers.size());
                std::copy(pointers.begin(), pointers.end(), events->events);
                effect.processEvents(events);
                std::vector<float> left(kBlock), right(kBlock);
                float *outputs[2] = {left.data(), right.data()};
                effect.processReplacing(nullptr, outputs, kBlock);
                *computedWhileProcessing += curvesComputed(effect) - before;
                heard.insert(heard.end(), left.begin(), left.end());
                for (int i = 0; idle && i < 3; ++i)
                    effect.hostIdle();
            }
            return heard;
        };
        int computedDirect = 0, computedAtIdle = 0;
        const std::vector<float> direct = play(false, &computedDirect);
        EXPECT_EQ(play(true, &computedAtIdle), direct);
        EXPECT_EQ(computedDirect, 0);
        EXPECT_EQ(computedAtIdle, 0);
        EXPECT_GT(*std::max_element(direct.begin(), direct.end()), 0.01f);
    }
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
