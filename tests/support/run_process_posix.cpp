// Runs a program as a child process and collects its output and exit status: fork and exec.
#include "tests/support/run_process.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace test_support {

ProcessResult runProcess(const std::vector<std::string> &args, const ProcessOptions &options) {
    ProcessResult result;
    if (args.empty()) {
        ADD_FAILURE() << "runProcess without a program";
        return result;
    }
    // Files rather than pipes: a child filling both streams cannot block on an unread pipe.
    TempDir capture("brumvex-process");
    const std::string outPath = capture.file("out"), errPath = capture.file("err");
    std::vector<char *> argv;
    for (const std::string &arg : args)
        argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid < 0) {
        ADD_FAILURE() << "fork failed";
        return result;
    }
    if (pid == 0) {
        // Only async-signal-safe calls from here on, apart from putenv on our own copy.
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = options.mergeErrIntoOut
                            ? out
                            : open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0)
            _exit(126);
        dup2(in, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        for (const std::string &entry : options.env)
            putenv(const_cast<char *>(entry.c_str()));
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    pid_t waited;
    while ((waited = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    if (waited == pid && WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    result.out = readText(outPath);
    if (!options.mergeErrIntoOut)
        result.err = readText(errPath);
    return result;
}

} // namespace test_support
