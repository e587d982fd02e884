// wavegen: writes the built-in waveforms as generated source or ".dat" files, prints their
// tables, and converts a user's own ".dat" waveform.
#include "wavebank/builtin_rule.h"
#include "wavebank/wave_tools.h"

#include "platform/utf8_main.h"
#include "tools/wavegen/terminal_key.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

namespace brumvex {

namespace {

// Printed to stdout by --help or -h. The names listed here are the rows of kBuiltinWaveRules,
// which show_info looks up by exact text.
const char *const kUsage =
    "Usage: wavegen OPTION\n"
    "Builds, prints and exports Brumvex wavetables.\n"
    "\n"
    "  --help                            show this text\n"
    "  --dat DIR                         write the eleven built-in waveforms as NAME.dat into DIR\n"
    "  --source DIR                      write the eleven built-in waveforms as generated\n"
    "                                    NAME.cpp and NAME.h into DIR\n"
    "  --info NAME                       print the tables and lookup of a built-in waveform\n"
    "                                    (waits for a key after each part on a terminal)\n"
    "  --harmonics FILE.dat              print the harmonics of a waveform file's richest table\n"
    "  --from-dat FILE.dat --source DIR  write a waveform file as generated NAME.cpp and NAME.h\n"
    "                                    into DIR\n"
    "\n"
    "DIR is created when missing. Built-in NAMEs: sine triangle square sawtooth abs_sine\n"
    "half_sine half_triangle square10 square20 square30 square40\n";

// Exit status 1 means an action failed and 2 means the command line was wrong. Success is the
// literal 0 that each action returns.
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// Prints the message and a pointer to --help on stderr. It returns kExitUsage so that utf8Main can
// return its result directly.
int usage_error(const std::string &message) {
    std::fprintf(stderr, "wavegen: %s\nTry 'wavegen --help'.\n", message.c_str());
    return kExitUsage;
}

// Used once the command line is accepted and the requested action itself fails.
int failure(const std::string &message) {
    std::fprintf(stderr, "wavegen: %s\n", message.c_str());
    return kExitFailure;
}

// Between the parts of --info: the part is shown, then a terminal user reads it at leisure.
void pause_on_terminal(FILE *out) {
    // Flushing first means the part just printed is on screen before waitForKey blocks. When input
    // is not a terminal, output continues without waiting.
    std::fflush(out);
    if (inputIsTerminal())
        waitForKey();
}

// create_directories succeeds quietly when the directory already exists. A path that names an
// existing file may or may not set ec, so the separate is_directory check catches that case. The
// error text is appended only when ec holds one.
bool make_directory(const std::string &dir, std::string &problem) {
    std::error_code ec;
    // u8path reads dir as UTF-8, whatever the platform's narrow encoding is.
    const std::filesystem::path path = std::filesystem::u8path(dir);
    std::filesystem::create_directories(path, ec);
    if (ec || !std::filesystem::is_directory(path, ec)) {
        problem = "cannot create directory " + dir + (ec ? ": " + ec.message() : "");
        return false;
    }
    return true;
}

// Writes every built-in waveform with writer; extension names the files in messages.
int write_builtins(const std::string &dir, bool (*writer)(const WAVEDATA *, const char *),
                   const char *extension) {
    std::string problem;
    if (!make_directory(dir, problem))
        return failure(problem);
    // Stops at the first waveform that fails. Files already written for earlier waveforms stay in
    // DIR.
    for (int i = 0; i < kBuiltinRuleCount; ++i) {
        const WavePtr wd = make_builtin_wave(i);
        // A null waveform counts as a failed write, and the && keeps writer from ever receiving
        // null. For --source the message names only the .cpp file, although writer also writes the
        // .h.
        const bool written = wd != nullptr && writer(wd.get(), dir.c_str());
        if (!written)
            return failure("cannot write " + dir + "/" + kBuiltinWaveRules[i].name + extension);
    }
    return 0;
}

int show_info(const std::string &name) {
    // find_builtin_wave compares with strcmp, so "Sine" or "sine " is not found.
    const int index = find_builtin_wave(name.c_str());
    if (index < 0)
        return failure("no built-in waveform called '" + name +
                       "' (see wavegen --help for the names)");
    // print_wave_info is handed pause_on_terminal to call between the parts it prints.
    print_wave_info(make_builtin_wave(index).get(), stdout, pause_on_terminal);
    return 0;
}

// The reason read_wave_file gives is printed here, prefixed by the path. Callers therefore return
// kExitFailure without a message of their own.
WavePtr read_or_complain(const std::string &path) {
    std::string error;
    WavePtr wd(read_wave_file(path.c_str(), &error));
    if (wd == nullptr)
        std::fprintf(stderr, "wavegen: %s: %s\n", path.c_str(), error.c_str());
    return wd;
}

int show_harmonics(const std::string &path) {
    const WavePtr wd = read_or_complain(path);
    if (wd == nullptr)
        return kExitFailure;
    // read_wave_file only returns records with at least one table, so index numTables - 1 is
    // valid. construct_wave gives its last table the most harmonics.
    const WAVETABLE *richest = wd->table[wd->numTables - 1];
    // Only the size samples of one period are analysed; the three guard values after them are left
    // out.
    print_harmonics(analyse_harmonics(richest->lfData, richest->size).get());
    return 0;
}

int convert(const std::string &path, const std::string &dir) {
    const WavePtr wd = read_or_complain(path);
    if (wd == nullptr)
        return kExitFailure;
    std::string problem;
    // The directory is created only after the file has been read successfully, so an unreadable
    // file leaves no new directory behind.
    if (!make_directory(dir, problem))
        return failure(problem);
    if (!write_wave_source(wd.get(), dir.c_str())) {
        const char *name = wd->waveName;
        // Separates a name that cannot become a C++ identifier from a failure to write the files.
        const bool identifier = is_source_name(name);
        return failure(identifier ? "cannot write " + dir + "/" + name + ".cpp and .h"
                                  : std::string("waveform name '") + name +
                                        "' is not usable in source (letters, digits and _ "
                                        "only, not starting with a digit)");
    }
    return 0;
}

} // namespace

} // namespace brumvex

