// Harmonic analysis, wave builder, console prints, source emitter and ".dat" reader and writer.
#include "wavebank/wave_tools.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/file_open.h"
#include "wavebank/terminal_key.h"

namespace {

// The analysis forms its angles and its phase corrections with these single-precision values.
constexpr float kTwoPiF = 6.2831855f;
// Phases leave the analysis divided by this value, and build_wave multiplies them back.
constexpr float kPiF = 3.1415927f;

// Unnormalised magnitude below which a harmonic has no phase and counts as absent.
constexpr double kAbsentMagnitude = 1e-5;
// Normalised magnitude below which the top harmonics are trimmed away.
constexpr double kTrimVolume = 1e-7;

// Width of the zero-padded name at the start of a .dat file. A name needs its terminating zero
// inside it, so it has at most 63 characters.
constexpr int kNameField = 64;

// Both arrays are value-initialised to zero, which the early returns of analyse rely on for their
// all-zero volumes.
HARMONICS *new_harmonics(int entries) {
    HARMONICS *h = new HARMONICS;
    h->numHarm = entries;
    h->harmVolume = new double[entries]();
    h->harmPhase = new double[entries]();
    return h;
}

// The analysis; magnitude, when given, receives the unnormalised magnitude of every bin.
HARMONICS *analyse(const float *x, int count, std::vector<double> *magnitude) {
    // Computes a discrete Fourier transform of an even number of samples, over bins 0..count/2. A
    // null input or a negative count is treated as empty, and an odd count drops its last sample:
    // 257 samples give count 256 and n = 129 bins.
    if (x == nullptr || count < 0)
        count = 0;
    count -= count % 2;
    const int n = count / 2 + 1;
    HARMONICS *h = new_harmonics(n);
    // Sized before any early return, so the caller can index bins 0..n-1 on every path.
    if (magnitude != nullptr)
        magnitude->assign(n, 0.0);
    // Fewer than two samples leave a single all-zero entry, the DC term.
    if (count < 2) {
        h->numHarm = 1;
        return h;
    }

    std::vector<double> m(n);
    std::vector<double> p(n);
    for (int i = 0; i < n; ++i) {
        double re = 0.0;
        double im = 0.0;
        for (int j = 0; j < count; ++j) {
            // Formed in float, in this order: the rounding is part of the result.
            const float a =
                static_cast<float>(j) * static_cast<float>(i) * kTwoPiF / static_cast<float>(count);
            re += x[j] * std::cos(static_cast<double>(a));
            im += -x[j] * std::sin(static_cast<double>(a));
        }
        // m is the raw magnitude, not divided by count.
        m[i] = std::sqrt(re * re + im * im);
        // A zero real part is replaced by 1e-20 so the quotient stays finite. atan then gives
        // about ±pi/2 from the sign of im, or 0 when im is also zero.
        const double divisor = re == 0.0 ? 1e-20 : re;
        double phase = std::atan(im / divisor);
        // atan covers only -pi/2..pi/2, so a negative real part shifts the angle by pi into the
        // other half-plane. For example, re = -1 and im = 1 give -pi/4 + pi = 3pi/4.
        if (re < 0.0)
            phase += im < 0.0 ? -static_cast<double>(kPiF) : static_cast<double>(kPiF);
        p[i] = phase;
    }

    // A jump is corrected only once it reaches a full turn.
    std::vector<double> u(n);
    u[0] = 0.0;
    for (int i = 1; i < n; ++i) {
        // trunc rounds toward zero. With u[i-1] = 0.5 and p[i] = -6.0 the gap of 6.5 is 1.03
        // turns, so one turn is added and u[i] is about 0.283; a gap of 6.0 is under one turn and
        // is left as it is.
        const double turns = std::trunc((u[i - 1] - p[i]) / static_cast<double>(kTwoPiF));
        u[i] = p[i] + static_cast<double>(kTwoPiF) * turns;
    }
    // Phases are stored in units of pi. Bin 0 keeps its zero phase, and a bin whose raw magnitude
    // is under kAbsentMagnitude gets 0.
    for (int i = 1; i < n; ++i)
        h->harmPhase[i] = m[i] >= kAbsentMagnitude ? u[i] / static_cast<double>(kPiF) : 0.0;

    // The scale is the largest harmonic magnitude. DC is left out, so a strong DC term can give a
    // volume above 1.
    double scale = 0.0;
    for (int i = 1; i < n; ++i)
        scale = std::max(scale, m[i]);
    const double inverse = scale > 0.0 ? 1.0 / scale : 0.0;
    // This branch is also taken when scale is so small that 1/scale overflows to infinity. The
    // volumes stay at their zero initial values, and the raw magnitudes are still handed back.
    if (!(scale > 0.0) || !std::isfinite(inverse)) {
        // No harmonic content: nothing to normalise against.
        std::fill(h->harmPhase, h->harmPhase + n, 0.0);
        h->numHarm = 1;
        if (magnitude != nullptr)
            *magnitude = m;
        return h;
    }
    for (int i = 0; i < n; ++i)
        h->harmVolume[i] = m[i] * inverse;
    // The DC volume is stored with its sign flipped.
    h->harmVolume[0] = -h->harmVolume[0];

    // Trailing harmonics under kTrimVolume are dropped by lowering numHarm. The arrays keep their
    // n entries, and index 0 always stays.
    while (h->numHarm > 1 && h->harmVolume[h->numHarm - 1] < kTrimVolume)
        --h->numHarm;
    if (magnitude != nullptr)
        *magnitude = m;
    return h;
}

// Flushes first so the section is visible before any wait. It waits only when inputIsTerminal
// reports true.
void pause_section(FILE *out) {
    std::fflush(out);
    if (inputIsTerminal())
        waitForKey();
}

// Index of the first NaN or infinity among count values, or -1 when all are finite.
int first_non_finite(const float *data, int count) {
    for (int i = 0; i < count; ++i)
        if (!std::isfinite(data[i]))
            return i;
    return -1;
}

// A record the writers can put out whole, and that read_wave_file would accept back.
bool writable_record(const WAVEDATA *wd) {
    if (wd == nullptr || wd->lookup == nullptr)
        return false;
    // The name must be non-empty and end inside the kNameField bytes, which lets the .dat writer
    // strcpy it into its fixed field together with its zero.
    const size_t nameLength = strnlen(wd->waveName, kNameField);
    if (nameLength == 0 || nameLength == static_cast<size_t>(kNameField))
        return false;
    // The name becomes a file name through output_path, so a slash, a bare "." or ".." is refused.
    if (std::strchr(wd->waveName, '/') != nullptr || std::strcmp(wd->waveName, ".") == 0 ||
        std::strcmp(wd->waveName, "..") == 0)
        return false;
    if (wd->maxHarm < 1 || wd->maxHarm > kMaxWaveHarmonics || wd->numTables < 1 ||
        wd->numTables > kMaxWaveTables)
        return false;
    // Every lookup entry must index an existing table.
    for (int k = 0; k < wd->maxHarm; ++k)
        if (wd->lookup[k] < 0 || wd->lookup[k] >= wd->numTables)
            return false;
    for (int t = 0; t < wd->numTables; ++t) {
        const WAVETABLE *table = wd->table[t];
        if (table == nullptr || table->lfData == nullptr || table->hfData == nullptr)
            return false;
        // These bounds match the checks in read_wave_file, so a file written from this record
        // reads back.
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

std::string output_path(const char *dir, const char *name, const char *extension) {
    std::string path;
    // A null or empty dir yields a bare relative name; otherwise a missing trailing slash is
    // added. Dir "out", name "saw" and extension ".dat" give out/saw.dat, and so does dir "out/".
    if (dir != nullptr && dir[0] != '\0') {
        path = dir;
        if (path.back() != '/')
            path += '/';
    }
    return path + name + extension;
}

// Closes file and keeps it only when every write and the close succeeded.
bool finish_file(FILE *file, const std::string &path, bool written) {
    // Flushing before the close brings buffered write errors out while ferror can still see them.
    written = written && std::fflush(file) == 0 && !std::ferror(file);
    // fclose comes first in this expression, so the file is closed even when written is already
    // false.
    written = std::fclose(file) == 0 && written;
    // Any failure removes the file, so a partly written output is not left behind.
    if (!written)
        brumvex::removeFile(path);
    return written;
}

// Output order is the includes, the lookup, the lf array of every table, then every hf array, then
// the loader. Once ok is false the loops stop and later writes are skipped.
bool write_source_file(const WAVEDATA *wd, const std::string &path) {
    FILE *f = brumvex::openFile(path, "wb");
    if (f == nullptr)
        return false;
    const char *name = wd->waveName;
    bool ok = std::fprintf(f, "#include \"wavedata.h\"\n#include <string.h>\n\n") >= 0;

    ok = ok && std::fprintf(f, "int %s_lookup[] = {", name) >= 0;
    for (int k = 0; ok && k < wd->maxHarm; ++k) {
        // A newline comes before every sixth entry, and the final entry closes the array instead
        // of adding a separator.
        if (k % 6 == 0)
            ok = std::fputs("\n", f) >= 0;
        ok = ok && std::fprintf(f, k == wd->maxHarm - 1 ? "%i };\n" : "%i , ", wd->lookup[k]) >= 0;
    }

    for (int pass = 0; pass < 2; ++pass) {
        const char *suffix = pass == 0 ? "lf" : "hf";
        for (int t = 0; ok && t < wd->numTables; ++t) {
            const WAVETABLE *table = wd->table[t];
            const float *data = pass == 0 ? table->lfData : table->hfData;
            // Table arrays carry size + 3 values; size 256 gives 259 of them, four per line.
            const int count = table->size + 3;
            ok = std::fprintf(f, "float %s_table_%i_%s[] = {", name, t, suffix) >= 0;
            for (int j = 0; ok && j < count; ++j) {
                if (j % 4 == 0)
                    ok = std::fputs("\n", f) >= 0;
                ok = ok && std::fprintf(f, j == count - 1 ? "%ff };\n" : "%ff , ",
                                        static_cast<double>(data[j])) >= 0;
            }
        }
    }

    // The emitted loader allocates the record and its tables with new. It points lookup and the
    // data arrays at the static arrays above.
    ok = ok && std::fprintf(f,
                            "WAVEDATA* load_%s_wave()\n{\n\tWAVEDATA *wd = new WAVEDATA;\n"
                            "\tstrcpy(wd->waveName,\"%s\");\n\twd->maxHarm = %i;\n"
                            "\twd->numTables = %i;\n\twd->lookup = %s_lookup;\n",
                            name, name, wd->maxHarm, wd->numTables, name) >= 0;
    for (int i = 0; ok && i < wd->numTables; ++i) {
        const WAVETABLE *table = wd->table[i];
        ok = std::fprintf(f,
                          "\twd->table[%i] = new WAVETABLE;\n\twd->table[%i]->size = %i;\n"
                          "\twd->table[%i]->hfHarm = %i;\n\twd->table[%i]->lfHarm = %i;\n"
                          "\twd->table[%i]->hfData = %s_table_%i_hf;\n"
                          "\twd->table[%i]->lfData = %s_table_%i_lf;\n",
                          i, i, table->size, i, table->hfHarm, i, table->lfHarm, i, name, i, i,
                          name, i) >= 0;
    }
    ok = ok && std::fprintf(f, "\treturn wd;\n}\n") >= 0;
    return finish_file(f, path, ok);
}

bool write_header_file(const WAVEDATA *wd, const std::string &path) {
    FILE *f = brumvex::openFile(path, "wb");
    if (f == nullptr)
        return false;
    const bool ok = std::fprintf(f, "WAVEDATA* load_%s_wave();\n", wd->waveName) >= 0;
    return finish_file(f, path, ok);
}

// Little-endian, lowest byte first: 0x01020304 is appended as 04 03 02 01.
void put_u32(std::vector<unsigned char> &out, uint32_t v) {
    for (int b = 0; b < 4; ++b)
        out.push_back(static_cast<unsigned char>(v >> (8 * b)));
}

// A negative value goes out as its two's-complement bit pattern, so -1 is written as FF FF FF FF.
void put_i32(std::vector<unsigned char> &out, int32_t v) {
    put_u32(out, static_cast<uint32_t>(v));
}

void put_floats(std::vector<unsigned char> &out, const float *data, int count) {
    for (int i = 0; i < count; ++i) {
        uint32_t bits;
        // Copies the float's bit pattern unchanged and writes it like an unsigned integer.
        std::memcpy(&bits, &data[i], sizeof bits);
        put_u32(out, bits);
    }
}

// Little-endian reads that never pass the end of the file as measured when it was opened.
class DatReader {
public:
    // remaining starts as the whole file length and falls with each successful read.
    DatReader(FILE *file, long length) : file(file), remaining(length) {}

    // Lets callers test a block before allocating for it. A negative count is never available.
    bool has(long bytes) const { return bytes >= 0 && bytes <= remaining; }
    long left() const { return remaining; }

    // A request beyond the remaining budget fails without reading. A short fread also fails and
    // leaves remaining unchanged.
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
        // Assembled byte by byte, so the result does not depend on the host's byte order.
        v = static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                                 static_cast<uint32_t>(b[2]) << 16 |
                                 static_cast<uint32_t>(b[3]) << 24);
        return true;
    }

    bool floats(float *to, int count) {
        for (int i = 0; i < count; ++i) {
            int32_t bits;
            if (!i32(bits))
                return false;
            // The integer's bits become the float unchanged, mirroring put_floats.
            std::memcpy(&to[i], &bits, sizeof bits);
        }
        return true;
    }

private:
    FILE *file;
    long remaining;
};

// unique_ptr deleter that closes the file on every return path of read_wave_file.
struct FileCloser {
    void operator()(FILE *f) const { std::fclose(f); }
};

// Deleter that hands a partly read record to free_wave when reading fails.
struct WaveFreer {
    void operator()(WAVEDATA *wd) const { free_wave(wd); }
};

// Returns nullptr so a caller can write return fail(...). error may be null.
WAVEDATA *fail(std::string *error, const std::string &reason) {
    if (error != nullptr)
        *error = reason;
    return nullptr;
}

} // namespace

