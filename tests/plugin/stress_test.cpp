// Automation, program changes and host queries on other threads while the audio thread renders.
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

#include "plugin/synth_effect.h"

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
            const int index = static_cast<int>(random() % 34);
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

} // namespace
