// Replaces operator new and delete of the test program so that heap use can be counted (see
// tests/plugin/allocation_counter.h). On Windows each module has its own heap functions: this
// counts what the test program's own code allocates (the engine, plug-in and editor parts built
// into it), not what a loaded DLL allocates with its own runtime.
#include "tests/plugin/allocation_counter.h"

#include <cstddef>
#include <cstdlib>
#include <malloc.h>
#include <new>

namespace {

void *allocate(std::size_t size) {
    noteAllocation();
    return std::malloc(size ? size : 1);
}

void *allocateAligned(std::size_t size, std::align_val_t alignment) {
    noteAllocation();
    return _aligned_malloc(size ? size : 1, static_cast<std::size_t>(alignment));
}

void release(void *p) {
    if (p)
        noteAllocation();
    std::free(p);
}

void releaseAligned(void *p) {
    if (p)
        noteAllocation();
    _aligned_free(p);
}
} // namespace

void *operator new(std::size_t size) {
    void *p = allocate(size);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}
void *operator new[](std::size_t size) {
    return operator new(size);
}
void *operator new(std::size_t size, const std::nothrow_t &) noexcept {
    return allocate(size);
}
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept {
    return allocate(size);
}
void *operator new(std::size_t size, std::align_val_t alignment) {
    void *p = allocateAligned(size, alignment);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}
void *operator new[](std::size_t size, std::align_val_t alignment) {
    return operator new(size, alignment);
}
void operator delete(void *p) noexcept {
    release(p);
}
void operator delete[](void *p) noexcept {
    release(p);
}
void operator delete(void *p, std::size_t) noexcept {
    release(p);
}
void operator delete[](void *p, std::size_t) noexcept {
    release(p);
}
void operator delete(void *p, std::align_val_t) noexcept {
    releaseAligned(p);
}
void operator delete[](void *p, std::align_val_t) noexcept {
    releaseAligned(p);
}
void operator delete(void *p, std::size_t, std::align_val_t) noexcept {
    releaseAligned(p);
}
void operator delete[](void *p, std::size_t, std::align_val_t) noexcept {
    releaseAligned(p);
}
