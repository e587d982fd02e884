// Replaces malloc and operator new for the whole test process (the loaded plug-in included) so
// that heap use inside the audio entry points can be counted: glibc's own functions do the work.
#include "tests/plugin/allocation_counter.h"

#include <cstddef>
#include <cstdlib>
#include <new>

extern "C" {
// The glibc functions that do the real work. Calling them instead of malloc and free keeps each
// replacement from calling itself.
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *ptr, size_t size);
void __libc_free(void *ptr);
void *__libc_memalign(size_t alignment, size_t size);
}

extern "C" {
void *malloc(size_t size) {
    noteAllocation();
    return __libc_malloc(size);
}
void *calloc(size_t count, size_t size) {
    noteAllocation();
    return __libc_calloc(count, size);
}
void *realloc(void *ptr, size_t size) {
    noteAllocation();
    return __libc_realloc(ptr, size);
}
// Only a non-null free is counted, as the header states. free(nullptr) still goes through to
// glibc.
void free(void *ptr) {
    if (ptr)
        noteAllocation();
    __libc_free(ptr);
}
// aligned_alloc and memalign both take their memory from __libc_memalign. glibc's free accepts
// that memory like any other.
void *aligned_alloc(size_t alignment, size_t size) {
    noteAllocation();
    return __libc_memalign(alignment, size);
}
void *memalign(size_t alignment, size_t size) {
    noteAllocation();
    return __libc_memalign(alignment, size);
}
// On failure *out is left untouched and the error number is returned rather than set in errno.
int posix_memalign(void **out, size_t alignment, size_t size) {
    noteAllocation();
    void *p = __libc_memalign(alignment, size);
    if (p == nullptr)
        return 12; // ENOMEM
    *out = p;
    return 0;
}
}

// A request of 0 bytes is raised to 1, so a successful new never returns null. The call is counted
// even when the allocation then fails and throws.
void *operator new(size_t size) {
    noteAllocation();
    void *p = __libc_malloc(size ? size : 1);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}
// The array and nothrow forms pass to a single-object form, so each call is counted once, not
// twice.
void *operator new[](size_t size) {
    return operator new(size);
}
void *operator new(size_t size, const std::nothrow_t &) noexcept {
    noteAllocation();
    return __libc_malloc(size ? size : 1);
}
void *operator new[](size_t size, const std::nothrow_t &) noexcept {
    return operator new(size, std::nothrow);
}
void *operator new(size_t size, std::align_val_t alignment) {
    noteAllocation();
    void *p = __libc_memalign(static_cast<size_t>(alignment), size ? size : 1);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}
void *operator new[](size_t size, std::align_val_t alignment) {
    return operator new(size, alignment);
}
// Every delete form ends here, ignoring size and alignment, so each non-null pointer counts once.
// Aligned blocks from __libc_memalign are released by the same __libc_free.
void operator delete(void *p) noexcept {
    if (p)
        noteAllocation();
    __libc_free(p);
}
void operator delete[](void *p) noexcept {
    operator delete(p);
}
void operator delete(void *p, size_t) noexcept {
    operator delete(p);
}
void operator delete[](void *p, size_t) noexcept {
    operator delete(p);
}
void operator delete(void *p, std::align_val_t) noexcept {
    operator delete(p);
}
void operator delete[](void *p, std::align_val_t) noexcept {
    operator delete(p);
}
void operator delete(void *p, size_t, std::align_val_t) noexcept {
    operator delete(p);
}
void operator delete[](void *p, size_t, std::align_val_t) noexcept {
    operator delete(p);
}
