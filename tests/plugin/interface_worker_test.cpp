// The plug-in's shaper-curve worker thread through the binary interface: instances closed and the
// library unloaded while curves are still being computed for them.
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "tests/plugin/plugin_host.h"

using namespace brumvex;

namespace {

// Round after round, two instances ask for nine curves each (eight programs of amounts of their
// own, as many as are prepared, and the amount playing) and are closed at once, with the curves
// still computing or waiting; then the library is unloaded. The last instance's close stops the
// worker and joins it, so no thread of the library outlives it: a thread left running in unmapped
// code, or joined under the loader lock (Windows), would crash or hang the rounds that follow.
TEST(PluginWorker, UnloadingWithCurvesPendingLeavesNothingRunning) {
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        PluginLibrary library;
        ASSERT_TRUE(library.loaded());
        std::vector<std::unique_ptr<PluginInstance>> instances;
        for (int i = 0; i < 2; ++i) {
            instances.push_back(std::make_unique<PluginInstance>(library));
            PluginInstance &plugin = *instances.back();
            ASSERT_NE(plugin.effect, nullptr);
            plugin.resume();
            for (int p = 0; p < 8; ++p) {
                plugin.setProgram(p);
                plugin.setParameter(Param::ShaperAmount, 0.11f + 0.1f * static_cast<float>(p) +
                                                             0.013f * static_cast<float>(round) +
                                                             0.001f * i);
            }
            plugin.setProgram(9);
            plugin.setAll(kHeavyPatch);
            plugin.setParameter(Param::ShaperAmount, 0.95f - 0.01f * static_cast<float>(round));
            plugin.sendMidi({{0, 0x90, 48, 100}});
            std::vector<float> left, right;
            plugin.render(left, right, 256);
            plugin.dispatch(effIdle);
            EXPECT_GT(left[255] * left[255] + right[255] * right[255], 0.0f);
        }
        instances.clear();
    }
}

// effIdle asks for more idle calls (answers 1) while shaper curves it asked the worker for are
// still to come, and answers 0 once every one has come and been handed over; a new amount asks
// again. A host that honours the answer, and the benchmarks, wait for curves this way.
TEST(PluginWorker, IdleAsksForMoreCallsWhileCurvesAreComing) {
    PluginLibrary library;
    ASSERT_TRUE(library.loaded());
    PluginInstance plugin(library);
    ASSERT_NE(plugin.effect, nullptr);
    plugin.resume();
    // Amounts no other instance of the process holds: the curves must be computed.
    for (int p = 0; p < 3; ++p) {
        plugin.setProgram(p);
        plugin.setParameter(Param::ShaperAmount, 0.317f + 0.1f * static_cast<float>(p));
    }
    std::vector<float> left, right;
    plugin.render(left, right, 64);
    EXPECT_EQ(plugin.dispatch(effIdle), 1) << "the first idle asks for curves, none are here";
    EXPECT_TRUE(plugin.idleUntilSettled()) << "the curves never came";
    EXPECT_EQ(plugin.dispatch(effIdle), 0);

    plugin.setParameter(Param::ShaperAmount, 0.683f);
    plugin.render(left, right, 64);
    EXPECT_EQ(plugin.dispatch(effIdle), 1) << "a new amount asks for its curve";
    EXPECT_TRUE(plugin.idleUntilSettled());
}

} // namespace
