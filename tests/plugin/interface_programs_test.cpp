// Programs, program names and the preset bank file, through the binary interface.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "tests/plugin/bank_file.h"
#include "tests/plugin/plugin_host.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

using namespace brumvex;

using test_support::fileExists;
using test_support::readBytes;
using test_support::writeBytes;

namespace {

class PluginPrograms : public ::testing::Test {
protected:
    void SetUp() override { gHostLog.reset(); }
};

// Reads every program of a live plug-in: name and 34 values, the current program left at 0.
struct ProgramView {
    std::string name;
    float values[kNumParams];
};

std::vector<std::string> listFolder(const std::string &folder) {
    std::vector<std::string> names;
    if (DIR *dir = opendir(folder.c_str())) {
        while (const dirent *entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<ProgramView> readPrograms(PluginInstance &plugin) {
    std::vector<ProgramView> programs(128);
    for (int p = 0; p < 128; ++p) {
        plugin.setProgram(p);
        programs[p].name = plugin.getString(effGetProgramName, 0, kVstMaxProgNameLen);
        for (int i = 0; i < kNumParams; ++i)
            programs[p].values[i] = plugin.getParameter(i);
    }
    plugin.setProgram(0);
    return programs;
}

TEST_F(PluginPrograms, FirstStartWritesTheFactoryBankAndReadsItBack) {
    PluginLibrary library;
    ASSERT_FALSE(fileExists(library.bankPath()));
    PluginInstance plugin(library);
    ASSERT_NE(plugin.effect, nullptr);
    const std::vector<unsigned char> bytes = readBytes(library.bankPath());
    ASSERT_EQ(bytes.size(), 21504u);

    const std::vector<ProgramView> programs = readPrograms(plugin);
    int distinct = 0;
    for (int p = 0; p < 128; ++p) {
        // Defined bytes only: a name, then zeros to the end of its 32-byte field.
        const std::string name = recordName(bytes, p);
        EXPECT_FALSE(name.empty()) << p;
        for (size_t b = name.size(); b < 32; ++b)
            EXPECT_EQ(bytes[p * kRecordBytes + b], 0) << "program " << p << " byte " << b;
        EXPECT_EQ(programs[p].name, name.substr(0, 23)) << p;
        bool differs = p == 0;
        for (int i = 0; i < kNumParams; ++i) {
            const float v = recordValue(bytes, p, i);
            EXPECT_TRUE(v >= 0.0f && v <= 1.0f) << "program " << p << " value " << i;
            EXPECT_EQ(programs[p].values[i], v) << "program " << p << " value " << i;
            if (p > 0 && v != recordValue(bytes, 0, i))
                differs = true;
        }
        distinct += differs ? 1 : 0;
    }
    EXPECT_GE(distinct, 32);
    // Nothing but the library and the bank: no temporary file left behind.
    EXPECT_EQ(listFolder(library.folder()),
              (std::vector<std::string>{"BRuMvEX_pReSEts.{0}", "brumvex.so"}));
    PluginLibrary second;
    PluginInstance other(second);
    EXPECT_EQ(readBytes(second.bankPath()), bytes) << "the factory bank is not reproducible";
}

// Hosts that scan plug-ins in parallel start several instances at once on a fresh install.
TEST_F(PluginPrograms, InstancesStartingTogetherWriteOneWholeBank) {
    PluginLibrary library;
    VstPluginMainProc entry = library.entry();
    ASSERT_NE(entry, nullptr);
    std::vector<std::thread> threads;
    std::atomic<int> created{0};
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([entry, &created] {
            AEffect *effect = entry(testHostCallback);
            if (effect) {
                ++created;
                effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
            }
        });
    }
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(created.load(), 6);
    EXPECT_EQ(readBytes(library.bankPath()).size(), 21504u);
    EXPECT_EQ(listFolder(library.folder()),
              (std::vector<std::string>{"BRuMvEX_pReSEts.{0}", "brumvex.so"}));
}

// The folder's path has no length limit of its own.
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

TEST_F(PluginPrograms, ProgramNamesByIndexIgnoreTheCategoryAndCutAt24Bytes) {
    PluginLibrary library;
    std::vector<unsigned char> bytes;
    const float values[kNumParams] = {};
    for (int p = 0; p < 128; ++p)
        putRecord(bytes, p, "Program number " + std::to_string(p) + " with a long name", values);
    writeBytes(library.bankPath(), bytes);
    PluginInstance plugin(library);
    for (int p : {0, 1, 64, 127}) {
        const std::string expected =
            ("Program number " + std::to_string(p) + " with a long name").substr(0, 23);
        for (int category : {-1, 0, 3}) {
            intptr_t result = 0;
            EXPECT_EQ(plugin.getString(effGetProgramNameIndexed, p, 24, category, &result),
                      expected);
            EXPECT_EQ(result, 1);
        }
    }
    for (int p : {-1, 128, 1000}) {
        intptr_t result = 7;
        EXPECT_EQ(plugin.getString(effGetProgramNameIndexed, p, 24, 0, &result), "");
        EXPECT_EQ(result, 0);
    }
}

TEST_F(PluginPrograms, SetProgramAppliesItsValuesAndRejectsBadIndices) {
    PluginLibrary library;
    std::vector<unsigned char> bytes;
    for (int p = 0; p < 128; ++p) {
        float values[kNumParams];
        for (int i = 0; i < kNumParams; ++i)
            values[i] = static_cast<float>((p * kNumParams + i) % 97) / 96.0f;
        putRecord(bytes, p, "P" + std::to_string(p), values);
    }
    writeBytes(library.bankPath(), bytes);
    PluginInstance plugin(library);
    EXPECT_EQ(plugin.dispatch(effGetProgram), 0);
    plugin.setProgram(5);
    EXPECT_EQ(plugin.dispatch(effGetProgram), 5);
    for (int i = 0; i < kNumParams; ++i)
        EXPECT_EQ(plugin.getParameter(i), recordValue(bytes, 5, i)) << i;
    EXPECT_EQ(plugin.getString(effGetProgramName, 0, 24), "P5");
    for (intptr_t bad : {intptr_t{128}, intptr_t{-1}, intptr_t{1} << 40}) {
        plugin.dispatch(effSetProgram, 0, bad);
        EXPECT_EQ(plugin.dispatch(effGetProgram), 5);
    }
}

TEST_F(PluginPrograms, EditsStayInMemoryAndNeverReachTheFile) {
    PluginLibrary library;
    PluginInstance plugin(library);
    const std::vector<unsigned char> before = readBytes(library.bankPath());
    plugin.setProgram(7);
    const float old = plugin.getParameter(Param::Lfo1Target);
    plugin.setParameter(Param::Lfo1Target, old == 0.5f ? 0.25f : 0.5f);
    const float edited = plugin.getParameter(Param::Lfo1Target);
    char name[] = "Edited";
    plugin.dispatch(effSetProgramName, 0, 0, name);
    plugin.setProgram(0);
    plugin.setProgram(7);
    EXPECT_EQ(plugin.getParameter(Param::Lfo1Target), edited);
    EXPECT_EQ(plugin.getString(effGetProgramName, 0, 24), "Edited");
    EXPECT_EQ(plugin.getString(effGetProgramNameIndexed, 7, 24), "Edited");
    plugin.suspend();
    plugin.resume();
    EXPECT_EQ(readBytes(library.bankPath()), before);
    EXPECT_EQ(recordValue(before, 7, 3), old);
}

TEST_F(PluginPrograms, LongProgramNamesAreCutForTheHost) {
    PluginLibrary library;
    PluginInstance plugin(library);
    std::string longName(300, 'x');
    for (size_t i = 0; i < longName.size(); ++i)
        longName[i] = static_cast<char>('a' + i % 26);
    plugin.dispatch(effSetProgramName, 0, 0, &longName[0]);
    EXPECT_EQ(plugin.getString(effGetProgramName, 0, 24), longName.substr(0, 23));
    EXPECT_EQ(plugin.getString(effGetProgramNameIndexed, 0, 24), longName.substr(0, 23));
    // A null name is ignored.
    plugin.dispatch(effSetProgramName, 0, 0, nullptr);
    EXPECT_EQ(plugin.getString(effGetProgramName, 0, 24), longName.substr(0, 23));
}

TEST_F(PluginPrograms, OneRecordBankReplacesOnlyProgramZero) {
    PluginLibrary factoryLibrary;
    PluginInstance factory(factoryLibrary);
    const std::vector<ProgramView> factoryPrograms = readPrograms(factory);

    for (size_t size : {size_t{168}, size_t{168 + 100}}) {
        PluginLibrary library;
        float values[kNumParams];
        for (int i = 0; i < kNumParams; ++i)
            values[i] = static_cast<float>(i) / 40.0f;
        std::vector<unsigned char> bytes;
        putRecord(bytes, 0, "Tiny", values);
        bytes.resize(size, 0x7F); // a partial second record must not count
        writeBytes(library.bankPath(), bytes);
        PluginInstance plugin(library);
        const std::vector<ProgramView> programs = readPrograms(plugin);
        EXPECT_EQ(programs[0].name, "Tiny");
        for (int i = 0; i < kNumParams; ++i)
            EXPECT_EQ(programs[0].values[i], values[i]) << i;
        for (int p = 1; p < 128; ++p) {
            EXPECT_EQ(programs[p].name, factoryPrograms[p].name) << p;
            for (int i = 0; i < kNumParams; ++i)
                EXPECT_EQ(programs[p].values[i], factoryPrograms[p].values[i]) << p << " " << i;
        }
        EXPECT_EQ(readBytes(library.bankPath()).size(), size) << "an existing bank is kept";
    }
}

TEST_F(PluginPrograms, NonFiniteValuesFromTheFileKeepTheFactoryValue) {
    PluginLibrary factoryLibrary;
    PluginInstance factory(factoryLibrary);
    const std::vector<ProgramView> factoryPrograms = readPrograms(factory);

    PluginLibrary library;
    std::vector<unsigned char> bytes = readBytes(factoryLibrary.bankPath());
    float values[kNumParams];
    for (int i = 0; i < kNumParams; ++i)
        values[i] = 0.5f;
    values[3] = std::numeric_limits<float>::quiet_NaN();
    values[9] = std::numeric_limits<float>::infinity();
    values[21] = -std::numeric_limits<float>::infinity();
    // 32 bytes of name with no terminator.
    putRecord(bytes, 2, "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", values);
    writeBytes(library.bankPath(), bytes);
    PluginInstance plugin(library);
    plugin.setProgram(2);
    for (int i = 0; i < kNumParams; ++i) {
        const float expected = (i == 3 || i == 9 || i == 21) ? factoryPrograms[2].values[i] : 0.5f;
        EXPECT_EQ(plugin.getParameter(i), expected) << i;
    }
    EXPECT_EQ(plugin.getString(effGetProgramName, 0, 24), "ABCDEFGHIJKLMNOPQRSTUVW");
}

// Values outside 0..1 in the bank file are taken clamped, for the first program applied at
// start and for any program selected later; non-finite ones keep the factory value.
TEST_F(PluginPrograms, OutOfRangeValuesFromTheFileAreClamped) {
    PluginLibrary factoryLibrary;
    const std::vector<unsigned char> factoryBytes = [&] {
        PluginInstance factory(factoryLibrary);
        return readBytes(factoryLibrary.bankPath());
    }();
    constexpr float kMax = std::numeric_limits<float>::max();
    const struct {
        float inFile, read;
    } cases[] = {
        {2.0f, 1.0f},     {-1.0f, 0.0f},  {1e30f, 1.0f}, {-1e30f, 0.0f},     {kMax, 1.0f},
        {-kMax, 0.0f},    {1.5f, 1.0f},   {-0.5f, 0.0f}, {1.0000001f, 1.0f}, {-1e-30f, 0.0f},
        {1e-30f, 1e-30f}, {0.75f, 0.75f}, {1.0f, 1.0f},  {0.0f, 0.0f},
    };
    constexpr int kCases = sizeof cases / sizeof cases[0];
    float values[kNumParams];
    for (int i = 0; i < kNumParams; ++i)
        values[i] = cases[i % kCases].inFile;
    std::vector<unsigned char> bytes = factoryBytes;
    putRecord(bytes, 0, "Wild start", values);
    putRecord(bytes, 9, "Wild", values);
    PluginLibrary library;
    writeBytes(library.bankPath(), bytes);
    PluginInstance plugin(library);
    for (int program : {0, 9}) {
        plugin.setProgram(program);
        for (int i = 0; i < kNumParams; ++i)
            EXPECT_EQ(plugin.getParameter(i), cases[i % kCases].read)
                << "program " << program << " value " << i << " read from "
                << cases[i % kCases].inFile;
    }
    EXPECT_EQ(readBytes(library.bankPath()), bytes) << "the file is left as it is";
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
        EXPECT_EQ(listFolder(folder.path()),
                  (std::vector<std::string>{"BRuMvEX_pReSEts.{0}", "brumvex.so"}));
    }
}

// Hosts restore a saved state in either order; both must end on the restored values.
TEST_F(PluginPrograms, RestoringValuesAndProgramInEitherOrderKeepsTheValues) {
    for (bool programFirst : {false, true}) {
        PluginLibrary library;
        PluginInstance plugin(library);
        plugin.setProgram(3);
        if (programFirst)
            plugin.setProgram(3);
        plugin.setAll(kPlainPatch);
        if (!programFirst)
            plugin.setProgram(3);
        for (int i = 0; i < kNumParams; ++i)
            EXPECT_EQ(plugin.getParameter(i), kPlainPatch.data()[i]) << i;

        // The sound is the restored patch's too.
        PluginLibrary refLibrary;
        PluginInstance reference(refLibrary);
        reference.setAll(kPlainPatch);
        std::vector<float> l1, r1, l2, r2;
        plugin.sendMidi({{10, 0x90, 57, 100}});
        reference.sendMidi({{10, 0x90, 57, 100}});
        plugin.render(l1, r1, 1024);
        reference.render(l2, r2, 1024);
        EXPECT_EQ(l1, l2) << (programFirst ? "program first" : "values first");
        EXPECT_EQ(r1, r2);
    }
}

} // namespace
