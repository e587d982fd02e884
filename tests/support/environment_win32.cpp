// The C runtime keeps its own copy of the environment, which getenv reads: _putenv_s changes that
// copy (SetEnvironmentVariable would not). An empty value removes the variable.
#include <cstdlib>

#include "tests/support/environment.h"

namespace test_support {

void setEnvironment(const char *name, const char *value) {
    _putenv_s(name, value);
}

void unsetEnvironment(const char *name) {
    _putenv_s(name, "");
}

} // namespace test_support
