// Runs a program as a child process and collects its output and exit status.
#ifndef BRUMVEX_TESTS_SUPPORT_RUN_PROCESS_H
#define BRUMVEX_TESTS_SUPPORT_RUN_PROCESS_H

#include <string>
#include <vector>

namespace test_support {

struct ProcessResult {
    int exitCode = -1; // -1 unless the program exited normally
    std::string out;
    std::string err; // empty when merged into out
};

struct ProcessOptions {
    // Declared so that a braced list cannot silently initialise the first field.
    ProcessOptions() {}
    std::vector<std::string> env;   // NAME=VALUE additions to this process's environment
    std::vector<std::string> unset; // NAMEs taken out of it
    bool mergeErrIntoOut = false;   // both streams into out, in the order they were written
    // A program still running after this many milliseconds is ended, its exit code -1, and a test
    // failure recorded; 0 waits for its end however long it takes.
    int timeoutMs = 0;
};

// args[0] is the program's path; standard input is /dev/null; the current folder is inherited.
ProcessResult runProcess(const std::vector<std::string> &args,
                         const ProcessOptions &options = ProcessOptions());

} // namespace test_support

#endif
