// CRC-32 of release files: the reflected polynomial 0xEDB88320, the same results as zlib's crc32
// for every input. Computed by carry-less multiplication where the processor has it (PCLMULQDQ and
// SSE4.1, or its 256-bit form VPCLMULQDQ with AVX2, asked once at run time), otherwise by zlib's
// tables.
#ifndef BRUMVEX_RELCHECK_CRC32_H
#define BRUMVEX_RELCHECK_CRC32_H

#include <cstddef>
#include <cstdint>

namespace brumvex::relcheck {

// How a CRC is computed; every method gives the same register for the same bytes.
enum class Crc32Method {
    // zlib's crc32: any processor.
    Tables,
    // Folding 64 bytes a step by carry-less multiplication (PCLMULQDQ, SSE4.1).
    CarryLess,
    // Folding 128 bytes a step, two 16-byte lanes to an instruction (VPCLMULQDQ, AVX2, and all
    // that CarryLess needs).
    WideCarryLess,
};

// The fastest method this processor runs.
Crc32Method fastestCrc32Method();

// Reflected CRC-32 register update over the bytes, without pre- or post-inversion: the standard
// CRC of a message is ~crc32Update(0xFFFFFFFF, message). Updates chain: two calls over the halves
// of a message give the register of one call over all of it. bytes may be null when length is 0.
uint32_t crc32Update(uint32_t crc, const void *bytes, size_t length);

// crc32Update by the given method. A method the processor lacks is never run: the fastest it has
// stands in.
uint32_t crc32UpdateBy(Crc32Method method, uint32_t crc, const void *bytes, size_t length);

} // namespace brumvex::relcheck

#endif
