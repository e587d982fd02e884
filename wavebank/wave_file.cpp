// Writing and reading the binary ".dat" waveform file.
#include "wavebank/wave_file.h"

#include "wavebank/wave_construction.h"
#include "wavebank/wave_writing.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/file_open.h"
namespace brumvex {

namespace {

// Writes the lowest byte first on any host, so 0x01020304 becomes 04 03 02 01.
void put_u32(std::vector<unsigned char> &out, uint32_t v) {
    for (int b = 0; b < 4; ++b)
        out.push_back(static_cast<unsigned char>(v >> (8 * b)));
}

// A negative value is stored as its two's-complement bit pattern; for example, -1 becomes FF FF FF
// FF.
void put_i32(std::vector<unsigned char> &out, int32_t v) {
    put_u32(out, static_cast<uint32_t>(v));
}

// memcpy moves the float's bit pattern unchanged, so reading it back restores the exact value,
// including the sign of zero.
void put_floats(std::vector<unsigned char> &out, const float *data, int count) {
    for (int i = 0; i < count; ++i) {
        uint32_t bits;
        std::memcpy(&bits, &data[i], sizeof bits);
        put_u32(out, bits);
    }
}

// Little-endian reads that never pass the end of the file as measured when it was opened.
class DatReader {
public:
    // length is the byte count measured by the caller. Every read is checked against what is left
    // of it.
    DatReader(FILE *file, long length) : file(file), remaining(length) {}

    // Negative counts are refused. Callers ask has() before allocating, so a corrupt count is
    // rejected before any memory is allocated for it.
    bool has(long bytes) const { return bytes >= 0 && bytes <= remaining; }
    long left() const { return remaining; }

    // remaining shrinks only after a complete read. A short fread returns false and leaves it
    // unchanged.
    bool bytes(void *to, long count) {
        if (!has(count) ||
            std::fread(to, 1, static_cast<size_t>(count), file) != static_cast<size_t>(count))
            return false;
        remaining -= count;
        return true;
    }

    bool i32(int32_t &v) {
        unsigned char b[4];
        if (!bytes(b, 4))
            return false;
        // Reassembles the bytes in the order put_u32 writes them.
        v = static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                                 static_cast<uint32_t>(b[2]) << 16 |
                                 static_cast<uint32_t>(b[3]) << 24);
        return true;
    }

    // On failure, the entries read before the failing one are already stored.
    bool floats(float *to, int count) {
        for (int i = 0; i < count; ++i) {
            int32_t bits;
            if (!i32(bits))
                return false;
            std::memcpy(&to[i], &bits, sizeof bits);
        }
        return true;
    }

private:
    FILE *file;
    long remaining;
};

// Closes the file on every return path of read_wave_file.
struct FileCloser {
    void operator()(FILE *f) const { std::fclose(f); }
};

// error may be null. The null it returns lets each check end with "return fail(...)", and the
// WavePtr deleter releases whatever part of the record was built.
WavePtr fail(std::string *error, const std::string &reason) {
    if (error != nullptr)
        *error = reason;
    return nullptr;
}

} // namespace

// File layout: name field, maxHarm, numTables, maxHarm lookup entries, then for each table its
// size, hfHarm, lfHarm, hfData and lfData. The whole file is built in memory and written with a
// single fwrite.
bool write_wave_file(const WAVEDATA *wd, const char *dir) {
    if (!writable_record(wd))
        return false;
    std::vector<unsigned char> out;
    char nameField[kWaveNameField] = {};
    // The field is zero-filled beforehand, so the bytes after the name's terminator are written as
    // zeros.
    std::strcpy(nameField, wd->waveName);
    out.insert(out.end(), nameField, nameField + kWaveNameField);
    put_i32(out, wd->maxHarm);
    put_i32(out, wd->numTables);
    for (int k = 0; k < wd->maxHarm; ++k)
        put_i32(out, wd->lookup[k]);
    for (int t = 0; t < wd->numTables; ++t) {
        const WAVETABLE *table = wd->table[t];
        put_i32(out, table->size);
        put_i32(out, table->hfHarm);
        put_i32(out, table->lfHarm);
        // size + 3 values per array: the period plus its three guard values.
        put_floats(out, table->hfData, table->size + 3);
        put_floats(out, table->lfData, table->size + 3);
    }

    const std::string path = output_path(dir, wd->waveName, ".dat");
    FILE *f = brumvex::openFile(path, "wb");
    if (f == nullptr)
        return false;
    // finish_file receives the file, its path and whether fwrite wrote every byte, and its result
    // is returned.
    const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    return finish_file(f, path, ok);
}

