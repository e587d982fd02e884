// Release verification: CRC-32, value texts, the info file checksum and the CHECK procedure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "relcheck/checker_window.h"
#include "relcheck/release_constants.h"

namespace brumvex::relcheck {

// Upper-case hexadecimal, at least 6 digits: zero-filled below 16^6, otherwise every
// significant digit and no leading zero.
std::string hexText(uint32_t value);

// True when the listed value text equals the computed one, ignoring ASCII letter case. Texts are
// compared, not numbers: "00ABCDEF" differs from "ABCDEF".
bool sameValueText(std::string_view listed, std::string_view computed);

// Reflected CRC-32 (polynomial 0xEDB88320) over the bytes, without pre- or post-inversion.
uint32_t crc32Update(uint32_t crc, const void *bytes, size_t length);

// Standard CRC-32 of a regular file, read for reading only and in pieces. On any failure returns
// false and leaves crc as it was.
bool fileCrc32(const char *name, uint32_t &crc);

// Sum of the bytes up to the first Ctrl-Z, each space counting kSpaceWeight, modulo 2^32.
uint32_t infoChecksumOf(std::string_view bytes);

// infoChecksumOf the file's content; false when the file cannot be opened or read.
bool infoFileChecksum(uint32_t &sum, const char *path = kInfoFileName);

// Entries not read because the run had already failed are listed by name up to this many; the
// rest are counted in one closing line, so that a hostile count cannot build a huge log.
constexpr long long kMaxListedUnchecked = 1000;

// The CHECK procedure. Listed names are relative to the current directory. The log also goes to
// echo line by line (nullptr: nowhere). Returns true for an authenticated release.
bool verifyRelease(CheckerWindow &window, std::FILE *echo = stdout,
                   const char *infoPath = kInfoFileName);

} // namespace brumvex::relcheck
