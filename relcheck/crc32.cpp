// CRC-32 by zlib's tables or by carry-less multiplication. The folding follows Intel's "Fast CRC
// Computation for Generic Polynomials Using PCLMULQDQ Instruction" for the bit-reflected
// polynomial; only the functions marked with a target attribute use PCLMULQDQ and SSE4.1 (or
// VPCLMULQDQ and AVX2), and only once the processor has said it has them, so the rest of the
// program keeps the build's own instruction set.
#include "relcheck/crc32.h"

#include <zlib.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#define BRUMVEX_RELCHECK_CRC32_CARRY_LESS 1
#endif

namespace brumvex::relcheck {

namespace {

uint32_t tablesUpdate(uint32_t crc, const unsigned char *bytes, size_t length) {
    // zlib inverts on entry and on exit; inverting around it cancels both. zlib also answers 0
    // for a null buffer, hence the early return.
    if (length == 0)
        return crc;
    return ~static_cast<uint32_t>(crc32_z(~crc & 0xFFFFFFFFul, bytes, length));
}

#ifdef BRUMVEX_RELCHECK_CRC32_CARRY_LESS

bool processorHasCarryLess() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx))
        return false;
    return (ecx & bit_PCLMUL) != 0 && (ecx & bit_SSE4_1) != 0;
}

// VPCLMULQDQ on 256-bit registers: the processor must have it and AVX2, and the system must save
// the registers' upper halves (XCR0 bits 1 and 2) on a task switch.
bool processorHasWideCarryLess() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!processorHasCarryLess() || !__get_cpuid(1, &eax, &ebx, &ecx, &edx) ||
        (ecx & bit_OSXSAVE) == 0 || (ecx & bit_AVX) == 0)
        return false;
    unsigned xcr0Low = 0, xcr0High = 0;
    __asm__("xgetbv" : "=a"(xcr0Low), "=d"(xcr0High) : "c"(0));
    if ((xcr0Low & 0x6) != 0x6)
        return false;
    if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx))
        return false;
    return (ebx & bit_AVX2) != 0 && (ecx & bit_VPCLMULQDQ) != 0;
}

// x^n modulo the CRC-32 polynomial P (x^32 + x^26 + ... + 1), bit-reflected and shifted left by
// one: a multiplier in the reflected order of the register, where the product of two 32-bit
// values lands one bit short of the top.
constexpr long long foldConstant(unsigned n) {
    uint64_t r = 1;
    for (unsigned i = 0; i < n; ++i) {
        r <<= 1;
        if (r & 0x100000000u)
            r ^= 0x104C11DB7u;
    }
    uint64_t reflected = 0;
    for (int bit = 0; bit < 32; ++bit)
        reflected |= ((r >> bit) & 1u) << (31 - bit);
    return static_cast<long long>(reflected << 1);
}

// A lane of 128 bits moved forward by d bits is its low half times x^(d+32) plus its high half
// times x^(d-32), modulo P; the 32 extra powers stand for the register's width.
constexpr long long kFold1024Low = foldConstant(1024 + 32);
constexpr long long kFold1024High = foldConstant(1024 - 32);
constexpr long long kFold512Low = foldConstant(512 + 32);
constexpr long long kFold512High = foldConstant(512 - 32);
constexpr long long kFold256Low = foldConstant(256 + 32);
constexpr long long kFold256High = foldConstant(256 - 32);
constexpr long long kFold128Low = foldConstant(128 + 32);
constexpr long long kFold128High = foldConstant(128 - 32);
constexpr long long kFold64 = foldConstant(64);
// The Barrett reduction of 64 bits to 32 takes P and floor(x^64 / P), both as 33-bit polynomials
// in reflected order.
constexpr long long kPolynomial = 0x1db710641;
constexpr long long kBarrettQuotient = 0x1f7011641;

// One 16-byte lane multiplied forward by the distance of fold (its low constant for the lane's
// low half, its high one for the high half).
__attribute__((target("pclmul,sse4.1"))) inline __m128i foldLane(__m128i lane, __m128i fold) {
    return _mm_xor_si128(_mm_clmulepi64_si128(lane, fold, 0x00),
                         _mm_clmulepi64_si128(lane, fold, 0x11));
}

