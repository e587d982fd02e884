// CRC-32 by zlib's tables or by carry-less multiplication. The folding follows Intel's "Fast CRC
// Computation for Generic Polynomials Using PCLMULQDQ Instruction" for the bit-reflected
// polynomial; only the functions marked with a target attribute use PCLMULQDQ and SSE4.1, so
// the rest of the program keeps the build's own instruction set.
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
constexpr long long kFold512Low = foldConstant(512 + 32);
constexpr long long kFold512High = foldConstant(512 - 32);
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

    // The four lanes into one, then the remaining 16-byte blocks.
    __m128i x = _mm_xor_si128(foldLane(x0, fold128), x1);
    x = _mm_xor_si128(foldLane(x, fold128), x2);
    x = _mm_xor_si128(foldLane(x, fold128), x3);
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

uint32_t carryLessUpdate(uint32_t crc, const unsigned char *bytes, size_t length) {
    if (length >= 64) {
        const size_t blocks = length & ~static_cast<size_t>(15);
        crc = carryLessBlocks(crc, bytes, blocks);
        bytes += blocks;
        length -= blocks;
    }
    return tablesUpdate(crc, bytes, length);
}

#else

bool processorHasCarryLess() {
    return false;
}

uint32_t carryLessUpdate(uint32_t crc, const unsigned char *bytes, size_t length) {
    return tablesUpdate(crc, bytes, length);
}

#endif

bool hasCarryLess() {
    static const bool has = processorHasCarryLess();
    return has;
}

} // namespace

Crc32Method fastestCrc32Method() {
    return hasCarryLess() ? Crc32Method::CarryLess : Crc32Method::Tables;
}

uint32_t crc32UpdateBy(Crc32Method method, uint32_t crc, const void *bytes, size_t length) {
    const auto *data = static_cast<const unsigned char *>(bytes);
    if (method == Crc32Method::CarryLess && hasCarryLess())
        return carryLessUpdate(crc, data, length);
    return tablesUpdate(crc, data, length);
}

uint32_t crc32Update(uint32_t crc, const void *bytes, size_t length) {
    return crc32UpdateBy(fastestCrc32Method(), crc, bytes, length);
}

} // namespace brumvex::relcheck