using namespace brumvex;

// Every option except --help takes exactly one value. The loop records each value, then the checks
// below decide which single action runs.
int utf8Main(int argc, char **argv) {
    struct Option {
        const char *flag;
        std::string value;
        bool given;
    };
    Option dat{"--dat", "", false};
    Option source{"--source", "", false};
    Option info{"--info", "", false};
    Option harmonics{"--harmonics", "", false};
    Option fromDat{"--from-dat", "", false};
    Option *const options[] = {&dat, &source, &info, &harmonics, &fromDat};

    if (argc < 2)
        return usage_error("no option given");
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // --help is honoured where it is met. "--help --bogus" prints the usage, but "--bogus
        // --help" stops at the unknown option.
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        Option *match = nullptr;
        for (Option *option : options)
            if (arg == option->flag)
                match = option;
        if (match == nullptr)
            return usage_error("unknown option '" + arg + "'");
        if (match->given)
            return usage_error(arg + " given twice");
        // The next argument is taken as the value whatever it looks like. "--dat --info" makes
        // "--info" the directory. An empty string is rejected.
        if (i + 1 >= argc || argv[i + 1][0] == '\0')
            return usage_error(arg + " needs a value");
        match->given = true;
        match->value = argv[++i];
    }

    // --source and --from-dat count as one action because --from-dat needs --source. "--dat X
    // --info sine" counts 2 and is refused; "--source D" alone counts 1.
    const int actions = dat.given + info.given + harmonics.given + (source.given || fromDat.given);
    if (actions != 1)
        return usage_error("give exactly one of --dat, --source, --info, --harmonics, --from-dat");
    if (fromDat.given && !source.given)
        return usage_error("--from-dat needs --source DIR");

    if (dat.given)
        return write_builtins(dat.value, write_wave_file, ".dat");
    if (info.given)
        return show_info(info.value);
    if (harmonics.given)
        return show_harmonics(harmonics.value);
    if (fromDat.given)
        return convert(fromDat.value, source.value);
    // Reached only when --source is given without --from-dat: the built-in waveforms are written
    // as source.
    return write_builtins(source.value, write_wave_source, ".cpp");
}