__attribute__((target("pclmul,sse4.1"))) inline __m128i load(const unsigned char *bytes) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes));
}

// The register after folding the remaining 16-byte blocks into x, the bytes before them folded
// already. Precondition: length is a multiple of 16.
__attribute__((target("pclmul,sse4.1"))) uint32_t
finishBlocks(__m128i x, const unsigned char *bytes, size_t length) {
    const __m128i fold128 = _mm_set_epi64x(kFold128High, kFold128Low);
    while (length >= 16) {
        x = _mm_xor_si128(foldLane(x, fold128), load(bytes));
        bytes += 16;
        length -= 16;
    }

    // 128 bits to 64 (appending the 32 zero bits the CRC's definition multiplies by), to 32 by
    // Barrett reduction.
    const __m128i fold64 = _mm_set_epi64x(0, kFold64);
    const __m128i barrett = _mm_set_epi64x(kBarrettQuotient, kPolynomial);
    const __m128i low32 = _mm_set_epi32(0, 0, 0, -1);
    x = _mm_xor_si128(_mm_srli_si128(x, 8), _mm_clmulepi64_si128(x, fold128, 0x10));
    x = _mm_xor_si128(_mm_srli_si128(x, 4),
                      _mm_clmulepi64_si128(_mm_and_si128(x, low32), fold64, 0x00));
    __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x, low32), barrett, 0x10);
    t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), barrett, 0x00);
    return static_cast<uint32_t>(_mm_extract_epi32(_mm_xor_si128(x, t), 1));
}

// The register after the bytes. Precondition: length is at least 64 and a multiple of 16.
// Loads are unaligned: they cost the same as aligned ones on data that is aligned, and the
// caller's pieces may start anywhere.
__attribute__((target("pclmul,sse4.1"))) uint32_t
carryLessBlocks(uint32_t crc, const unsigned char *bytes, size_t length) {
    const __m128i fold512 = _mm_set_epi64x(kFold512High, kFold512Low);
    const __m128i fold128 = _mm_set_epi64x(kFold128High, kFold128Low);

    // Four lanes of 16 bytes advance independently, 64 bytes a step, so that the multiplications
    // overlap.
    __m128i x0 = _mm_xor_si128(load(bytes), _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i x1 = load(bytes + 16);
    __m128i x2 = load(bytes + 32);
    __m128i x3 = load(bytes + 48);
    bytes += 64;
    length -= 64;
    while (length >= 64) {
        x0 = _mm_xor_si128(foldLane(x0, fold512), load(bytes));
        x1 = _mm_xor_si128(foldLane(x1, fold512), load(bytes + 16));
        x2 = _mm_xor_si128(foldLane(x2, fold512), load(bytes + 32));
        x3 = _mm_xor_si128(foldLane(x3, fold512), load(bytes + 48));
        bytes += 64;
        length -= 64;
    }

    // The four lanes into one, then the remaining blocks.
    __m128i x = _mm_xor_si128(foldLane(x0, fold128), x1);
    x = _mm_xor_si128(foldLane(x, fold128), x2);
    x = _mm_xor_si128(foldLane(x, fold128), x3);
    return finishBlocks(x, bytes, length);
}

// The 256-bit functions' instruction sets: a superset of the narrow ones', so that they can call
// them.
#define BRUMVEX_RELCHECK_CRC32_WIDE "pclmul,sse4.1,avx2,vpclmulqdq"

// foldLane on both 16-byte lanes of a 256-bit register.
__attribute__((target(BRUMVEX_RELCHECK_CRC32_WIDE))) inline __m256i foldWide(__m256i lanes,
                                                                             __m256i fold) {
    return _mm256_xor_si256(_mm256_clmulepi64_epi128(lanes, fold, 0x00),
                            _mm256_clmulepi64_epi128(lanes, fold, 0x11));
}

__attribute__((target(BRUMVEX_RELCHECK_CRC32_WIDE))) inline __m256i
loadWide(const unsigned char *bytes) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(bytes));
}

