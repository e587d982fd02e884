// The preset bank file beside the plug-in: 128 records of a 32-byte name and 34 little-endian
// floats, no header.
#ifndef BRUMVEX_INSTRUMENT_PRESET_BANK_H
#define BRUMVEX_INSTRUMENT_PRESET_BANK_H

#include <string>
#include <vector>

#include "instrument/program_record.h"

namespace brumvex {

constexpr char kBankFileName[] = "BRuMvEX_pReSEts.{0}";
constexpr int kBankNameBytes = 32;
constexpr int kBankRecordBytes = kBankNameBytes + kNumParams * 4; // 168
constexpr int kBankFileBytes = kNumPrograms * kBankRecordBytes;   // 21504

// directory ends with a separator, or is empty for the current directory.
std::string bankPathIn(const std::string &directory);

// Fills programs from the bank file at path (UTF-8). programs must already hold the factory bank,
// which is also the fallback: when the file is missing it is first created from programs, never
// replacing a file that appeared meanwhile; when it can
// be neither read nor created, or is no regular file (a FIFO, folder, device or socket), the
// programs stay as they are and nothing is written. Never blocks. Only whole records count; a
// value is taken clamped to 0..1, a non-finite one keeps the factory value; a name is always
// terminated.
void loadBank(const std::string &path, ProgramRecord *programs);

// Writes all programs to a temporary file beside path and renames it onto path, so no reader
// ever sees a partial bank. Returns false, leaving path untouched, on any failure.
bool writeBank(const std::string &path, const ProgramRecord *programs);

// The whole file's kBankFileBytes bytes for kNumPrograms programs.
std::vector<unsigned char> encodeBank(const ProgramRecord *programs);

void encodeBankRecord(const ProgramRecord &program, unsigned char *record);
// Values are taken clamped to 0..1; non-finite ones leave the value already in program.
void decodeBankRecord(const unsigned char *record, ProgramRecord &program);

} // namespace brumvex

#endif
