// brumvex-render: renders a Standard MIDI File through a VST 2 instrument into a WAV file.
#include "platform/file_open.h"
#include "platform/process.h"
#include "platform/shared_library.h"
#include "platform/utf8_main.h"
#include "tools/render/midi_file.h"
#include "tools/render/plugin_host.h"
#include "tools/render/wav_output.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace brumvex {

namespace {

// The longest song, in seconds, that scheduleMidiFile is asked to accept; together with the rate
// and the tail it bounds the frame count checked against the WAV size limit further down.
constexpr double kMaxSongSeconds = 1800.0;
// Stays well below the 1023 events a plug-in's queue may be asked to hold at once.
constexpr std::size_t kMaxEventsPerCall = 512;

// Printed to standard output by -h or --help; the ranges it names are the same ones parseArguments
// enforces.
const char *const kUsage =
    "Usage: brumvex-render SONG.mid -o OUT.wav [options]\n"
    "\n"
    "Renders a Standard MIDI File (format 0 or 1) through the Brumvex VST 2 plug-in, loaded\n"
    "through its entry point as a host loads it, into a stereo WAV file.\n"
    "\n"
    "Options:\n"
    "  -o, --output OUT.wav   the WAV file to write (required)\n"
    "  --program N            program selected before the song starts, 0..127 (default 0)\n"
    "  --rate HZ              sample rate, 8000..384000 (default 44100)\n"
    "  --block N              frames per processing block, 1..8192 (default 512)\n"
    "  --tail SECONDS         time rendered after the song's end, 0..60 (default 2)\n"
    "  --set INDEX=VALUE      set parameter INDEX (0..33) to VALUE (0..1) after every program\n"
    "                         selection; may be given many times\n"
    "  --format float|pcm24   32-bit float (default) or 24-bit integer samples\n"
    "  --no-program-changes   pass the file's program changes to the plug-in as MIDI only\n"
    "                         instead of selecting programs with them\n"
    "  --plugin PATH          the plug-in library (default: brumvex.so, on Windows\n"
    "                         brumvex.dll, beside this program)\n"
    "  -h, --help             show this text\n"
    "\n"
    "Every track of the file is played, on every channel, by the one monophonic voice.\n"
    "Program changes in the file select the plug-in's program at their exact sample.\n"
    "Exit status: 0 on success, 1 when the song, the plug-in or the output fails, 2 for a\n"
    "bad command line.\n";

// Filled by parseArguments: once that returns -1, song and output are non-empty, and an empty
// plugin is replaced by defaultPluginPath() before loading.
struct Options {
    std::string song;
    std::string output;
    std::string plugin;
    int program = 0;
    int rate = 44100;
    int block = 512;
    double tail = 2.0;
    bool pcm24 = false;
    bool programChanges = true;
    // The --set pairs in command-line order; they are replayed in that order after every program
    // selection, so a later pair for the same index wins.
    std::vector<std::pair<int, float>> settings;
};

int usageError(const std::string &message) {
    std::fprintf(stderr, "brumvex-render: %s\nTry 'brumvex-render --help'.\n", message.c_str());
    return 2;
}

int failure(const std::string &message) {
    std::fprintf(stderr, "brumvex-render: error: %s\n", message.c_str());
    return 1;
}

// strtol alone would turn "" into 0 with end at the terminator, so empty text is rejected first; a
// trailing character such as "12x" leaves end off the terminator and is rejected, and out-of-range
// text sets errno.
bool parseInt(const std::string &text, long lo, long hi, long &value) {
    if (text.empty())
        return false;
    errno = 0;
    char *end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < lo || v > hi)
        return false;
    value = v;
    return true;
}

// Same shape as parseInt; isfinite is needed because strtod accepts "inf" and "nan", and a NaN
// would slip past both range comparisons.
bool parseReal(const std::string &text, double lo, double hi, double &value) {
    if (text.empty())
        return false;
    errno = 0;
    char *end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    if (errno != 0 || *end != '\0' || !std::isfinite(v) || v < lo || v > hi)
        return false;
    value = v;
    return true;
}

