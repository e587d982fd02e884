// Flush-to-zero and denormals-are-zero for the lifetime of a scope; the caller's state comes back.
#ifndef BRUMVEX_PLUGIN_VST_DENORMAL_GUARD_H
#define BRUMVEX_PLUGIN_VST_DENORMAL_GUARD_H

#if defined(__SSE__) || defined(_M_X64) || defined(_M_IX86_FP)
#include <xmmintrin.h>
#define BRUMVEX_HAVE_MXCSR 1
#endif

namespace brumvex {

class DenormalGuard {
public:
#ifdef BRUMVEX_HAVE_MXCSR
    // Bit 15 flush-to-zero, bit 6 denormals-are-zero.
    static constexpr unsigned int kFlushBits = 0x8040u;
    DenormalGuard() : saved(_mm_getcsr()) {
        _mm_setcsr(saved | kFlushBits);
    }
    ~DenormalGuard() {
        _mm_setcsr(saved);
    }
#else
    DenormalGuard() {}
#endif
    DenormalGuard(const DenormalGuard &) = delete;
    DenormalGuard &operator=(const DenormalGuard &) = delete;

private:
#ifdef BRUMVEX_HAVE_MXCSR
    unsigned int saved;
#endif
};

} // namespace brumvex

#endif
