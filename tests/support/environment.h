// Setting and removing the test process's environment variables, as the C library's getenv sees
// them, on either platform.
#ifndef BRUMVEX_TESTS_SUPPORT_ENVIRONMENT_H
#define BRUMVEX_TESTS_SUPPORT_ENVIRONMENT_H

namespace test_support {

void setEnvironment(const char *name, const char *value);
void unsetEnvironment(const char *name);

// name set to value while it lives, then removed again.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char *name, const char *value) : name(name) {
        setEnvironment(name, value);
    }
    ~ScopedEnvironment() { unsetEnvironment(name); }
    ScopedEnvironment(const ScopedEnvironment &) = delete;
    ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;

private:
    const char *name;
};

} // namespace test_support

#endif
