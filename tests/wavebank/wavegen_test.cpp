// wavegen run as a process: options, files written, messages and exit codes, key waits on a tty.
#include "test_support.h"
#include "tests/support/file_bytes.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"

#include "wavebank/builtin_waves.h"
#include "wavebank/wave_tools.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace brumvex;

namespace {

using test_support::ProcessResult;
using test_support::readText;
using test_support::runProcess;
using test_support::TempDir;
using test_support::writeText;
using wavebank_test::dat_file_size;
using wavebank_test::expect_same_wave;

const std::string kWavegen = BRUMVEX_WAVEGEN;

// Puts the program's path as argv[0] ahead of the arguments and runs it, returning its exit code
// and its captured output streams.
ProcessResult wavegen(const std::vector<std::string> &args) {
    std::vector<std::string> argv = {kWavegen};
    argv.insert(argv.end(), args.begin(), args.end());
    return runProcess(argv);
}

bool contains(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

TEST(Wavegen, HelpListsEveryOption) {
    const ProcessResult r = wavegen({"--help"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.err.empty()) << r.err;
    // Each form, including the combined --from-dat and --source line, must appear in the help text
    // on standard output.
    for (const char *option : {"--help", "--dat DIR", "--source DIR", "--info NAME",
                               "--harmonics FILE.dat", "--from-dat FILE.dat --source DIR"})
        EXPECT_TRUE(contains(r.out, option)) << option;
}

TEST(Wavegen, UsageErrors) {
    struct Case {
        std::vector<std::string> args;
        const char *message;
    };
    // Every misuse exits 2, with its reason and a pointer to wavegen --help on standard error and
    // nothing on standard output. An empty value counts as missing, and repeated or conflicting
    // modes are refused.
    const Case cases[] = {
        {{}, "no option given"},
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"--dat"}, "--dat needs a value"},
        {{"--info", ""}, "--info needs a value"},
        {{"--from-dat", "x.dat"}, "--from-dat needs --source DIR"},
        {{"--dat", "a", "--info", "sine"}, "give exactly one of"},
        {{"--dat", "a", "--dat", "b"}, "--dat given twice"},
    };
    for (const Case &c : cases) {
        const ProcessResult r = wavegen(c.args);
        EXPECT_EQ(r.exitCode, 2) << c.message;
        EXPECT_TRUE(contains(r.err, c.message)) << c.message << " / " << r.err;
        EXPECT_TRUE(contains(r.err, "wavegen --help")) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
}

TEST(Wavegen, DatWritesTheElevenBuiltInWaveforms) {
    TempDir dir;
    // A nested path that does not exist yet, so --dat must create both levels.
    const std::string out = dir.file("made/here");
    const ProcessResult r = wavegen({"--dat", out});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Two absolute sizes pin the format down independently of dat_file_size, which the loop then
    // checks for every built-in.
    EXPECT_EQ(readText(out + "/sawtooth.dat").size(), 51296u);
    EXPECT_EQ(readText(out + "/sine.dat").size(), 4208u);
    for (int i = 0; i < kBuiltinWaveCount; ++i) {
        const BuiltinWavePtr builtin = builtin_wave(i);
        const std::string path = out + "/" + builtin->waveName + ".dat";
        EXPECT_EQ(static_cast<long>(readText(path).size()), dat_file_size(builtin.get()));
        // Each file read back through read_wave_file must match the built-in in memory.
        const WavePtr back(read_wave_file(path.c_str()));
        expect_same_wave(builtin.get(), back.get());
    }
}

TEST(Wavegen, UnwritableDirectoriesFail) {
    TempDir dir;
    const std::string plain = dir.file("plain");
    // A regular file where a directory is wanted makes either writing mode exit 1, with a message
    // naming the path.
    writeText(plain, "x");
    for (const char *option : {"--dat", "--source"}) {
        const ProcessResult r = wavegen({option, plain});
        EXPECT_EQ(r.exitCode, 1) << option;
        EXPECT_TRUE(contains(r.err, "cannot create directory " + plain)) << r.err;
    }
    const std::string full = dir.file("full");
    ASSERT_EQ(mkdir(full.c_str(), 0700), 0);
    // /dev/full can be opened but fails every write, so sine.dat cannot be written even though its
    // directory exists.
    ASSERT_EQ(symlink("/dev/full", (full + "/sine.dat").c_str()), 0);
    const ProcessResult r = wavegen({"--dat", full});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(contains(r.err, "cannot write " + full + "/sine.dat")) << r.err;
}

TEST(Wavegen, InfoPrintsWithoutWaitingWhenInputIsNotATerminal) {
    // Here standard input is not a terminal, so the report prints straight through and the program
    // exits 0.
    ProcessResult r = wavegen({"--info", "sine"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "name: sine\ntables: 1\nharmonics: 1\nTable 0 Size 512 Harm(1/1)\n"
                     "1 Harmonics Table 0\n");

    r = wavegen({"--info", "triangle"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Three header lines, one line for each of the 50 tables, and one line for each of the 128
    // harmonics.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 3 + 50 + 128);
    EXPECT_TRUE(
        contains(r.out, "Table 48 Size 254 Harm(115/127)\nTable 49 Size 254 Harm(127/127)\n"));
    EXPECT_TRUE(contains(r.out, "127 Harmonics Table 48\n128 Harmonics Table 49\n"));

    r = wavegen({"--info", "cello"});
    // An unknown name exits 1, not the usage code 2.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(contains(r.err, "no built-in waveform called 'cello'")) << r.err;
}

TEST(Wavegen, RoundTripsAUsersWaveformFile) {
    TempDir dir;
    ASSERT_EQ(wavegen({"--dat", dir.path()}).exitCode, 0);
    const std::string saw = dir.file("sawtooth.dat");

    // --harmonics prints the file's analysis: DC first, harmonic 1 at exactly volume 1, and
    // entries up to harmonic 128.
    ProcessResult r = wavegen({"--harmonics", saw});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.rfind("DC = ", 0), 0u) << r.out.substr(0, 80);
    EXPECT_TRUE(contains(r.out, "\nHarmonico 1 -> Volume(1.000000) Fase(")) << r.out.substr(0, 200);
    EXPECT_TRUE(contains(r.out, "\nHarmonico 128 -> Volume(")) << r.out.substr(0, 200);

    const std::string out = dir.file("src");
    // Converting the file to source must reproduce the build's compiled sawtooth files byte for
    // byte, so the dat file keeps everything the emitter prints.
    r = wavegen({"--from-dat", saw, "--source", out});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    for (const char *name : {"sawtooth.cpp", "sawtooth.h"})
        EXPECT_TRUE(readText(out + "/" + name) ==
                    readText(std::string(BRUMVEX_GENERATED_DIR) + "/" + name))
            << name;
}

TEST(Wavegen, BadWaveformFilesFailWithAReason) {
    TempDir dir;
    ASSERT_EQ(wavegen({"--dat", dir.path()}).exitCode, 0);
    const std::string whole = readText(dir.file("square.dat"));
    const std::string cut = dir.file("cut.dat");
    // Dropping the last five bytes makes the file end early in both reading modes.
    writeText(cut, whole.substr(0, whole.size() - 5));
    std::string renamed = whole;
    // The name and its terminating zero take the file's first nine bytes, and bad-name is written
    // in their place.
    renamed.replace(0, 9, std::string("bad-name") + '\0');
    const std::string badName = dir.file("renamed.dat");
    writeText(badName, renamed);

    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // A short file, an absent file and a refused name each exit 1, with the path or the name in
    // the message.
    const Case cases[] = {
        {{"--harmonics", cut}, cut + ": file ends early"},
        {{"--from-dat", cut, "--source", dir.file("out")}, cut + ": file ends early"},
        {{"--harmonics", dir.file("absent.dat")}, "absent.dat: cannot open"},
        {{"--from-dat", badName, "--source", dir.file("out")}, "'bad-name' is not usable"},
    };
    for (const Case &c : cases) {
        const ProcessResult r = wavegen(c.args);
        EXPECT_EQ(r.exitCode, 1) << c.message;
        EXPECT_TRUE(contains(r.err, c.message)) << c.message << " / " << r.err;
    }
}

// A waveform file with a NaN or an infinity is refused with the place of the first bad value,
// and nothing is written: the source would read "nanf" or "inff" and not compile.
TEST(Wavegen, NonFiniteSamplesInAWaveformFileAreRefused) {
    TempDir dir;
    ASSERT_EQ(wavegen({"--dat", dir.path()}).exitCode, 0);
    const std::string whole = readText(dir.file("square.dat"));
    // maxHarm is the 32-bit little-endian count at byte 64, built up from its top byte down.
    uint32_t maxHarm = 0;
    for (int b = 3; b >= 0; --b)
        maxHarm = maxHarm << 8 | static_cast<unsigned char>(whole[64 + b]);
    // Table 0's first hfData value follows the header, the lookup and the table's three counts.
    const size_t firstValue = 72 + 4 * maxHarm + 12;
    struct Case {
        const char *file;
        uint32_t bits;
    };
    // The float bit patterns each file is named for, written least significant byte first into
    // hfData value 3, 12 bytes past the first value.
    const Case cases[] = {{"nan.dat", 0x7FC00000u}, {"inf.dat", 0xFF800000u}};
    for (const Case &c : cases) {
        std::string bad = whole;
        for (int b = 0; b < 4; ++b)
            bad[firstValue + 3 * 4 + b] = static_cast<char>(c.bits >> (8 * b));
        const std::string path = dir.file(c.file);
        writeText(path, bad);
        const std::string out = dir.file(std::string("src-") + c.file);
        // Both modes that read a file must refuse it with the same message naming the table, the
        // array and the index, and must print nothing.
        for (const std::vector<std::string> &args :
             {std::vector<std::string>{"--from-dat", path, "--source", out},
              std::vector<std::string>{"--harmonics", path}}) {
            const ProcessResult r = wavegen(args);
            EXPECT_EQ(r.exitCode, 1) << c.file << " " << args[0];
            EXPECT_TRUE(contains(r.err, path + ": table 0: hfData value 3 is not a finite number"))
                << r.err;
            EXPECT_TRUE(r.out.empty()) << r.out.substr(0, 200);
        }
        // No partial source files are left behind for the refused file.
        EXPECT_FALSE(test_support::fileExists(out + "/square.cpp")) << c.file;
        EXPECT_FALSE(test_support::fileExists(out + "/square.h")) << c.file;
    }
}

// Reads from fd until text has arrived (true) or a quiet spell of ms passes (false).
bool read_until(int fd, std::string &seen, const std::string &text, int ms) {
    while (seen.find(text) == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0)
            return false;
        char chunk[256];
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n <= 0)
            return false;
        seen.append(chunk, static_cast<size_t>(n));
    }
    return true;
}

// True when no byte arrives within ms, which shows that the program is waiting for input.
bool quiet_for(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, ms) == 0;
}

TEST(Wavegen, InfoWaitsForThreeKeysOnATerminal) {
    // A pseudo-terminal makes the program's standard input a terminal. Its output goes through a
    // separate pipe, so the terminal's echo can be checked on its own.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string slaveName = ptsname(master);
    int output[2];
    ASSERT_EQ(pipe(output), 0);

    const pid_t pid = fork();
    if (pid == 0) {
        // A new session lets the terminal opened next become the child's controlling terminal.
        setsid();
        const int slave = open(slaveName.c_str(), O_RDWR);
        // 127 marks a failed setup, which the exit-status check below reports.
        if (slave < 0)
            _exit(127);
        dup2(slave, STDIN_FILENO);
        dup2(output[1], STDOUT_FILENO);
        close(output[0]);
        execl(kWavegen.c_str(), kWavegen.c_str(), "--info", "sine", static_cast<char *>(nullptr));
        _exit(127);
    }
    close(output[1]);
    std::string seen;
    const char *const sections[] = {"harmonics: 1\n", "Table 0 Size 512 Harm(1/1)\n",
                                    "1 Harmonics Table 0\n"};
    bool ok = true;
    // Each part of the report must arrive within 5 s, then no further output may come for 300 ms,
    // showing that the program waits; a key then releases it.
    for (const char *section : sections) {
        ok = read_until(output[0], seen, section, 5000);
        EXPECT_TRUE(ok) << "missing " << section << " after " << seen;
        if (!ok)
            break;
        EXPECT_TRUE(quiet_for(output[0], 300)) << "did not wait after " << section;
        EXPECT_EQ(write(master, "k", 1), 1);
    }
    int status = 0;
    // After a failure the child may still be waiting for a key, so it is killed before waitpid to
    // keep the test from hanging.
    if (!ok)
        kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // The keys were read without echo: nothing came back on the terminal.
    char echo[16];
    const int flags = fcntl(master, F_GETFL);
    // Non-blocking, so reading an empty master returns at once instead of waiting for an echo that
    // should not come.
    fcntl(master, F_SETFL, flags | O_NONBLOCK);
    const ssize_t n = read(master, echo, sizeof echo);
    EXPECT_TRUE(n <= 0 || std::string(echo, static_cast<size_t>(n)).find('k') == std::string::npos);
    close(master);
    close(output[0]);
}

} // namespace