// carryLessBlocks with each instruction on two lanes. Precondition: length is at least 128 and a
// multiple of 16.
__attribute__((target(BRUMVEX_RELCHECK_CRC32_WIDE))) uint32_t
wideCarryLessBlocks(uint32_t crc, const unsigned char *bytes, size_t length) {
    const __m256i fold1024 =
        _mm256_set_epi64x(kFold1024High, kFold1024Low, kFold1024High, kFold1024Low);
    const __m256i fold256 = _mm256_set_epi64x(kFold256High, kFold256Low, kFold256High, kFold256Low);
    const __m128i fold128 = _mm_set_epi64x(kFold128High, kFold128Low);

    // Eight lanes, 128 bytes a step.
    __m256i y0 = _mm256_xor_si256(loadWide(bytes),
                                  _mm256_set_epi32(0, 0, 0, 0, 0, 0, 0, static_cast<int>(crc)));
    __m256i y1 = loadWide(bytes + 32);
    __m256i y2 = loadWide(bytes + 64);
    __m256i y3 = loadWide(bytes + 96);
    bytes += 128;
    length -= 128;
    while (length >= 128) {
        y0 = _mm256_xor_si256(foldWide(y0, fold1024), loadWide(bytes));
        y1 = _mm256_xor_si256(foldWide(y1, fold1024), loadWide(bytes + 32));
        y2 = _mm256_xor_si256(foldWide(y2, fold1024), loadWide(bytes + 64));
        y3 = _mm256_xor_si256(foldWide(y3, fold1024), loadWide(bytes + 96));
        bytes += 128;
        length -= 128;
    }

    // Four registers into one, its two lanes into one, then the remaining blocks.
    __m256i y = _mm256_xor_si256(foldWide(y0, fold256), y1);
    y = _mm256_xor_si256(foldWide(y, fold256), y2);
    y = _mm256_xor_si256(foldWide(y, fold256), y3);
    const __m128i x =
        _mm_xor_si128(foldLane(_mm256_castsi256_si128(y), fold128), _mm256_extracti128_si256(y, 1));
    return finishBlocks(x, bytes, length);
}

uint32_t carryLessUpdate(uint32_t crc, const unsigned char *bytes, size_t length, bool wide) {
    if (length >= 64) {
        const size_t blocks = length & ~static_cast<size_t>(15);
        crc = wide && blocks >= 128 ? wideCarryLessBlocks(crc, bytes, blocks)
                                    : carryLessBlocks(crc, bytes, blocks);
        bytes += blocks;
        length -= blocks;
    }
    return tablesUpdate(crc, bytes, length);
}

#else

bool processorHasCarryLess() {
    return false;
}

bool processorHasWideCarryLess() {
    return false;
}

uint32_t carryLessUpdate(uint32_t crc, const unsigned char *bytes, size_t length, bool) {
    return tablesUpdate(crc, bytes, length);
}

#endif

Crc32Method detectedMethod() {
    if (processorHasWideCarryLess())
        return Crc32Method::WideCarryLess;
    return processorHasCarryLess() ? Crc32Method::CarryLess : Crc32Method::Tables;
}

} // namespace

Crc32Method fastestCrc32Method() {
    static const Crc32Method fastest = detectedMethod();
    return fastest;
}

uint32_t crc32UpdateBy(Crc32Method method, uint32_t crc, const void *bytes, size_t length) {
    const auto *data = static_cast<const unsigned char *>(bytes);
    // The methods rank Tables < CarryLess < WideCarryLess, each needing what the one before does.
    if (method > fastestCrc32Method())
        method = fastestCrc32Method();
    if (method == Crc32Method::Tables)
        return tablesUpdate(crc, data, length);
    return carryLessUpdate(crc, data, length, method == Crc32Method::WideCarryLess);
}

uint32_t crc32Update(uint32_t crc, const void *bytes, size_t length) {
    return crc32UpdateBy(fastestCrc32Method(), crc, bytes, length);
}

} // namespace brumvex::relcheck
