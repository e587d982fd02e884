// Automation, program changes and host queries on other threads while the audio thread renders;
// instances coming and going while the process's shaper-curve worker computes for them.
// Built with AddressSanitizer, any access outside live memory fails the run; built with
// ThreadSanitizer, so does any access that two threads make to one place without ordering.
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/wave_shaper.h"
#include "instrument/parameter_table.h"
#include "instrument/program_chunk.h"
#include "plugin/synth_effect.h"
#include "tests/support/midi_event.h"

#ifndef BRUMVEX_STRESS_BLOCKS
#define BRUMVEX_STRESS_BLOCKS 20000
#endif

using namespace brumvex;

namespace {

constexpr int kBlocks = BRUMVEX_STRESS_BLOCKS;

intptr_t VSTCALLBACK host(AEffect *, int32_t opcode, int32_t, intptr_t, void *, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

TEST(PluginStress, ParameterAndProgramChangesRaceRendering) {
    AEffect *effect = (new SynthEffect(host))->getAeffect();
    auto dispatch = [effect](int32_t opcode, int32_t index, intptr_t value, void *ptr, float opt) {
        return effect->dispatcher(effect, opcode, index, value, ptr, opt);
    };
    dispatch(effOpen, 0, 0, nullptr, 0.0f);
    dispatch(effMainsChanged, 0, 1, nullptr, 0.0f);

    std::atomic<bool> done{false};
    std::atomic<long> nonFinite{0};

    std::thread audio([&] {
        std::vector<float> left(128), right(128);
        float *outputs[2] = {left.data(), right.data()};
        VstMidiEvent events[2] = {};
        for (VstMidiEvent &e : events) {
            e.type = kVstMidiType;
            e.byteSize = sizeof e;
        }
        struct {
            int32_t numEvents;
            intptr_t reserved;
            VstEvent *events[2];
        } list = {
            2,
            0,
            {reinterpret_cast<VstEvent *>(&events[0]), reinterpret_cast<VstEvent *>(&events[1])}};
        for (int block = 0; block < kBlocks; ++block) {
            events[0].deltaFrames = block % 100;
            events[0].midiData[0] = static_cast<char>(0x90);
            events[0].midiData[1] = static_cast<char>(36 + block % 48);
            events[0].midiData[2] = 100;
            events[1].deltaFrames = 100 + block % 28;
            events[1].midiData[0] = static_cast<char>(block % 3 ? 0x90 : 0x80);
            events[1].midiData[1] = static_cast<char>(40 + block % 40);
            events[1].midiData[2] = 90;
            dispatch(effProcessEvents, 0, 0, &list, 0.0f);
            if (block % 2)
                effect->processReplacing(effect, nullptr, outputs, 128);
            else
                effect->process(effect, nullptr, outputs, 128);
            for (int i = 0; i < 128; ++i) {
                if (!std::isfinite(left[i]) || !std::isfinite(right[i]))
                    ++nonFinite;
            }
            if (block % 2 == 0)
                std::fill(left.begin(), left.end(), 0.0f),
                    std::fill(right.begin(), right.end(), 0.0f);
        }
        done = true;
    });

    std::thread automation([&] {
        std::mt19937 random(1234);
        std::uniform_real_distribution<float> value(-0.25f, 1.25f);
        while (!done) {
            const int index = static_cast<int>(random() % 36) - 1;
            effect->setParameter(effect, index, value(random));
            if (random() % 50 == 0)
                dispatch(effSetProgram, 0, static_cast<intptr_t>(random() % 128), nullptr, 0.0f);
            if (random() % 500 == 0) {
                const float rates[] = {44100.0f, 48000.0f, 96000.0f, 22050.0f};
                dispatch(effSetSampleRate, 0, 0, nullptr, rates[random() % 4]);
            }
        }
    });

    std::thread queries([&] {
        std::mt19937 random(99);
        char text[256];
        while (!done) {
            const int index = static_cast<int>(random() % kNumParams);
            dispatch(effGetParamDisplay, index, 0, text, 0.0f);
            ASSERT_LT(std::strlen(text), 15u);
            dispatch(effGetParamLabel, index, 0, text, 0.0f);
            dispatch(effGetProgramName, 0, 0, text, 0.0f);
            ASSERT_LT(std::strlen(text), 24u);
            dispatch(effGetProgramNameIndexed, static_cast<int32_t>(random() % 128), 0, text, 0.0f);
            effect->getParameter(effect, index);
            char name[80];
            std::memset(name, 'a' + static_cast<int>(random() % 26), sizeof name);
            name[random() % sizeof name] = 0;
            name[sizeof name - 1] = 0;
            dispatch(effSetProgramName, 0, 0, name, 0.0f);
        }
    });

    audio.join();
    automation.join();
    queries.join();
    dispatch(effMainsChanged, 0, 0, nullptr, 0.0f);
    dispatch(effClose, 0, 0, nullptr, 0.0f);
    // Random settings include cutoffs clamped to the Nyquist frequency at every rate.
    EXPECT_EQ(nonFinite.load(), 0);
}

// An instance opened through its dispatcher, as a host holds it; closed at the end.
struct OpenEffect {
    SynthEffect *synth = new SynthEffect(host);
    AEffect *effect = synth->getAeffect();
    OpenEffect() {
        dispatch(effOpen, 0, 0, nullptr);
        dispatch(effMainsChanged, 0, 1, nullptr);
    }
    ~OpenEffect() {
        dispatch(effMainsChanged, 0, 0, nullptr);
        dispatch(effClose, 0, 0, nullptr);
    }
    intptr_t dispatch(int32_t opcode, int32_t index, intptr_t value, void *ptr) {
        return effect->dispatcher(effect, opcode, index, value, ptr, 0.0f);
    }
    // The whole bank as getChunk hands it out, checked and read back.
    std::vector<ProgramRecord> bank() {
        void *data = nullptr;
        const intptr_t bytes = dispatch(effGetChunk, 0, 0, &data);
        std::vector<ProgramRecord> table(kNumPrograms);
        int current = 0;
        EXPECT_TRUE(
            readChunk(data, static_cast<size_t>(bytes), ChunkKind::Bank, table.data(), &current));
        return table;
    }
};

bool sameValues(const ProgramRecord &a, const ProgramRecord &b) {
    return std::memcmp(a.values, b.values, sizeof a.values) == 0;
}

// Every program holds values of its own, so that a program written with another's shows.
void giveEveryProgramItsOwnValues(OpenEffect &fx) {
    for (int p = 0; p < kNumPrograms; ++p) {
        fx.dispatch(effSetProgram, 0, p, nullptr);
        for (int i = 0; i < kNumParams; ++i)
            fx.effect->setParameter(fx.effect, i,
                                    static_cast<float>((p * 7 + i * 13) % 97) / 96.0f);
    }
}

// A host thread selects programs while program changes in the MIDI stream select others on the
// audio thread: selecting reads a program and never writes one, so every program keeps its values.
TEST(PluginStress, SelectingProgramsOnTwoThreadsChangesNoProgram) {
    OpenEffect fx;
    giveEveryProgramItsOwnValues(fx);
    const std::vector<ProgramRecord> before = fx.bank();

    // Each side runs until both have done kBlocks rounds, however the threads are scheduled.
    std::atomic<bool> done{false};
    std::atomic<int> selections{0};
    std::thread audio([&] {
        std::vector<float> left(32), right(32);
        float *outputs[2] = {left.data(), right.data()};
        test_support::OneMidiEvent change(0xC0, 0, 0);
        for (int block = 0; block < kBlocks || selections.load() < kBlocks; ++block) {
            change.event().deltaFrames = block % 32;
            change.event().midiData[1] = static_cast<char>((block * 37) % 128);
            fx.dispatch(effProcessEvents, 0, 0, change.list());
            fx.effect->processReplacing(fx.effect, nullptr, outputs, 32);
        }
        done = true;
    });
    std::thread selecting([&] {
        std::mt19937 random(5);
        while (!done) {
            fx.dispatch(effSetProgram, 0, static_cast<intptr_t>(random() % 128), nullptr);
            ++selections;
        }
    });
    audio.join();
    selecting.join();

    const std::vector<ProgramRecord> after = fx.bank();
    int changed = 0;
    for (int p = 0; p < kNumPrograms; ++p) {
        if (!sameValues(before[static_cast<size_t>(p)], after[static_cast<size_t>(p)])) {
            ++changed;
            ADD_FAILURE() << "program " << p << " was written by selecting programs";
        }
    }
    EXPECT_EQ(changed, 0);
}

// Threads that ask for the bank at once each get a chunk that stays whole while they read it;
// threads that set one of two banks at once leave one whole bank or the other.
TEST(PluginStress, ConcurrentChunkCallsHandOutAndLeaveWholeBanks) {
    OpenEffect fx;
    std::vector<unsigned char> chunkA, chunkB;
    {
        void *data = nullptr;
        const intptr_t bytes = fx.dispatch(effGetChunk, 0, 0, &data);
        chunkA.assign(static_cast<unsigned char *>(data),
                      static_cast<unsigned char *>(data) + bytes);
        giveEveryProgramItsOwnValues(fx);
        fx.dispatch(effSetProgram, 0, 0, nullptr);
        const intptr_t bytesB = fx.dispatch(effGetChunk, 0, 0, &data);
        chunkB.assign(static_cast<unsigned char *>(data),
                      static_cast<unsigned char *>(data) + bytesB);
    }
    ASSERT_NE(chunkA, chunkB);
    const int rounds = kBlocks / 10;

    std::atomic<int> torn{0};
    auto reader = [&] {
        for (int round = 0; round < rounds; ++round) {
            void *data = nullptr;
            const intptr_t bytes = fx.dispatch(effGetChunk, round % 3 == 0 ? 1 : 0, 0, &data);
            const ChunkKind kind = round % 3 == 0 ? ChunkKind::Program : ChunkKind::Bank;
            std::vector<ProgramRecord> table(kNumPrograms);
            int current = 0;
            // Read twice, as a host that checks and then copies: the chunk must not move meanwhile.
            for (int pass = 0; pass < 2; ++pass) {
                if (!readChunk(data, static_cast<size_t>(bytes), kind, table.data(), &current))
                    ++torn;
            }
        }
    };
    std::thread readers[2] = {std::thread(reader), std::thread(reader)};
    auto setter = [&](const std::vector<unsigned char> &chunk) {
        std::vector<unsigned char> copy = chunk;
        for (int round = 0; round < rounds; ++round)
            fx.dispatch(effSetChunk, 0, static_cast<intptr_t>(copy.size()), copy.data());
    };
    std::thread setters[2] = {std::thread(setter, std::cref(chunkA)),
                              std::thread(setter, std::cref(chunkB))};
    for (std::thread &t : readers)
        t.join();
    for (std::thread &t : setters)
        t.join();
    EXPECT_EQ(torn.load(), 0) << "chunks changed while their thread read them";

    std::vector<ProgramRecord> expectA(kNumPrograms), expectB(kNumPrograms);
    int current = 0;
    ASSERT_TRUE(readChunk(chunkA.data(), chunkA.size(), ChunkKind::Bank, expectA.data(), &current));
    ASSERT_TRUE(readChunk(chunkB.data(), chunkB.size(), ChunkKind::Bank, expectB.data(), &current));
    const std::vector<ProgramRecord> last = fx.bank();
    bool isA = true, isB = true;
    for (int p = 0; p < kNumPrograms; ++p) {
        isA = isA && sameValues(last[static_cast<size_t>(p)], expectA[static_cast<size_t>(p)]);
        isB = isB && sameValues(last[static_cast<size_t>(p)], expectB[static_cast<size_t>(p)]);
    }
    EXPECT_TRUE(isA || isB) << "a mix of two banks";
}

// Instances created, played, idled and closed on two threads, round after round, while another
// instance renders with its shaper amount automated on its audio thread and idles on a thread of
// its own: the process's curve worker serves them all, computing curves while instances come and
// go (some close with their curves still pending, some share amounts). Every idle call computes no
// curve on its own thread, and every sample stays finite.
TEST(PluginStress, InstancesComeAndGoWhileTheCurveWorkerRuns) {
    const int shaper = static_cast<int>(Param::ShaperAmount);
    const int rounds = kBlocks / 40;
    OpenEffect steady;
    std::atomic<int> churning{2};
    std::atomic<long> nonFinite{0};
    std::atomic<int> computedByIdle{0};

    std::thread audio([&] {
        std::vector<float> left(64), right(64);
        float *outputs[2] = {left.data(), right.data()};
        test_support::OneMidiEvent on(0x90, 48, 100);
        steady.dispatch(effProcessEvents, 0, 0, on.list());
        for (long block = 0; churning.load() > 0; ++block) {
            steady.effect->setParameter(steady.effect, shaper,
                                        0.05f + static_cast<float>(block % 90) / 100.0f);
            steady.effect->processReplacing(steady.effect, nullptr, outputs, 64);
            for (int i = 0; i < 64; ++i) {
                if (!std::isfinite(left[i]) || !std::isfinite(right[i]))
                    ++nonFinite;
            }
        }
    });
    std::thread idle([&] {
        while (churning.load() > 0)
            steady.dispatch(effIdle, 0, 0, nullptr);
        computedByIdle += WaveShaper::curvesComputedOnThisThread();
    });
    auto churn = [&](int seed) {
        std::mt19937 random(static_cast<unsigned>(seed));
        std::vector<float> left(64), right(64);
        float *outputs[2] = {left.data(), right.data()};
        for (int round = 0; round < rounds; ++round) {
            OpenEffect fx;
            // Amounts of 20 steps, so that the two threads and the rounds often want the same.
            for (int p = 0; p < 3; ++p) {
                fx.dispatch(effSetProgram, 0, p, nullptr);
                fx.effect->setParameter(fx.effect, shaper,
                                        static_cast<float>(random() % 20 + 1) / 20.0f);
            }
            const int blocks = static_cast<int>(random() % 6);
            for (int b = 0; b < blocks; ++b) {
                fx.effect->processReplacing(fx.effect, nullptr, outputs, 64);
                fx.dispatch(effIdle, 0, 0, nullptr);
            }
        }
        computedByIdle += WaveShaper::curvesComputedOnThisThread();
        --churning;
    };
    std::thread churners[2] = {std::thread(churn, 1), std::thread(churn, 2)};
    for (std::thread &t : churners)
        t.join();
    audio.join();
    idle.join();
    EXPECT_EQ(computedByIdle.load(), 0) << "idle calls computed curves on their own threads";
    EXPECT_EQ(nonFinite.load(), 0);
}

} // namespace
