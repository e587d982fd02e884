// Runs a program as a child process and collects its output and exit status; the platform's file
// starts and waits for it.
#include "tests/support/run_process.h"

#include <gtest/gtest.h>

#include "tests/support/file_bytes.h"
#include "tests/support/run_process_platform.h"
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
    if (!runToEnd(args, options, outPath, errPath, result.exitCode))
        return result;
    result.out = readText(outPath);
    if (!options.mergeErrIntoOut)
        result.err = readText(errPath);
    return result;
}

} // namespace test_support
