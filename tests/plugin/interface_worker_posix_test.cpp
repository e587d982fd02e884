// The plug-in's shaper-curve worker thread through the binary interface, counted among the
// process's threads (Linux: /proc/self/task).
#include <chrono>
#include <dirent.h>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/plugin/plugin_host.h"

using namespace brumvex;

namespace {

int threadsInProcess() {
    DIR *tasks = opendir("/proc/self/task");
    if (tasks == nullptr)
        return -1;
    int count = 0;
    while (const dirent *entry = readdir(tasks)) {
        if (entry->d_name[0] != '.')
            ++count;
    }
    closedir(tasks);
    return count;
}

// Waits up to ten seconds for the process to have count threads; returns whether it did.
bool threadsReach(int count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (threadsInProcess() != count) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// Renders a block and makes one idle call: the factory bank's programs with a shaper amount make
// the idle work ask for their curves.
void playAndIdle(PluginInstance &plugin) {
    std::vector<float> left, right;
    plugin.render(left, right, 64);
    plugin.dispatch(effIdle);
}

// One worker thread for the process, whatever the number of instances: none until an idle call
// first wants a curve, the same one for every instance, gone as soon as the last instance is
// closed (joined, not left to finish), and started afresh for the next instance that wants one.
TEST(PluginWorker, TheWorkerThreadComesWithTheFirstNeedAndGoesWithTheLastInstance) {
    const int base = threadsInProcess();
    ASSERT_GT(base, 0);
    PluginLibrary library;
    auto first = std::make_unique<PluginInstance>(library);
    auto second = std::make_unique<PluginInstance>(library);
    first->resume();
    second->resume();
    EXPECT_EQ(threadsInProcess(), base) << "a thread before any curve was wanted";

    playAndIdle(*first);
    EXPECT_TRUE(threadsReach(base + 1)) << "no worker thread came";
    playAndIdle(*second);
    second->setParameter(Param::ShaperAmount, 0.37f);
    playAndIdle(*second);
    EXPECT_EQ(threadsInProcess(), base + 1) << "one worker for both instances";

    first.reset();
    EXPECT_EQ(threadsInProcess(), base + 1) << "the worker went with an instance still open";
    second.reset();
    EXPECT_EQ(threadsInProcess(), base) << "the worker outlived the last instance";

    auto third = std::make_unique<PluginInstance>(library);
    third->resume();
    playAndIdle(*third);
    EXPECT_TRUE(threadsReach(base + 1)) << "no worker thread came again";
    third.reset();
    EXPECT_EQ(threadsInProcess(), base);
}

} // namespace
