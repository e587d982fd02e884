// The generated source's text: lookup, table arrays, loader and header.
#include "wavebank/wave_source.h"

#include "wavebank/wave_writing.h"

#include <cctype>
#include <cstdio>

#include "platform/file_open.h"
namespace brumvex {

namespace {

// Emits, in order, the includes, the lookup array, all lf arrays, all hf arrays and a loader
// function. ok turns false at the first failed write, every later write is skipped, and
// finish_file then deletes the file.
bool write_source_file(const WAVEDATA *wd, const std::string &path) {
    FILE *f = brumvex::openFile(path, "wb");
    if (f == nullptr)
        return false;
    const char *name = wd->waveName;
    bool ok = std::fprintf(f, "#include \"wavedata.h\"\n#include <string.h>\n\n") >= 0;

    ok = ok && std::fprintf(f, "int %s_lookup[] = {", name) >= 0;
    for (int k = 0; ok && k < wd->maxHarm; ++k) {
        // Six lookup entries go on each line: with maxHarm 8 a line break comes before entries 0
        // and 6. Only the last entry closes the array with "};" instead of a separator.
        if (k % 6 == 0)
            ok = std::fputs("\n", f) >= 0;
        ok = ok && std::fprintf(f, k == wd->maxHarm - 1 ? "%i };\n" : "%i , ", wd->lookup[k]) >= 0;
    }

    for (int pass = 0; pass < 2; ++pass) {
        const char *suffix = pass == 0 ? "lf" : "hf";
        for (int t = 0; ok && t < wd->numTables; ++t) {
            const WAVETABLE *table = wd->table[t];
            const float *data = pass == 0 ? table->lfData : table->hfData;
            // Each table array holds size + 3 values, so size 256 gives 259 floats, printed four
            // per line with %f and an f suffix.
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

    // The emitted loader allocates the record and each table with new. It points lookup and the
    // data arrays at the static arrays emitted above.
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

// The header holds only the loader's declaration.
bool write_header_file(const WAVEDATA *wd, const std::string &path) {
    FILE *f = brumvex::openFile(path, "wb");
    if (f == nullptr)
        return false;
    const bool ok = std::fprintf(f, "WAVEDATA* load_%s_wave();\n", wd->waveName) >= 0;
    return finish_file(f, path, ok);
}

} // namespace

// An empty string fails the first-character test. The cast to unsigned char keeps isalpha and
// isalnum defined for bytes above 127.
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

// Both checks run before any file is created. The .cpp is written first; when it fails the header
// is not attempted, while a failed header leaves the finished .cpp in place.
bool write_wave_source(const WAVEDATA *wd, const char *dir) {
    if (!writable_record(wd) || !is_source_name(wd->waveName))
        return false;
    return write_source_file(wd, output_path(dir, wd->waveName, ".cpp")) &&
           write_header_file(wd, output_path(dir, wd->waveName, ".h"));
}

} // namespace brumvex
