// Helpers for the wavebank tests: temporary folders, whole-file reads and running a program.
#ifndef BRUMVEX_TESTS_WAVEBANK_TEST_SUPPORT_H
#define BRUMVEX_TESTS_WAVEBANK_TEST_SUPPORT_H

#include "wavebank/wavedata.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace wavebank_test {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "wavebank-XXXXXX").string();
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        const char *made = mkdtemp(buffer.data());
        EXPECT_NE(made, nullptr);
        dir = made != nullptr ? made : "";
    }
    ~TempDir() {
        std::error_code ec;
        if (!dir.empty())
            std::filesystem::remove_all(dir, ec);
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::string &path() const { return dir; }
    std::string file(const std::string &name) const { return dir + "/" + name; }

private:
    std::string dir;
};

inline std::string read_text(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void write_bytes(const std::string &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Everything a print routine wrote to out, captured through a temporary file.
template <typename Print> std::string capture(Print print) {
    FILE *f = std::tmpfile();
    print(f);
    std::fflush(f);
    std::rewind(f);
    std::string text;
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        text.append(chunk, n);
    std::fclose(f);
    return text;
}

struct ProcessResult {
    int exitCode = -1; // -1 unless the program exited normally
    std::string out;
    std::string err;
};

// Runs program with args, standard input from stdinPath, and collects its output.
inline ProcessResult run_program(const std::vector<std::string> &args,
                                 const std::string &stdinPath = "/dev/null") {
    TempDir scratch;
    const std::string outPath = scratch.file("out");
    const std::string errPath = scratch.file("err");
    ProcessResult result;
    const pid_t pid = fork();
    if (pid == 0) {
        const int in = open(stdinPath.c_str(), O_RDONLY);
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0)
            _exit(127);
        dup2(in, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        std::vector<char *> argv;
        for (const std::string &arg : args)
            argv.push_back(const_cast<char *>(arg.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    EXPECT_GT(pid, 0);
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    result.out = read_text(outPath);
    result.err = read_text(errPath);
    return result;
}

// Bytes of a ".dat" file for wd: 72 + 4 x maxHarm + per table 12 + 8 x (size + 3).
inline long dat_file_size(const WAVEDATA *wd) {
    long bytes = 72 + 4L * wd->maxHarm;
    for (int t = 0; t < wd->numTables; ++t)
        bytes += 12 + 8L * (wd->table[t]->size + 3);
    return bytes;
}

// Every field and every stored float of a and b agree exactly.
inline void expect_same_wave(const WAVEDATA *a, const WAVEDATA *b) {
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(a->waveName, b->waveName);
    ASSERT_EQ(a->maxHarm, b->maxHarm);
    ASSERT_EQ(a->numTables, b->numTables);
    for (int k = 0; k < a->maxHarm; ++k)
        ASSERT_EQ(a->lookup[k], b->lookup[k]) << a->waveName << " lookup " << k;
    for (int t = 0; t < a->numTables; ++t) {
        const WAVETABLE *x = a->table[t];
        const WAVETABLE *y = b->table[t];
        ASSERT_EQ(x->size, y->size) << a->waveName << " table " << t;
        ASSERT_EQ(x->hfHarm, y->hfHarm) << a->waveName << " table " << t;
        ASSERT_EQ(x->lfHarm, y->lfHarm) << a->waveName << " table " << t;
        for (int j = 0; j < x->size + 3; ++j) {
            ASSERT_EQ(x->lfData[j], y->lfData[j]) << a->waveName << " table " << t << " lf " << j;
            ASSERT_EQ(x->hfData[j], y->hfData[j]) << a->waveName << " table " << t << " hf " << j;
        }
    }
}

} // namespace wavebank_test

#endif
