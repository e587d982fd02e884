// Reading and writing the preset bank file.
#include "instrument/preset_bank.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "instrument/file_access.h"
#include "instrument/parameter_table.h"

namespace brumvex {

// Plain concatenation: no separator is added here, so a directory without one runs into the file
// name.
std::string bankPathIn(const std::string &directory) {
    return directory + kBankFileName;
}

// The name's first kBankNameBytes bytes are copied raw, so a longer name is cut with no terminator
// in the record. Each float's bit pattern is written least significant byte first, so the file is
// the same on any host byte order; for example 1.0f, bits 0x3F800000, becomes 00 00 80 3F. record
// needs kBankRecordBytes of room.
void encodeBankRecord(const ProgramRecord &program, unsigned char *record) {
    std::memcpy(record, program.name, kBankNameBytes);
    for (int i = 0; i < kNumParams; ++i) {
        uint32_t bits;
        std::memcpy(&bits, &program.values[i], sizeof bits);
        unsigned char *out = record + kBankNameBytes + 4 * i;
        out[0] = static_cast<unsigned char>(bits);
        out[1] = static_cast<unsigned char>(bits >> 8);
        out[2] = static_cast<unsigned char>(bits >> 16);
        out[3] = static_cast<unsigned char>(bits >> 24);
    }
}

// The bytes are put back together in the same order encodeBankRecord wrote them, then read back as
// a float.
void decodeBankRecord(const unsigned char *record, ProgramRecord &program) {
    std::memcpy(program.name, record, kBankNameBytes);
    // A name that fills all 32 bytes comes back cut there and terminated.
    std::memset(program.name + kBankNameBytes, 0, sizeof program.name - kBankNameBytes);
    for (int i = 0; i < kNumParams; ++i) {
        const unsigned char *in = record + kBankNameBytes + 4 * i;
        const uint32_t bits = static_cast<uint32_t>(in[0]) | (static_cast<uint32_t>(in[1]) << 8) |
                              (static_cast<uint32_t>(in[2]) << 16) |
                              (static_cast<uint32_t>(in[3]) << 24);
        float value;
        std::memcpy(&value, &bits, sizeof value);
        // A NaN or infinity is skipped, so program.values[i] keeps whatever it held before,
        // normally the factory value.
        if (std::isfinite(value))
            program.values[i] = clampUnit(value);
    }
}

// programs must hold kNumPrograms records; program p goes at p * kBankRecordBytes, so program 2
// starts at byte 336.
std::vector<unsigned char> encodeBank(const ProgramRecord *programs) {
    std::vector<unsigned char> data(kBankFileBytes);
    for (int p = 0; p < kNumPrograms; ++p)
        encodeBankRecord(programs[p], data.data() + p * kBankRecordBytes);
    return data;
}

bool writeBank(const std::string &path, const ProgramRecord *programs) {
    const std::vector<unsigned char> data = encodeBank(programs);
    // All the work and all the failure cases belong to replaceFileWhole; this only encodes the
    // bank first.
    return replaceFileWhole(path, data.data(), data.size());
}

void loadBank(const std::string &path, ProgramRecord *programs) {
    std::vector<unsigned char> data(kBankFileBytes);
    size_t got = 0;
    FileRead read = readRegularFile(path, data.data(), data.size(), got);
    // Only a missing file is created; one we may not read, or anything but a regular file, is
    // someone else's to mend. Another instance may create it first: then we read theirs.
    if (read == FileRead::Missing) {
        // The factory bytes come from programs, which by the precondition still hold the factory
        // bank at this point. The result of createFileWhole is not checked: the second read
        // decides, and it finds our file or one that another instance created.
        const std::vector<unsigned char> factory = encodeBank(programs);
        createFileWhole(path, factory.data(), factory.size());
        read = readRegularFile(path, data.data(), data.size(), got);
    }
    if (read != FileRead::Read)
        return;
    // Only whole records are decoded. A 200-byte file gives one record, and the other 127 programs
    // keep their factory values.
    const size_t records = got / kBankRecordBytes;
    for (size_t p = 0; p < records; ++p)
        decodeBankRecord(data.data() + p * kBankRecordBytes, programs[p]);
}

} // namespace brumvex
