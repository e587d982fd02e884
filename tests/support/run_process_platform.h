// Each platform's half of runProcess: the child started and waited for, its output left in files.
#ifndef BRUMVEX_TESTS_SUPPORT_RUN_PROCESS_PLATFORM_H
#define BRUMVEX_TESTS_SUPPORT_RUN_PROCESS_PLATFORM_H

#include <string>
#include <vector>

#include "tests/support/run_process.h"

namespace test_support {

// Runs args (not empty) to its end with standard input empty, standard output written to outPath
// and standard error to errPath, or to outPath as well when options merge them. exitCode stays -1
// unless the program exited normally. False, with a test failure recorded, when it could not
// start.
bool runToEnd(const std::vector<std::string> &args, const ProcessOptions &options,
              const std::string &outPath, const std::string &errPath, int &exitCode);

} // namespace test_support

#endif
