// A program run to its end as a child process: fork and exec.
#include "tests/support/run_process_platform.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

namespace test_support {

bool runToEnd(const std::vector<std::string> &args, const ProcessOptions &options,
              const std::string &outPath, const std::string &errPath, int &exitCode) {
    // argv is built before fork from pointers into args, so the child need not allocate. execv
    // wants the array null-terminated.
    std::vector<char *> argv;
    for (const std::string &arg : args)
        argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid < 0) {
        ADD_FAILURE() << "fork failed";
        return false;
    }
    if (pid == 0) {
        // Only async-signal-safe calls from here on, apart from putenv on our own copy.
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // When merged, both streams share one descriptor and file offset, so their writes
        // interleave in the order they were made.
        const int err = options.mergeErrIntoOut
                            ? out
                            : open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // The child exits with 126 when a file cannot be opened and 127 when exec fails. The
        // parent sees these as ordinary exit codes.
        if (in < 0 || out < 0 || err < 0)
            _exit(126);
        dup2(in, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        for (const std::string &name : options.unset)
            unsetenv(name.c_str());
        for (const std::string &entry : options.env)
            putenv(const_cast<char *>(entry.c_str()));
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    pid_t waited = 0;
    // Polls every 10 ms without blocking and retries on EINTR. At the deadline the child is killed
    // and waited is reset to 0, so the blocking wait below reaps it. Because SIGKILL is not a
    // normal exit, exitCode stays -1.
    if (options.timeoutMs > 0) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(options.timeoutMs);
        while ((waited = waitpid(pid, &status, WNOHANG)) == 0 || (waited < 0 && errno == EINTR)) {
            if (std::chrono::steady_clock::now() >= deadline) {
                ADD_FAILURE() << args[0] << " still ran after " << options.timeoutMs << " ms";
                kill(pid, SIGKILL);
                waited = 0;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // A blocking wait that is retried on EINTR and skipped when the child was already reaped.
    while (waited != pid && (waited = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    // exitCode is set only when the child exited by itself; death by a signal leaves it at -1.
    if (waited == pid && WIFEXITED(status))
        exitCode = WEXITSTATUS(status);
    return true;
}

} // namespace test_support