// Returns -1 to go on, else the exit status.
int parseArguments(int argc, char **argv, Options &options) {
    std::vector<std::string> args(argv + 1, argv + argc);
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        std::string value;
        bool inlineValue = false;
        // Only options starting with "--" may carry an inline value: "--rate=48000" splits into
        // "--rate" and "48000", while "-o=x" stays whole and is reported as an unknown option.
        if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
            std::size_t eq = arg.find('=');
            if (eq != std::string::npos) {
                value = arg.substr(eq + 1);
                arg = arg.substr(0, eq);
                inlineValue = true;
            }
        }
        // Prefers the inline value; otherwise consumes the next argument, advancing i so the outer
        // loop skips it, and fails when the option is the last argument.
        auto takeValue = [&](std::string &out) {
            if (inlineValue) {
                out = value;
                return true;
            }
            if (i + 1 >= args.size())
                return false;
            out = args[++i];
            return true;
        };
        auto needsValue = [&]() { return usageError("option " + arg + " needs a value"); };
        if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "-o" || arg == "--output") {
            if (!takeValue(options.output))
                return needsValue();
            if (options.output.empty())
                return usageError("the output file name is empty");
        } else if (arg == "--plugin") {
            if (!takeValue(options.plugin))
                return needsValue();
        } else if (arg == "--program" || arg == "--rate" || arg == "--block") {
            std::string text;
            if (!takeValue(text))
                return needsValue();
            long v = 0;
            if (arg == "--program") {
                if (!parseInt(text, 0, 127, v))
                    return usageError("--program wants a whole number 0..127, not '" + text + "'");
                options.program = int(v);
            } else if (arg == "--rate") {
                if (!parseInt(text, 8000, 384000, v))
                    return usageError("--rate wants a whole number 8000..384000, not '" + text +
                                      "'");
                options.rate = int(v);
            } else {
                if (!parseInt(text, 1, 8192, v))
                    return usageError("--block wants a whole number 1..8192, not '" + text + "'");
                options.block = int(v);
            }
        } else if (arg == "--tail") {
            std::string text;
            if (!takeValue(text))
                return needsValue();
            if (!parseReal(text, 0.0, 60.0, options.tail))
                return usageError("--tail wants seconds 0..60, not '" + text + "'");
        } else if (arg == "--set") {
            std::string text;
            if (!takeValue(text))
                return needsValue();
            std::size_t eq = text.find('=');
            long index = 0;
            double v = 0.0;
            if (eq == std::string::npos || !parseInt(text.substr(0, eq), 0, 33, index) ||
                !parseReal(text.substr(eq + 1), 0.0, 1.0, v))
                return usageError("--set wants INDEX=VALUE with INDEX 0..33 and VALUE 0..1, not '" +
                                  text + "'");
            options.settings.emplace_back(int(index), float(v));
        } else if (arg == "--format") {
            std::string text;
            if (!takeValue(text))
                return needsValue();
            if (text == "float")
                options.pcm24 = false;
            else if (text == "pcm24")
                options.pcm24 = true;
            else
                return usageError("--format wants float or pcm24, not '" + text + "'");
        } else if (arg == "--no-program-changes") {
            // Unlike the value-taking options, this flag has no use for an inline value, so
            // "--no-program-changes=1" is a usage error rather than being silently accepted.
            if (inlineValue)
                return usageError("option --no-program-changes takes no value");
            options.programChanges = false;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return usageError("unknown option " + arg);
        } else {
            if (!options.song.empty())
                return usageError("more than one MIDI file given: " + options.song + " and " + arg);
            options.song = arg;
        }
    }
    // Both required arguments are checked only after every argument has been read, so "-h"
    // anywhere still prints help.
    if (options.song.empty())
        return usageError("no MIDI file given");
    if (options.output.empty())
        return usageError("no output file given (-o OUT.wav)");
    return -1;
}

// Places the library next to the running executable: for "/opt/x/bin/brumvex-render" it yields
// "/opt/x/bin/brumvex" plus the platform suffix, "./" is used when the path has no separator, and
// the bare library name is returned when the executable path is unknown.
std::string defaultPluginPath() {
    const std::string library = std::string("brumvex") + brumvex::kLibrarySuffix;
    const std::string exe = brumvex::executablePath();
    if (exe.empty())
        return library;
    const std::size_t slash = exe.find_last_of("/\\");
    return (slash == std::string::npos ? std::string(".") : exe.substr(0, slash)) + "/" + library;
}

// A bar on standard error, shown only on a terminal and only once a render has taken a second.
class Progress {
public:
    explicit Progress(std::int64_t total)
        : total(total), terminal(brumvex::isTerminal(stderr)),
          start(std::chrono::steady_clock::now()), last(start) {}

    // Redraws only after the first second of rendering and then at most every 100 ms, so short
    // renders and piped stderr never show a bar.
    void update(std::int64_t done) {
        if (!terminal || total <= 0)
            return;
        auto now = std::chrono::steady_clock::now();
        if (now - start < std::chrono::seconds(1) || now - last < std::chrono::milliseconds(100))
            return;
        last = now;
        draw(done);
    }

