// Tests of brumvex-render as a program: its command line, its errors, and what it sends a plug-in.
#include "render_test_support.h"
#include "tests/support/file_bytes.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <string>
#include <sys/stat.h>
#include <vector>

using test_support::ProcessResult;
using test_support::readBytes;
using test_support::runProcess;
using test_support::TempDir;
using test_support::writeBytes;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds a MIDI file chunk: the four-byte id, then the body's length as a big-endian 32-bit count,
// then the body. A 6-byte MThd body gets the length bytes 0 0 0 6.
Bytes chunk(const char *id, const Bytes &body) {
    Bytes out(id, id + 4);
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(std::uint8_t(body.size() >> shift));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Format 1, 96 ticks per quarter. Tempo 120 bpm, 60 bpm from tick 96. Note 60 from tick 0 to
// 48 (0.25 s), a program change to 7 and note 64 at tick 96 (0.5 s), its note-off at tick 144
// (1.0 s), the end at tick 192 (1.5 s).
Bytes probeSong() {
    // The header chunk, followed by the two track chunks appended below.
    Bytes out = chunk("MThd", {0, 1, 0, 2, 0, 96});
    Bytes conductor = chunk("MTrk", {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x60, 0xFF, 0x51,
                                     0x03, 0x0F, 0x42, 0x40, 0x00, 0xFF, 0x2F, 0x00});
    // Running status for the first note-off; the second note is on another channel.
    Bytes voice = chunk("MTrk", {0x00, 0x91, 0x3C, 0x64, 0x30, 0x3C, 0x00, 0x30, 0xC1, 0x07, 0x00,
                                 0x95, 0x40, 0x50, 0x30, 0x85, 0x40, 0x00, 0x30, 0xFF, 0x2F, 0x00});
    // The conductor track goes first, so its tempo changes govern the voice track's tick times.
    out.insert(out.end(), conductor.begin(), conductor.end());
    out.insert(out.end(), voice.begin(), voice.end());
    return out;
}

// Path of the program under test, taken from the RENDER_TOOL macro.
std::string tool() {
    return RENDER_TOOL;
}

// The value the probe is expected to write on the right channel for a program and parameter 33's
// value. Program 3 with 0.5 gives 3/128 + 0.5/256 = 0.025390625. Program 7 gives 0.056640625. Both
// are exact binary fractions, so samples can be compared with ==.
float programLevel(int program, float param33) {
    return float(program) / 128.0f + param33 / 256.0f;
}

class RenderTool : public ::testing::Test {
protected:
    // Each test writes the song into its own fresh folder. out.wav is only a path and is never
    // created here, so a later empty read of it means the tool wrote nothing.
    void SetUp() override {
        song = dir.file("song.mid");
        writeBytes(song, probeSong());
        out = dir.file("out.wav");
    }

    // Extra options go after the fixed song, output and plug-in arguments. FAKE_PLUGIN_LOG names a
    // file in the test folder, and PluginIsStartedAndClosedInHostOrder reads that file back as the
    // sequence of calls the plug-in received.
    ProcessResult render(std::vector<std::string> extra, const std::string &plugin = FAKE_PROBE) {
        std::vector<std::string> args = {tool(), song, "-o", out, "--plugin", plugin};
        args.insert(args.end(), extra.begin(), extra.end());
        test_support::ProcessOptions options;
        options.env = {"FAKE_PLUGIN_LOG=" + dir.file("log")};
        return runProcess(args, options);
    }

    // Owns the folder that holds the song, the output and the log; song and out are paths inside
    // it.
    TempDir dir;
    std::string song;
    std::string out;
};

TEST_F(RenderTool, HelpDescribesTheCommandLine) {
    for (const char *flag : {"--help", "-h"}) {
        ProcessResult r = runProcess({tool(), flag});
        EXPECT_EQ(r.exitCode, 0);
        // rfind from position 0 can only match at offset 0, so this checks that the usage line
        // starts the output.
        EXPECT_EQ(r.out.rfind("Usage: brumvex-render SONG.mid -o OUT.wav", 0), 0u) << r.out;
        for (const char *option : {"--program", "--rate", "--block", "--tail", "--set", "--plugin"})
            EXPECT_NE(r.out.find(option), std::string::npos) << option;
        EXPECT_EQ(r.err, "");
    }
}

// Each malformed command line must exit with status 2, and stderr must name the problem and point
// the user to --help.
TEST_F(RenderTool, BadCommandLinesExitWithTwo) {
    struct Case {
        std::vector<std::string> args; // after the program name
        const char *message;
    };
    // Copies taken so that the braced case list can hold plain strings.
    const std::string s = song, o = out;
    const Case cases[] = {
        {{}, "no MIDI file given"},
        {{s}, "no output file given"},
        {{s, "-o"}, "-o needs a value"},
        {{s, "-o", o, "--rate", "12"}, "--rate wants"},
        {{s, "-o", o, "--rate", "44.1k"}, "--rate wants"},
        {{s, "-o", o, "--block", "0"}, "--block wants"},
        {{s, "-o", o, "--block=9000"}, "--block wants"},
        {{s, "-o", o, "--program", "128"}, "--program wants"},
        {{s, "-o", o, "--program", "-1"}, "--program wants"},
        {{s, "-o", o, "--tail", "-1"}, "--tail wants"},
        {{s, "-o", o, "--tail", "nan"}, "--tail wants"},
        {{s, "-o", o, "--set", "34=0.5"}, "--set wants"},
        {{s, "-o", o, "--set", "3=1.5"}, "--set wants"},
        {{s, "-o", o, "--set", "3"}, "--set wants"},
        {{s, "-o", o, "--set", "x=0.1"}, "--set wants"},
        {{s, "-o", o, "--format", "mp3"}, "--format wants"},
        {{s, "-o", o, "--bogus"}, "unknown option --bogus"},
        {{s, s, "-o", o}, "more than one MIDI file"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args = {tool()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ProcessResult r = runProcess(args);
        // Traces stderr so a failing case shows the tool's own message.
        SCOPED_TRACE(r.err);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos);
        EXPECT_NE(r.err.find("--help"), std::string::npos);
    }
}

// Run-time failures must exit with status 1 and begin stderr with the error prefix. These are an
// unreadable song, a plug-in that cannot be loaded or is malformed, and an output that cannot be
// written. None of them may leave an output file behind.
TEST_F(RenderTool, FailuresExitWithOneAndLeaveNoOutput) {
    // A MIDI file whose data ends too soon, which the tool must report as running past the end.
    const std::string garbage = dir.file("garbage.mid");
    writeBytes(garbage, {'M', 'T', 'h', 'd', 0,   0,   0, 6, 0, 0, 0,    1,
                         0,   96,  'M', 'T', 'r', 'k', 0, 0, 0, 9, 0x00, 0x40});
    // A file with a library's name but text inside, so loading it as a library fails.
    const std::string textFile = dir.file("not-a-library.so");
    writeBytes(textFile, {'h', 'e', 'l', 'l', 'o'});
    struct Case {
        std::vector<std::string> args;
        const char *message;
    };
    const Case cases[] = {
        {{dir.file("missing.mid"), "-o", out, "--plugin", FAKE_PROBE},
         "cannot open " /* the path follows */},
        {{garbage, "-o", out, "--plugin", FAKE_PROBE}, "runs past the end of the file"},
        {{song, "-o", out, "--plugin", dir.file("missing.so")}, "cannot load plug-in"},
        {{song, "-o", out, "--plugin", textFile}, "cannot load plug-in"},
        {{song, "-o", out, "--plugin", FAKE_NO_ENTRY}, "exports neither VSTPluginMain nor main"},
        {{song, "-o", out, "--plugin", FAKE_NULL}, "returned no effect"},
        {{song, "-o", out, "--plugin", FAKE_BAD_MAGIC}, "bad magic number"},
        {{song, "-o", dir.file("no/such/folder/out.wav"), "--plugin", FAKE_PROBE}, "cannot write"},
        {{song, "-o", song, "--plugin", FAKE_PROBE}, "is the song itself"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args = {tool()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ProcessResult r = runProcess(args);
        SCOPED_TRACE(r.err);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err.rfind("brumvex-render: error: ", 0), 0u);
        EXPECT_NE(r.err.find(c.message), std::string::npos);
        // readBytes returns empty for a missing file, so this holds only if the fixture's out path
        // was never written.
        EXPECT_TRUE(readBytes(out).empty()) << "an output file was left behind";
    }
}

// A copy of the tool is placed in an empty folder and run with no --plugin option. The tool must
// look for brumvex.so in its own folder, and the error must name that path.
TEST_F(RenderTool, DefaultPluginIsTheOneBesideTheProgram) {
    // The tool in the build folder has no brumvex.so beside it unless the plug-in was built
    // there; either way the error or success must name no other library.
    TempDir bin;
    const std::string copy = bin.file("brumvex-render");
    writeBytes(copy, readBytes(tool()));
    // writeBytes makes a plain file, so the copy must be marked executable before it can run.
    ASSERT_EQ(chmod(copy.c_str(), 0755), 0);
    ProcessResult r = runProcess({copy, song, "-o", out});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find(bin.file("brumvex.so")), std::string::npos) << r.err;

    // With the probe copied under the default name, the same command must now succeed.
    writeBytes(bin.file("brumvex.so"), readBytes(FAKE_PROBE));
    r = runProcess({copy, song, "-o", out});
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

// The probe's output says which note sounded and which program was selected at every frame.
TEST_F(RenderTool, EventsAndProgramChangesLandOnTheirExactFrames) {
    struct Case {
        int rate;
        int block;
    };
    // Block 1 gives every frame its own block. Block 8192 at 32000 frames per second is longer
    // than a quarter second (8000 frames), so events fall inside a block rather than on its edge.
    for (const Case &c : {Case{44100, 512}, Case{44100, 1}, Case{48000, 1000}, Case{32000, 8192}}) {
        SCOPED_TRACE("rate " + std::to_string(c.rate) + " block " + std::to_string(c.block));
        ProcessResult r =
            render({"--rate", std::to_string(c.rate), "--block", std::to_string(c.block),
                    "--program", "3", "--set", "33=0.5", "--tail", "0.25"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, "");
        Wav wav = readWav(out);
        ASSERT_TRUE(wav.ok);
        EXPECT_EQ(wav.rate, c.rate);
        ASSERT_EQ(wav.channels, 2);
        EXPECT_EQ(wav.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
        // Each rate divides by 4, so a quarter second is a whole number of frames. At 44100 that
        // is 11025, which makes 7 quarters 77175 frames.
        const std::int64_t quarter = c.rate / 4;
        ASSERT_EQ(wav.frames(), 6 * quarter + quarter); // 1.5 s song and 0.25 s tail

        // Every wrong frame is counted but only the first is reported, so a case fails with one
        // message rather than thousands.
        std::int64_t wrong = 0, firstWrong = -1;
        for (std::int64_t f = 0; f < wav.frames(); ++f) {
            // The left channel carries the sounding note / 128. Note 60 plays for the first
            // quarter second, note 64 from 0.5 s to 1.0 s, and nothing plays otherwise, including
            // the tail.
            float note = f < quarter ? 60.0f : (f >= 2 * quarter && f < 4 * quarter ? 64.0f : 0.0f);
            // --program 3 holds until the song's change to 7 at 0.5 s, and parameter 33 stays 0.5
            // throughout.
            float program = f < 2 * quarter ? programLevel(3, 0.5f) : programLevel(7, 0.5f);
            if (wav.samples[2 * f] != note / 128.0f || wav.samples[2 * f + 1] != program) {
                ++wrong;
                if (firstWrong < 0)
                    firstWrong = f;
            }
        }
        EXPECT_EQ(wrong, 0) << "first wrong frame " << firstWrong;
    }
}

TEST_F(RenderTool, ProgramChangesCanBeLeftToThePlugin) {
    // With program changes left out, the song's change to 7 must never reach the right channel.
    ProcessResult r = render({"--no-program-changes", "--tail", "0"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Wav wav = readWav(out);
    ASSERT_TRUE(wav.ok);
    // 66150 frames is 1.5 s at 44100 frames per second, so with no --rate the output has that
    // rate.
    ASSERT_EQ(wav.frames(), 66150);
    for (std::int64_t f = 0; f < wav.frames(); f += 1000)
        ASSERT_EQ(wav.samples[2 * f + 1], programLevel(0, 0.0f)) << f;
}

TEST_F(RenderTool, PluginIsStartedAndClosedInHostOrder) {
    ProcessResult r = render({"--rate", "48000", "--block", "256"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::uint8_t> log = readBytes(dir.file("log"));
    // The comparison is exact, so an extra, missing or reordered call fails. Program 0 is set
    // before mains 1, and the song's program 7 arrives only while the plug-in is running.
    EXPECT_EQ(std::string(log.begin(), log.end()),
              "open 0\nrate 48000\nblock 256\nprogram 0\nmains 1\nprogram 7\nmains 0\nclose 0\n");
}

TEST_F(RenderTool, Writes24BitFiles) {
    ProcessResult r = render({"--format", "pcm24", "--tail", "1"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Wav wav = readWav(out);
    ASSERT_TRUE(wav.ok);
    EXPECT_EQ(wav.format, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
    // A 1 s tail at 44100 frames per second adds 44100 frames to the song's 66150.
    EXPECT_EQ(wav.frames(), 66150 + 44100);
    // Checked within 1e-6 rather than exactly, since the value passes through 24-bit integer
    // samples.
    EXPECT_NEAR(wav.samples[0], 60.0f / 128.0f, 1e-6f);
}

} // namespace