// The first character must be a letter or underscore, and the rest letters, digits or underscores.
// An empty string fails at the first test.
bool is_source_name(const char *name) {
    if (name == nullptr)
        return false;
    if (!(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_'))
        return false;
    for (const char *c = name; *c != '\0'; ++c)
        if (!(std::isalnum(static_cast<unsigned char>(*c)) || *c == '_'))
            return false;
    return true;
}

HARMONICS *analyse_harmonics(const float *samples, int count) {
    return analyse(samples, count, nullptr);
}

void free_harmonics(HARMONICS *h) {
    if (h == nullptr)
        return;
    delete[] h->harmVolume;
    delete[] h->harmPhase;
    delete h;
}

void print_harmonics(const HARMONICS *h, FILE *out) {
    if (h == nullptr)
        return;
    for (int i = 0; i < h->numHarm; ++i) {
        if (i == 0)
            std::fprintf(out, "DC = %f\n", h->harmVolume[0]);
        else
            std::fprintf(out, "Harmonico %i -> Volume(%f) Fase(%f)\n", i, h->harmVolume[i],
                         h->harmPhase[i]);
    }
}

WAVEDATA *build_wave(const char *name, const float *samples, int numTables,
                     const WaveOptions &options) {
    // Only the first 256 samples are analysed, so samples must hold at least that many.
    if (name == nullptr || samples == nullptr || numTables < 1 || numTables > kMaxWaveTables)
        return nullptr;
    constexpr int kSourceSize = 256;
    std::vector<double> magnitude;
    HARMONICS *h = analyse(samples, kSourceSize, &magnitude);
    // maxHarm counts the harmonics left after trimming, DC excluded; 256 samples give at most 128.
    const int maxHarm = h->numHarm - 1;
    std::vector<double> amplitude(maxHarm + 1, 0.0);
    std::vector<double> phase(maxHarm + 1, 0.0);
    bool anyHarmonic = false;
    for (int k = 1; k <= maxHarm; ++k) {
        // Harmonics too weak to have a phase keep amplitude and phase 0. A kept phase is turned
        // from units of pi back to radians.
        if (magnitude[k] >= kAbsentMagnitude) {
            amplitude[k] = h->harmVolume[k];
            phase[k] = static_cast<double>(kPiF) * h->harmPhase[k];
            anyHarmonic = true;
        }
    }
    free_harmonics(h);
    // No harmonic above the threshold, which includes maxHarm 0, means no wave is built.
    if (!anyHarmonic)
        return nullptr;
    // The table count is capped at maxHarm: 8 requested with 5 harmonics gives 5 tables.
    return construct_wave(name, amplitude.data(), phase.data(), maxHarm,
                          std::min(numTables, maxHarm), options);
}

void print_wave_info(const WAVEDATA *wd, FILE *out) {
    if (wd == nullptr)
        return;
    std::fprintf(out, "name: %s\n", wd->waveName);
    std::fprintf(out, "tables: %i\n", wd->numTables);
    std::fprintf(out, "harmonics: %i\n", wd->maxHarm);
    pause_section(out);
    for (int i = 0; i < wd->numTables; ++i)
        std::fprintf(out, "Table %i Size %i Harm(%i/%i)\n", i, wd->table[i]->size,
                     wd->table[i]->hfHarm, wd->table[i]->lfHarm);
    pause_section(out);
    for (int k = 1; k <= wd->maxHarm; ++k)
        std::fprintf(out, "%i Harmonics Table %i\n", k, wd->lookup[k - 1]);
    pause_section(out);
}

bool write_wave_source(const WAVEDATA *wd, const char *dir) {
    if (!writable_record(wd) || !is_source_name(wd->waveName))
        return false;
    return write_source_file(wd, output_path(dir, wd->waveName, ".cpp")) &&
           write_header_file(wd, output_path(dir, wd->waveName, ".h"));
}

bool write_wave_file(const WAVEDATA *wd, const char *dir) {
    if (!writable_record(wd))
        return false;
    std::vector<unsigned char> out;
    // Zero-initialised so the bytes after the name are zero. writable_record guarantees that the
    // name and its terminator fit.
    char nameField[kNameField] = {};
    std::strcpy(nameField, wd->waveName);
    // Layout: 64 name bytes, maxHarm, numTables and maxHarm lookup entries, then for each table
    // size, hfHarm, lfHarm, and hfData and lfData of size + 3 floats each. One table of size 256
    // with maxHarm 32 takes 64 + 8 + 128 + 12 + 2072 = 2284 bytes.
    out.insert(out.end(), nameField, nameField + kNameField);
    put_i32(out, wd->maxHarm);
    put_i32(out, wd->numTables);
    for (int k = 0; k < wd->maxHarm; ++k)
        put_i32(out, wd->lookup[k]);
    for (int t = 0; t < wd->numTables; ++t) {
        const WAVETABLE *table = wd->table[t];
        put_i32(out, table->size);
        put_i32(out, table->hfHarm);
        put_i32(out, table->lfHarm);
        put_floats(out, table->hfData, table->size + 3);
        put_floats(out, table->lfData, table->size + 3);
    }

    // The whole image is built before the file is opened and goes out in a single fwrite.
    const std::string path = output_path(dir, wd->waveName, ".dat");
    FILE *f = brumvex::openFile(path, "wb");
    if (f == nullptr)
        return false;
    const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    return finish_file(f, path, ok);
}

WAVEDATA *read_wave_file(const char *path, std::string *error) {
    if (path == nullptr)
        return fail(error, "no file name given");
    std::unique_ptr<FILE, FileCloser> file(brumvex::openFile(path, "rb"));
    // The reason given is the text of errno after the failed open.
    if (!file)
        return fail(error, std::string("cannot open: ") + std::strerror(errno));
    long length = -1;
    // The length is measured once, so DatReader can reject any count that points past the end.
    if (std::fseek(file.get(), 0, SEEK_END) == 0)
        length = std::ftell(file.get());
    if (length < 0 || std::fseek(file.get(), 0, SEEK_SET) != 0)
        return fail(error, "cannot determine the file's length");
    DatReader in(file.get(), length);
    const std::string truncated = "file ends early (truncated or not a waveform file)";

    std::unique_ptr<WAVEDATA, WaveFreer> wd(new WAVEDATA());
    int32_t maxHarm = 0;
    int32_t numTables = 0;
    // The name's 64 raw bytes are read straight into waveName and checked for a terminator
    // afterwards.
    if (!in.bytes(wd->waveName, kNameField) || !in.i32(maxHarm) || !in.i32(numTables))
        return fail(error, truncated);
    if (strnlen(wd->waveName, kNameField) == static_cast<size_t>(kNameField))
        return fail(error, "waveform name is not zero-terminated");
    if (maxHarm < 1 || maxHarm > kMaxWaveHarmonics)
        return fail(error, "harmonic count " + std::to_string(maxHarm) + " is outside 1.." +
                               std::to_string(kMaxWaveHarmonics));
    if (numTables < 1 || numTables > kMaxWaveTables)
        return fail(error, "table count " + std::to_string(numTables) + " is outside 1.." +
                               std::to_string(kMaxWaveTables));
    // Checked before allocating, so a large count in a short file fails without a large
    // allocation. 4L keeps the product in long.
    if (!in.has(4L * maxHarm))
        return fail(error, truncated);
    wd->maxHarm = maxHarm;
    wd->lookup = new int[maxHarm];
    for (int k = 0; k < maxHarm; ++k) {
        int32_t entry;
        if (!in.i32(entry))
            return fail(error, truncated);
        // Each entry must name one of the numTables tables that are read further on.
        if (entry < 0 || entry >= numTables)
            return fail(error, "lookup entry " + std::to_string(k) + " points to table " +
                                   std::to_string(entry) + ", outside 0.." +
                                   std::to_string(numTables - 1));
        wd->lookup[k] = entry;
    }

    // numTables counts the tables read so far, so that free_wave releases exactly those.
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
        // Two arrays of count four-byte floats must remain; size 256 needs 2072 bytes.
        if (!in.has(8L * count))
            return fail(error, truncated);
        WAVETABLE *table = new WAVETABLE();
        table->size = size;
        table->hfHarm = hfHarm;
        table->lfHarm = lfHarm;
        table->hfData = new float[count];
        table->lfData = new float[count];
        // The table is attached and counted before its data is read, so a failure below still
        // frees it through WaveFreer.
        wd->table[t] = table;
        wd->numTables = t + 1;
        if (!in.floats(table->hfData, count) || !in.floats(table->lfData, count))
            return fail(error, truncated);
        // Checks hfData, then lfData, and reports the first non-finite index together with its
        // kind.
        for (const bool lf : {false, true}) {
            const int bad = first_non_finite(lf ? table->lfData : table->hfData, count);
            if (bad >= 0) {
                const float value = (lf ? table->lfData : table->hfData)[bad];
                return fail(error, which + (lf ? "lfData" : "hfData") + " value " +
                                       std::to_string(bad) + " is not a finite number (" +
                                       (std::isnan(value) ? "NaN" : "infinite") + ")");
            }
        }
    }
    // Extra bytes after the last table mean the declared counts do not describe the file.
    if (in.left() != 0)
        return fail(error, "unexpected data after the last table");
    // Ownership passes to the caller, and the FILE is closed by its deleter.
    return wd.release();
}
