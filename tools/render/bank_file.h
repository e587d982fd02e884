// The preset bank file's bytes and a readable listing of a bank, for tools and tests.
#ifndef BRUMVEX_TOOLS_RENDER_BANK_FILE_H
#define BRUMVEX_TOOLS_RENDER_BANK_FILE_H

#include "plugin/program_record.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr int kBankNameBytes = 32;
constexpr int kBankRecordBytes = kBankNameBytes + 4 * kNumParams; // 168
constexpr int kBankFileBytes = kNumPrograms * kBankRecordBytes;   // 21504
constexpr const char *kBankFileName = "BRuMvEX_pReSEts.{0}";

// 128 records of the first 32 name bytes and 34 little-endian IEEE 754 singles.
std::vector<std::uint8_t> encodeBank(const ProgramRecord *programs);

// One block per program: number, name, then every parameter's normalised value (exact to the
// bit when read back as a float) with what it means in the sound's own units.
std::string describeBank(const ProgramRecord *programs);

#endif
