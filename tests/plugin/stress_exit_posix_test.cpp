// A host that exits with its instances open while the process's shaper-curve worker computes
// for them. Built with AddressSanitizer, the worker touching anything the exit has destroyed
// fails the child, and so the test.
#include <chrono>
#include <cstdlib>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "engine/wave_shaper.h"
#include "instrument/parameter_table.h"
#include "plugin/synth_effect.h"

using namespace brumvex;

namespace {

intptr_t VSTCALLBACK host(AEffect *, int32_t opcode, int32_t, intptr_t, void *, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

// Round after round, a child process asks for a shaper amount's curve, waits until the worker has
// computed one, asks for another and exits at once: the process's static destructors run while
// the worker computes, and the child must still end cleanly.
TEST(PluginStress, AHostExitingWithCurvesUnderWayExitsCleanly) {
    for (int round = 0; round < 12; ++round) {
        const pid_t child = fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            // Left open on purpose, as such a host leaves it.
            AEffect *effect = (new SynthEffect(host))->getAeffect();
            effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0.0f);
            effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);
            float left[64] = {};
            float right[64] = {};
            float *outputs[2] = {left, right};
            const auto play = [&](float amount) {
                effect->setParameter(effect, paramIndex(Param::ShaperAmount), amount);
                effect->processReplacing(effect, nullptr, outputs, 64);
                effect->dispatcher(effect, effIdle, 0, 0, nullptr, 0.0f);
            };
            // Once the worker is under way, one more amount, and the exit while it computes.
            const int before = WaveShaper::curvesComputedInProcess();
            play(0.05f + 0.007f * static_cast<float>(round));
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (WaveShaper::curvesComputedInProcess() == before &&
                   std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
            play(0.5f + 0.007f * static_cast<float>(round));
            std::exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "round " << round << ": the child ended with status " << status;
    }
}

} // namespace
