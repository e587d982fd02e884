// The checks and file handling both waveform writers use.
#include "wavebank/wave_writing.h"

#include "wavebank/wave_construction.h"

#include <cmath>
#include <cstring>

#include "platform/file_open.h"
namespace brumvex {

// Scans from index 0 and returns at the first NaN or infinity.
int first_non_finite(const float *data, int count) {
    for (int i = 0; i < count; ++i)
        if (!std::isfinite(data[i]))
            return i;
    return -1;
}

// Accepts only records that both writers can emit and read_wave_file would take back. That means a
// name of 1..kWaveNameField-1 characters with no slash that is neither "." nor "..", counts and
// lookup entries in range, and every table present with size + 3 finite values in each array.
bool writable_record(const WAVEDATA *wd) {
    if (wd == nullptr || wd->lookup == nullptr)
        return false;
    const size_t nameLength = strnlen(wd->waveName, kWaveNameField);
    if (nameLength == 0 || nameLength == static_cast<size_t>(kWaveNameField))
        return false;
    if (std::strchr(wd->waveName, '/') != nullptr || std::strcmp(wd->waveName, ".") == 0 ||
        std::strcmp(wd->waveName, "..") == 0)
        return false;
    if (wd->maxHarm < 1 || wd->maxHarm > kMaxWaveHarmonics || wd->numTables < 1 ||
        wd->numTables > kMaxWaveTables)
        return false;
    for (int k = 0; k < wd->maxHarm; ++k)
        if (wd->lookup[k] < 0 || wd->lookup[k] >= wd->numTables)
            return false;
    for (int t = 0; t < wd->numTables; ++t) {
        const WAVETABLE *table = wd->table[t];
        if (table == nullptr || table->lfData == nullptr || table->hfData == nullptr)
            return false;
        if (table->size < 1 || table->size > kMaxWaveTableSize || table->hfHarm < 1 ||
            table->lfHarm < table->hfHarm)
            return false;
        // Source would print "nanf" or "inff", which does not compile.
        if (first_non_finite(table->hfData, table->size + 3) >= 0 ||
            first_non_finite(table->lfData, table->size + 3) >= 0)
            return false;
    }
    return true;
}

// With dir "out" and name "saw", extension ".h" yields out/saw.h; a null or empty dir leaves just
// saw.h.
std::string output_path(const char *dir, const char *name, const char *extension) {
    std::string path;
    if (dir != nullptr && dir[0] != '\0') {
        path = dir;
        if (path.back() != '/')
            path += '/';
    }
    return path + name + extension;
}

// Always closes file, even when written arrives false. It deletes path when a write, the flush or
// the close has failed.
bool finish_file(FILE *file, const std::string &path, bool written) {
    written = written && std::fflush(file) == 0 && !std::ferror(file);
    written = std::fclose(file) == 0 && written;
    if (!written)
        brumvex::removeFile(path);
    return written;
}

} // namespace brumvex