    void finish() {
        if (shown) {
            draw(total);
            std::fputc('\n', stderr);
        }
    }

private:
    // Scales done to the 40-character bar: with total 1000 and done 500, filled is 20 and the
    // percentage is 50; the carriage return redraws over the same line.
    void draw(std::int64_t done) {
        constexpr int kWidth = 40;
        int filled = int(done * kWidth / total);
        char bar[kWidth + 1];
        for (int i = 0; i < kWidth; ++i)
            bar[i] = i < filled ? '#' : '-';
        bar[kWidth] = '\0';
        std::fprintf(stderr, "\rrendering [%s] %3d%%", bar, int(done * 100 / total));
        std::fflush(stderr);
        shown = true;
    }

    std::int64_t total;
    bool terminal;
    // Set by the first draw; finish only completes the bar and ends the line when one was actually
    // shown.
    bool shown = false;
    std::chrono::steady_clock::time_point start;
    std::chrono::steady_clock::time_point last;
};

// A two-byte message with status 0xC0..0xCF, a program change on any channel.
bool isProgramChange(const TimedEvent &e) {
    return e.size == 2 && (e.bytes[0] & 0xF0) == 0xC0;
}

} // namespace

} // namespace brumvex

using namespace brumvex;

int utf8Main(int argc, char **argv) {
    Options options;
    int status = parseArguments(argc, argv, options);
    // A non-negative status means help was printed or the command line was rejected, so it becomes
    // the exit status directly.
    if (status >= 0)
        return status;
    if (options.plugin.empty())
        options.plugin = defaultPluginPath();

    MidiFile song;
    MidiSchedule schedule;
    std::string error;
    if (!loadMidiFile(options.song, song, error))
        return failure(error);
    if (!scheduleMidiFile(song, options.rate, kMaxSongSeconds, schedule, error))
        return failure(options.song + ": " + error);

    // The tail in frames, rounded: 2 s at 44100 Hz gives 88200 frames after the song's last
    // scheduled frame.
    const std::int64_t tailFrames = std::int64_t(std::llround(options.tail * options.rate));
    const std::int64_t total = schedule.endFrame + tailFrames;
    const std::int64_t bytesPerFrame = options.pcm24 ? 6 : 8;
    // Stereo float takes 8 bytes per frame and 24-bit takes 6; at 384000 Hz float, roughly 1398 s
    // fits, so even a song below kMaxSongSeconds can be refused.
    if (total * bytesPerFrame > 0xFFFFFFFFll - 4096)
        return failure("the render would exceed the 4 GiB size limit of a WAV file");

    PluginHost host;
    // The build hint is appended only when the default path was used, since a path given with
    // --plugin already names what the user chose.
    if (!host.load(options.plugin, error))
        return failure(error + (options.plugin == defaultPluginPath()
                                    ? " (build the plug-in, or name one with --plugin PATH)"
                                    : ""));
    const int numPrograms = host.effect()->numPrograms;
    const int numParams = host.effect()->numParams;
    // These limits come from the loaded plug-in, so they can only be checked here, but still
    // before the output file is created, so a rejected option leaves no file behind.
    if (options.program >= numPrograms)
        return failure("--program " + std::to_string(options.program) + ": the plug-in has " +
                       std::to_string(numPrograms) + " programs");
    for (const auto &setting : options.settings)
        if (setting.first >= numParams)
            return failure("--set " + std::to_string(setting.first) + ": the plug-in has " +
                           std::to_string(numParams) + " parameters");

    // Checked before open creates or truncates the output file.
    if (brumvex::sameFile(options.song, options.output))
        return failure("the output " + options.output + " is the song itself");

    WavOutput out;
    std::string writeError;
    if (!out.open(options.output, options.rate, options.pcm24, writeError))
        return failure("cannot write " + options.output + ": " + writeError);

    // Every program selection, whether from --program or from the song, re-applies the --set
    // values in order afterwards.
    auto selectProgram = [&](int program) {
        host.setProgram(program);
        for (const auto &setting : options.settings)
            host.setParameter(setting.first, setting.second);
    };
    // The sample rate and block size go to the plug-in and the first program is chosen before
    // processing is resumed.
    host.configure(options.rate, options.block);
    selectProgram(options.program);
    host.resume();

    // Sized to one block; each render call covers at most options.block frames because end never
    // exceeds pos plus the block size.
    std::vector<float> left(std::size_t(options.block)), right(std::size_t(options.block));
    std::vector<float> interleaved(std::size_t(options.block) * 2);
    std::vector<PluginHost::Message> messages;
    messages.reserve(kMaxEventsPerCall);
    Progress progress(total);
    float peak = 0.0f;
    std::int64_t nonFinite = 0;
    std::int64_t dropped = 0;
    std::size_t next = 0;
    bool writeFailed = false;

    // Each pass renders from pos up to end; end is shortened to an event's frame when that event
    // must start a new block, and the loop stops early after a write fails.
    for (std::int64_t pos = 0; pos < total && !writeFailed;) {
        std::int64_t end = std::min<std::int64_t>(pos + options.block, total);
        messages.clear();
        // Events are consumed in schedule order through next, which only advances, so each event
        // is handled once.
        while (next < schedule.events.size() && schedule.events[next].frame < end) {
            const TimedEvent &e = schedule.events[next];
            // With --no-program-changes this branch is skipped and the program change goes to the
            // plug-in as ordinary MIDI.
            if (options.programChanges && isProgramChange(e)) {
                // A program change splits the block so that it acts at its own sample.
                if (e.frame > pos) {
                    end = e.frame;
                    break;
                }
                // The selection happens before this block's queued messages are sent, and a
                // program number the plug-in lacks is ignored.
                if (e.bytes[1] < numPrograms)
                    selectProgram(e.bytes[1]);
                ++next;
                continue;
            }
            // A full batch ends the block at the next event's frame so the rest go in the next
            // call; only events sharing the block's first sample beyond the limit are lost, e.g.
            // 600 events all at pos send 512 and drop 88.
            if (messages.size() == kMaxEventsPerCall) {
                if (e.frame > pos) {
                    end = e.frame;
                    break;
                }
                ++dropped; // more events at one sample than a plug-in queue is asked to hold
                ++next;
                continue;
            }
            PluginHost::Message m;
            // The offset within the block; the event at pos gets 0.
            m.deltaFrames = int32_t(e.frame - pos);
            std::memcpy(m.bytes, e.bytes, 3);
            messages.push_back(m);
            ++next;
        }
        // Sent even when empty, just before rendering the same block.
        host.sendMidi(messages.data(), int(messages.size()));
        const int frames = int(end - pos);
        host.render(left.data(), right.data(), frames);
        // Both channels are checked; non-finite samples are counted but excluded from the peak,
        // while still written as they are.
        for (int i = 0; i < frames; ++i) {
            for (float s : {left[std::size_t(i)], right[std::size_t(i)]}) {
                if (!std::isfinite(s))
                    ++nonFinite;
                else
                    peak = std::max(peak, std::fabs(s));
            }
            interleaved[2 * std::size_t(i)] = left[std::size_t(i)];
            interleaved[2 * std::size_t(i) + 1] = right[std::size_t(i)];
        }
        // After a failed write, pos still advances, but the loop condition then ends rendering.
        if (!out.write(interleaved.data(), frames, writeError))
            writeFailed = true;
        pos = end;
        progress.update(pos);
    }
    progress.finish();
    // Unloaded before closing the output, so a close failure doesn't leave the plug-in loaded.
    host.unload();

    std::string closeError;
    // A close error is reported only when no write error came first, so the message names the
    // earliest failure.
    if (!out.close(closeError) && !writeFailed) {
        writeFailed = true;
        writeError = closeError;
    }
    if (writeFailed) {
        // A failed render leaves no partial WAV file behind.
        brumvex::removeFile(options.output);
        return failure("cannot write " + options.output + ": " + writeError);
    }
    if (dropped > 0)
        std::fprintf(stderr,
                     "brumvex-render: warning: %lld events dropped (more than %zu at one sample)\n",
                     static_cast<long long>(dropped), kMaxEventsPerCall);
    if (nonFinite > 0)
        std::fprintf(stderr,
                     "brumvex-render: warning: the plug-in produced %lld non-finite samples\n",
                     static_cast<long long>(nonFinite));
    // Only 24-bit output clips; float output keeps samples above 1.0 as they are.
    if (options.pcm24 && peak > 1.0f)
        std::fprintf(stderr, "brumvex-render: warning: peak %.2f clipped in 24-bit output\n",
                     double(peak));
    // The peak in dBFS is 20·log10(peak), e.g. a peak of 0.5 prints -6.0, and silence prints
    // negative infinity.
    std::printf("%s: %.2f s at %d Hz, stereo %s, peak %.1f dBFS\n", options.output.c_str(),
                double(total) / options.rate, options.rate,
                options.pcm24 ? "24-bit" : "32-bit float",
                peak > 0.0f ? 20.0 * std::log10(double(peak)) : -INFINITY);
    return 0;
}
