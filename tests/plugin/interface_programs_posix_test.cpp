// Programs and the preset bank file through the binary interface where only POSIX systems can
// make the case: a path built with mkdir beyond 260 characters, a folder removed under the loaded
// library, a read-only folder, a FIFO, a device or a socket in the bank's place.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "tests/plugin/plugin_host.h"
#include "tests/plugin/plugin_programs.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

using namespace brumvex;

using test_support::fileExists;
using test_support::readBytes;

namespace {

// The folder's path has no length limit of its own. (On Windows, where a path beyond 260
// characters takes the system's long form, BankFileWin32 has the case.)
TEST_F(PluginPrograms, BankLiesBesideALibraryDeepInALongPath) {
    const test_support::TempDir root;
    std::string folder = root.path();
    for (int level = 0; level < 6; ++level) {
        folder += "/" + std::string(60, static_cast<char>('a' + level));
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    }
    ASSERT_GT(folder.size(), 300u);
    {
        PluginLibrary library(folder);
        PluginInstance plugin(library);
        ASSERT_NE(plugin.effect, nullptr);
        EXPECT_EQ(readBytes(library.bankPath()).size(), 21504u);
    }
}

// The bank can neither be read nor created: the plug-in runs on the factory bank in memory.
TEST_F(PluginPrograms, UnwritableFolderRunsOnTheFactoryBank) {
    PluginLibrary factoryLibrary;
    PluginInstance factory(factoryLibrary);
    const std::vector<ProgramView> factoryPrograms = readPrograms(factory);

    // The library stays loaded after its folder is gone, so nothing can be created beside it;
    // unlike a read-only folder this also holds when the tests run as root.
    PluginLibrary library;
    test_support::removeTree(library.folder());
    {
        PluginInstance plugin(library);
        ASSERT_NE(plugin.effect, nullptr);
        const std::vector<ProgramView> programs = readPrograms(plugin);
        for (int p = 0; p < 128; ++p) {
            EXPECT_EQ(programs[p].name, factoryPrograms[p].name) << p;
            for (int i = 0; i < kNumParams; ++i)
                EXPECT_EQ(programs[p].values[i], factoryPrograms[p].values[i]) << p << " " << i;
        }
        std::vector<float> left, right;
        plugin.resume();
        plugin.sendMidi({{0, 0x90, 60, 100}});
        plugin.render(left, right, 512);
    }
    EXPECT_FALSE(fileExists(library.bankPath()));

    if (geteuid() != 0) {
        PluginLibrary readOnly;
        chmod(readOnly.folder().c_str(), 0555);
        {
            PluginInstance plugin(readOnly);
            ASSERT_NE(plugin.effect, nullptr);
            EXPECT_EQ(readPrograms(plugin)[5].name, factoryPrograms[5].name);
        }
        EXPECT_FALSE(fileExists(readOnly.bankPath()));
        chmod(readOnly.folder().c_str(), 0755);
    }
}

// Runs body in a child process that an alarm ends, so that a hang fails the test instead of
// stalling the run. The child prints its own failures and exits 1 after any.
void expectChildPasses(const std::function<void()> &body) {
    const testing::TestResult &result =
        *testing::UnitTest::GetInstance()->current_test_info()->result();
    std::fflush(nullptr);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0) << "fork failed";
    if (pid == 0) {
        alarm(30);
        const int before = result.total_part_count();
        body();
        bool failed = false;
        for (int i = before; i < result.total_part_count(); ++i)
            failed = failed || result.GetTestPartResult(i).failed();
        std::fflush(nullptr);
        _exit(failed ? 1 : 0);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM)
        ADD_FAILURE() << "the plug-in hung";
    else
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

bool makeSocket(const std::string &path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    const bool bound =
        fd >= 0 && bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    if (fd >= 0)
        close(fd);
    return bound;
}

// A FIFO named like the bank blocked the plug-in's start for ever, freezing a host's plug-in
// scan. Anything but a regular file counts as unreadable: the plug-in starts on the factory
// bank and leaves the entry as it found it, writing nothing.
TEST_F(PluginPrograms, ABankThatIsNoRegularFileCountsAsUnreadable) {
    PluginLibrary factoryLibrary;
    PluginInstance factory(factoryLibrary);
    const std::vector<ProgramView> factoryPrograms = readPrograms(factory);

    const struct {
        const char *name;
        bool (*make)(const std::string &path);
    } cases[] = {
        {"FIFO", [](const std::string &path) { return mkfifo(path.c_str(), 0644) == 0; }},
        {"folder", [](const std::string &path) { return mkdir(path.c_str(), 0755) == 0; }},
        {"device", [](const std::string &path) { return symlink("/dev/zero", path.c_str()) == 0; }},
        {"socket", makeSocket},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const test_support::TempDir folder;
        const std::string bank = folder.file("BRuMvEX_pReSEts.{0}");
        ASSERT_TRUE(c.make(bank));
        struct stat before {};
        ASSERT_EQ(lstat(bank.c_str(), &before), 0);
        expectChildPasses([&] {
            PluginLibrary library(folder.path());
            PluginInstance plugin(library);
            ASSERT_NE(plugin.effect, nullptr);
            const std::vector<ProgramView> programs = readPrograms(plugin);
            for (int p = 0; p < 128; ++p) {
                ASSERT_EQ(programs[p].name, factoryPrograms[p].name) << p;
                ASSERT_TRUE(std::equal(std::begin(programs[p].values), std::end(programs[p].values),
                                       std::begin(factoryPrograms[p].values)))
                    << p;
            }
        });
        struct stat after {};
        ASSERT_EQ(lstat(bank.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(listFolder(folder.path()), libraryAndBank());
    }
}

} // namespace