WavePtr read_wave_file(const char *path, std::string *error) {
    if (path == nullptr)
        return fail(error, "no file name given");
    std::unique_ptr<FILE, FileCloser> file(brumvex::openFile(path, "rb"));
    if (!file)
        return fail(error, std::string("cannot open: ") + std::strerror(errno));
    // The length comes from seeking to the end; reading then restarts from the start.
    long length = -1;
    if (std::fseek(file.get(), 0, SEEK_END) == 0)
        length = std::ftell(file.get());
    if (length < 0 || std::fseek(file.get(), 0, SEEK_SET) != 0)
        return fail(error, "cannot determine the file's length");
    DatReader in(file.get(), length);
    const std::string truncated = "file ends early (truncated or not a waveform file)";

    WavePtr wd(new WAVEDATA());
    int32_t maxHarm = 0;
    int32_t numTables = 0;
    if (!in.bytes(wd->waveName, kWaveNameField) || !in.i32(maxHarm) || !in.i32(numTables))
        return fail(error, truncated);
    // Only a field with a zero byte inside it is accepted as a name.
    if (strnlen(wd->waveName, kWaveNameField) == static_cast<size_t>(kWaveNameField))
        return fail(error, "waveform name is not zero-terminated");
    if (maxHarm < 1 || maxHarm > kMaxWaveHarmonics)
        return fail(error, "harmonic count " + std::to_string(maxHarm) + " is outside 1.." +
                               std::to_string(kMaxWaveHarmonics));
    if (numTables < 1 || numTables > kMaxWaveTables)
        return fail(error, "table count " + std::to_string(numTables) + " is outside 1.." +
                               std::to_string(kMaxWaveTables));
    // All maxHarm lookup entries must fit in what is left of the file before the array is
    // allocated. maxHarm 65536 needs 262144 bytes.
    if (!in.has(4L * maxHarm))
        return fail(error, truncated);
    wd->maxHarm = maxHarm;
    wd->lookup = new int[maxHarm];
    for (int k = 0; k < maxHarm; ++k) {
        int32_t entry;
        if (!in.i32(entry))
            return fail(error, truncated);
        // Each entry must name one of the numTables tables that follow.
        if (entry < 0 || entry >= numTables)
            return fail(error, "lookup entry " + std::to_string(k) + " points to table " +
                                   std::to_string(entry) + ", outside 0.." +
                                   std::to_string(numTables - 1));
        wd->lookup[k] = entry;
    }

    // numTables counts the tables read so far, so that the handle releases exactly those.
    wd->numTables = 0;
    for (int t = 0; t < numTables; ++t) {
        int32_t size = 0;
        int32_t hfHarm = 0;
        int32_t lfHarm = 0;
        if (!in.i32(size) || !in.i32(hfHarm) || !in.i32(lfHarm))
            return fail(error, truncated);
        const std::string which = "table " + std::to_string(t) + ": ";
        if (size < 1 || size > kMaxWaveTableSize)
            return fail(error, which + "size " + std::to_string(size) + " is outside 1.." +
                                   std::to_string(kMaxWaveTableSize));
        if (hfHarm < 1 || lfHarm < hfHarm)
            return fail(error, which + "harmonic counts " + std::to_string(hfHarm) + "/" +
                                   std::to_string(lfHarm) +
                                   " are invalid (need 1 <= hfHarm <= lfHarm)");
        const int count = size + 3;
        // The two arrays of count 4-byte floats must fit. Size 32 gives count 35, which needs 280
        // bytes.
        if (!in.has(8L * count))
            return fail(error, truncated);
        WAVETABLE *table = new WAVETABLE();
        table->size = size;
        table->hfHarm = hfHarm;
        table->lfHarm = lfHarm;
        table->hfData = new float[count];
        table->lfData = new float[count];
        wd->table[t] = table;
        // Set before the floats are read, so a table whose data turns out to be short is still
        // released.
        wd->numTables = t + 1;
        if (!in.floats(table->hfData, count) || !in.floats(table->lfData, count))
            return fail(error, truncated);
        for (const bool lf : {false, true}) {
            // first_non_finite gives the index of the first bad value, or a negative number when
            // all are finite.
            const int bad = first_non_finite(lf ? table->lfData : table->hfData, count);
            if (bad >= 0) {
                const float value = (lf ? table->lfData : table->hfData)[bad];
                return fail(error, which + (lf ? "lfData" : "hfData") + " value " +
                                       std::to_string(bad) + " is not a finite number (" +
                                       (std::isnan(value) ? "NaN" : "infinite") + ")");
            }
        }
    }
    // The file must end exactly after the last table.
    if (in.left() != 0)
        return fail(error, "unexpected data after the last table");
    return wd;
}

} // namespace brumvex
