/*
 * Thin POSIX wrappers; setenv is called so that it overwrites any existing value.
 */
#include <cstdlib>

#include "tests/support/environment.h"

namespace test_support {

void setEnvironment(const char *name, const char *value) {
    setenv(name, value, 1);
}

void unsetEnvironment(const char *name) {
    unsetenv(name);
}

} // namespace test_support
