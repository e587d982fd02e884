// Tests of the MIDI file reader: well-formed files, a table of malformed ones, random mutations.
#include "tools/render/midi_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

using namespace brumvex;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Big-endian, as MIDI stores chunk lengths and header fields: 0x7F000004 becomes 7F 00 00 04.
Bytes be32(std::uint32_t v) {
    return {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
}

// A chunk is a four-byte id, a big-endian body length and the body; exactly four characters of id
// are copied, so four event bytes give a 12-byte chunk.
Bytes chunk(const char *id, const Bytes &body) {
    Bytes out(id, id + 4);
    Bytes length = be32(std::uint32_t(body.size()));
    out.insert(out.end(), length.begin(), length.end());
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// The header body is three big-endian 16-bit fields (format, track count, division), so every
// header built here is 14 bytes, the offset the other tests count from.
Bytes header(unsigned format, unsigned tracks, unsigned division) {
    return chunk("MThd",
                 {std::uint8_t(format >> 8), std::uint8_t(format), std::uint8_t(tracks >> 8),
                  std::uint8_t(tracks), std::uint8_t(division >> 8), std::uint8_t(division)});
}

// Delta time 0, then meta type 0x2F with length 0: the end-of-track event.
const Bytes kEnd = {0x00, 0xFF, 0x2F, 0x00};

// A track chunk from event bytes, closed with an end-of-track event.
Bytes track(Bytes events, const Bytes &end = kEnd) {
    // The events arrive by value, so appending the closing bytes leaves the caller's vector
    // untouched; a custom end, as in the default-tempo test, can carry a non-zero delta.
    events.insert(events.end(), end.begin(), end.end());
    return chunk("MTrk", events);
}

// The header is passed in whole rather than built here, so malformed headers can be paired with
// ordinary chunks.
Bytes file(const Bytes &head, const std::vector<Bytes> &chunks) {
    Bytes out = head;
    for (const Bytes &c : chunks)
        out.insert(out.end(), c.begin(), c.end());
    return out;
}

// Adapts a byte vector to the reader's pointer-and-length interface.
bool parse(const Bytes &bytes, MidiFile &midi, std::string &error) {
    return parseMidiFile(bytes.data(), bytes.size(), midi, error);
}

// A format 1 file with a tempo track and a melody that uses running status, a system exclusive
// message, a text meta event, a program change and a controller.
Bytes validSong() {
    // Tempo data is microseconds per quarter: 0x07A120 is 500000 and 0x0F4240 is 1000000; the
    // delta 0x83 0x60 is a variable-length number, 3 * 128 + 0x60 = 480.
    Bytes tempoTrack = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,        // 120 bpm
                        0x83, 0x60, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40}; // 60 bpm at tick 480
    Bytes melody = {0x00, 0xC0, 0x05,                                    // program 5
                    0x00, 0xF0, 0x03, 0x7E, 0x7F, 0xF7,                  // system exclusive
                    0x00, 0x90, 0x3C, 0x64,                              // note on 60
                    0x83, 0x60, 0x3C, 0x00,            // running status: note off at 480
                    0x00, 0x40, 0x50,                  // running status: note on 64 at 480
                    0x00, 0xFF, 0x01, 0x02, 'h',  'i', // text
                    0x00, 0xB0, 0x07, 0x64,            // controller
                    0x83, 0x60, 0x80, 0x40, 0x00};     // note off 64 at 960
    // Format 1 with two tracks at 480 ticks per quarter, so tick 480 is the second beat.
    return file(header(1, 2, 480), {track(tempoTrack), track(melody)});
}

// The tempo track ends at tick 480 and the melody at 960, and endTick takes the later of the two.
TEST(MidiFile, ReadsAndMergesTracksInOrder) {
    MidiFile midi;
    std::string error;
    ASSERT_TRUE(parse(validSong(), midi, error)) << error;
    EXPECT_EQ(midi.format, 1);
    EXPECT_EQ(midi.trackCount, 2);
    EXPECT_EQ(midi.ticksPerQuarter, 480);
    EXPECT_EQ(midi.endTick, 960u);

    struct Expected {
        std::uint64_t tick;
        unsigned status, data1, data2;
    };
    // The system exclusive message and the text event do not appear, while tempo events keep
    // status 0xFF; at equal ticks the tempo track's event comes first, and the note-on with
    // velocity 0 stays 0x90 rather than becoming a note-off.
    const Expected expected[] = {{0, 0xFF, 0, 0},     {0, 0xC0, 5, 0},    {0, 0x90, 60, 100},
                                 {480, 0xFF, 0, 0},   {480, 0x90, 60, 0}, {480, 0x90, 64, 80},
                                 {480, 0xB0, 7, 100}, {960, 0x80, 64, 0}};
    ASSERT_EQ(midi.events.size(), sizeof expected / sizeof expected[0]);
    for (std::size_t i = 0; i < midi.events.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(midi.events[i].tick, expected[i].tick);
        EXPECT_EQ(midi.events[i].status, expected[i].status);
        EXPECT_EQ(midi.events[i].data1, expected[i].data1);
        EXPECT_EQ(midi.events[i].data2, expected[i].data2);
    }
    // Indices 0 and 3 are the two tempo events, each carrying its microseconds per quarter.
    EXPECT_EQ(midi.events[0].tempo, 500000u);
    EXPECT_EQ(midi.events[3].tempo, 1000000u);
}

// Of the eight parsed events the two tempo events are left out of the schedule, leaving six; index
// 2 is the velocity-0 note-on at tick 480 and index 5 the note-off at 960.
TEST(MidiFile, TempoMapPlacesEventsAtExactFrames) {
    MidiFile midi;
    MidiSchedule schedule;
    std::string error;
    ASSERT_TRUE(parse(validSong(), midi, error)) << error;
    // The third argument is the longest song allowed, in seconds, as the too-long test shows.
    ASSERT_TRUE(scheduleMidiFile(midi, 44100, 60.0, schedule, error)) << error;
    // 480 ticks at 120 bpm is half a second, the next 480 at 60 bpm a whole second.
    ASSERT_EQ(schedule.events.size(), 6u);
    EXPECT_EQ(schedule.events[0].frame, 0);
    // size counts the message bytes, two for a program change.
    EXPECT_EQ(schedule.events[0].size, 2); // the program change
    EXPECT_EQ(schedule.events[2].frame, 22050);
    EXPECT_EQ(schedule.events[5].frame, 22050 + 44100);
    // The end tick 960 in frames: 22050 + 44100.
    EXPECT_EQ(schedule.endFrame, 66150);
}

// With no tempo event, 96 ticks at 96 ticks per quarter last 0.5 s, 24000 frames at 48000 Hz; the
// end-of-track event adds 96 more ticks, so the song ends at tick 192, one second.
TEST(MidiFile, DefaultTempoIs120BeatsPerMinute) {
    Bytes bytes =
        file(header(0, 1, 96), {track({0x60, 0x90, 0x40, 0x40}, {0x60, 0xFF, 0x2F, 0x00})});
    MidiFile midi;
    MidiSchedule schedule;
    std::string error;
    ASSERT_TRUE(parse(bytes, midi, error)) << error;
    ASSERT_TRUE(scheduleMidiFile(midi, 48000, 60.0, schedule, error)) << error;
    ASSERT_EQ(schedule.events.size(), 1u);
    EXPECT_EQ(schedule.events[0].frame, 24000); // one quarter
    EXPECT_EQ(schedule.endFrame, 48000);
}

TEST(MidiFile, SmpteDivisions) {
    struct Case {
        int fps;
        int ticksPerFrame;
        std::uint32_t ticks;
        std::int64_t frame; // at 48000 Hz
    };
    // At 30 fps, 80 ticks per frame make 2400 ticks a second, so 1200 ticks is half a second; the
    // 29 case runs at 29.97 fps, 2997 ticks a second, putting 3000 ticks at 48048 frames.
    const Case cases[] = {{24, 4, 96, 48000}, // 96 ticks = 1 s
                          {25, 40, 1000, 48000},
                          {30, 80, 1200, 24000},
                          {29, 100, 3000, 48048}}; // 30 frames at 29.97 fps = 1.001 s
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fps);
        // The high byte holds the negated frame rate as a two's-complement byte, 24 giving 0xE8;
        // the low byte holds the ticks per frame.
        unsigned division = (unsigned(std::uint8_t(-c.fps)) << 8) | unsigned(c.ticksPerFrame);
        // A two-byte variable-length delta, enough for ticks below 16384: 3000 becomes 0x97 0x38,
        // since 23 * 128 + 56 = 3000.
        Bytes delta = {std::uint8_t(0x80 | (c.ticks >> 7)), std::uint8_t(c.ticks & 0x7F)};
        Bytes events = delta;
        events.insert(events.end(), {0x90, 0x40, 0x40});
        // A tempo event must not change SMPTE time.
        events.insert(events.end(), {0x00, 0xFF, 0x51, 0x03, 0x01, 0x00, 0x00});
        MidiFile midi;
        MidiSchedule schedule;
        std::string error;
        ASSERT_TRUE(parse(file(header(0, 1, division), {track(events)}), midi, error)) << error;
        // smpteFps holds the positive rate, 29 for the 29.97 case.
        EXPECT_EQ(midi.smpteFps, c.fps);
        ASSERT_TRUE(scheduleMidiFile(midi, 48000, 60.0, schedule, error)) << error;
        // Only the note-on is scheduled; the tempo event after it adds no scheduled event.
        ASSERT_EQ(schedule.events.size(), 1u);
        EXPECT_EQ(schedule.events[0].frame, c.frame);
    }
}

// The header declares 8 bytes, so the reader must skip the two extra bytes by the declared length,
// then pass over the unknown XFIH chunk to reach the track.
TEST(MidiFile, SkipsUnknownChunksAndLongerHeaders) {
    Bytes head = chunk("MThd", {0, 0, 0, 1, 0, 96, 0xAB, 0xCD}); // 8-byte header
    Bytes bytes = file(head, {chunk("XFIH", {1, 2, 3}), track({0x00, 0x90, 0x40, 0x40})});
    MidiFile midi;
    std::string error;
    ASSERT_TRUE(parse(bytes, midi, error)) << error;
    ASSERT_EQ(midi.events.size(), 1u);
    EXPECT_EQ(midi.events[0].data1, 0x40);
}

TEST(MidiFile, SongTooLongIsAnErrorNotAHang) {
    // Many maximal delta times at the slowest tempo: about 4.5e13 seconds.
    Bytes events = {0x00, 0xFF, 0x51, 0x03, 0xFF, 0xFF, 0xFF};
    // Each round adds the largest four-byte delta, 0x0FFFFFFF ticks, at one tick per quarter, so
    // the total lies far beyond any limit the test sets.
    for (int i = 0; i < 1000; ++i)
        events.insert(events.end(), {0xFF, 0xFF, 0xFF, 0x7F, 0x90, 0x40, 0x40});
    MidiFile midi;
    MidiSchedule schedule;
    std::string error;
    ASSERT_TRUE(parse(file(header(0, 1, 1), {track(events)}), midi, error)) << error;
    // Parsing succeeds; only scheduling, with an 1800-second limit, must refuse, and its message
    // names that limit.
    EXPECT_FALSE(scheduleMidiFile(midi, 44100, 1800.0, schedule, error));
    EXPECT_NE(error.find("longer than 1800 seconds"), std::string::npos) << error;

    // A song just within the limit still works: 30 quarters at 120 bpm is 15 s.
    Bytes ok = file(header(0, 1, 1), {track({0x1E, 0x90, 0x40, 0x40})});
    // Delta 0x1E is 30 ticks at one tick per quarter; at the default 0.5 s per quarter that is
    // exactly 15 s, so a limit of 15.0 passes and 14.9 fails, making the limit inclusive.
    ASSERT_TRUE(parse(ok, midi, error)) << error;
    EXPECT_TRUE(scheduleMidiFile(midi, 44100, 15.0, schedule, error)) << error;
    EXPECT_FALSE(scheduleMidiFile(midi, 44100, 14.9, schedule, error));
}

// One table row: a label for the trace, the file bytes, and a substring the error must contain.
struct Malformed {
    const char *what;
    Bytes bytes;
    const char *message; // part of the expected error
};

std::vector<Malformed> malformedFiles() {
    const Bytes valid = validSong();
    const Bytes h = header(0, 1, 96);
    // The first n bytes of the valid song; cut(10) stops inside its 14-byte header.
    auto cut = [&](std::size_t n) { return Bytes(valid.begin(), valid.begin() + long(n)); };
    Bytes hugeTrack = h;
    Bytes hugeLength = chunk("MTrk", {0x00, 0xFF, 0x2F, 0x00});
    // Byte 4 is the top byte of the big-endian length, turning 4 into 0x7F000004, far past the
    // file's end.
    hugeLength[4] = 0x7F; // length 0x7F000004
    hugeTrack.insert(hugeTrack.end(), hugeLength.begin(), hugeLength.end());
    Bytes headerPastEnd = h;
    // Byte 7 is the low byte of the header length, so the header claims 64 bytes while only 6
    // follow.
    headerPastEnd[7] = 0x40;
    // Each row breaks one rule: most start from h, format 0 with one track at 96 ticks per
    // quarter, and track() closes a track properly unless the row builds the chunk with chunk() to
    // test a missing or odd ending.
    return {
        {"empty file", {}, "does not start with an \"MThd\""},
        {"not midi", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 0, 0}, "MThd"},
        {"truncated header", cut(10), "ends inside its header"},
        {"short header length", file(chunk("MThd", {0, 0, 0, 1, 0}), {track({})}),
         "must be at least 6"},
        {"header length past end", headerPastEnd, "runs past the end of the file"},
        {"format 2", header(2, 1, 96), "format 2"},
        {"format 7", header(7, 1, 96), "unknown MIDI file format"},
        {"no tracks", header(1, 0, 96), "announces no tracks"},
        {"format 0 with two tracks", file(header(0, 2, 96), {track({}), track({})}),
         "exactly 1 track"},
        {"absurd track count", file(header(1, 60000, 96), {track({})}),
         "announces 60000 tracks but the file holds 1"},
        {"more tracks than announced", file(header(1, 1, 96), {track({}), track({})}),
         "more track chunks"},
        {"zero division", header(0, 1, 0), "0 ticks per quarter"},
        {"bad SMPTE rate", header(0, 1, 0xEC28), "SMPTE timing with 20 frames"},
        {"SMPTE zero ticks per frame", header(0, 1, 0xE700), "0 ticks per frame"},
        {"truncated chunk header", file(h, {Bytes{'M', 'T', 'r'}}), "ends inside a chunk header"},
        {"truncated track", cut(valid.size() - 3), "runs past the end of the file"},
        {"track length past end", hugeTrack, "runs past the end of the file"},
        {"bad chunk id", file(h, {chunk("MT\x01k", {})}), "bad chunk id"},
        {"second header", file(h, {h}), "second header"},
        {"no end of track", file(h, {chunk("MTrk", {0x00, 0x90, 0x40, 0x40})}), "no end-of-track"},
        {"data after end of track", file(h, {chunk("MTrk", {0x00, 0xFF, 0x2F, 0x00, 0x00})}),
         "data after the end-of-track"},
        {"end of track with data", file(h, {chunk("MTrk", {0x00, 0xFF, 0x2F, 0x01, 0x00})}),
         "non-zero length"},
        {"five-byte delta time", file(h, {track({0x81, 0x80, 0x80, 0x80, 0x00, 0x90, 0x40, 0x40})}),
         "longer than 4 bytes"},
        {"five-byte meta length",
         file(h, {track({0x00, 0xFF, 0x01, 0x80, 0x80, 0x80, 0x80, 0x00})}), "longer than 4 bytes"},
        {"running status at start", file(h, {track({0x00, 0x40, 0x40})}), "running status"},
        {"running status after meta",
         file(h, {track({0x00, 0x90, 0x40, 0x40, 0x00, 0xFF, 0x01, 0x00, 0x00, 0x40, 0x00})}),
         "running status"},
        {"running status after sysex",
         file(h, {track({0x00, 0x90, 0x40, 0x40, 0x00, 0xF0, 0x01, 0xF7, 0x00, 0x40, 0x00})}),
         "running status"},
        {"status byte as data", file(h, {track({0x00, 0x90, 0x40, 0x90})}),
         "where a data byte was expected"},
        {"realtime status in file", file(h, {track({0x00, 0xF8})}), "not allowed"},
        {"song position status in file", file(h, {track({0x00, 0xF2, 0x00, 0x00})}), "not allowed"},
        {"meta length past end", file(h, {chunk("MTrk", {0x00, 0xFF, 0x01, 0x7F, 'x'})}),
         "runs past the end of the track"},
        {"sysex length past end", file(h, {chunk("MTrk", {0x00, 0xF0, 0x7F, 0x01})}),
         "runs past the end of the track"},
        {"meta type not data", file(h, {track({0x00, 0xFF, 0x81, 0x00})}), "not a data byte"},
        {"tempo of wrong length", file(h, {track({0x00, 0xFF, 0x51, 0x02, 0x01, 0x02})}),
         "must be 3"},
        {"tempo of zero", file(h, {track({0x00, 0xFF, 0x51, 0x03, 0x00, 0x00, 0x00})}),
         "tempo of 0"},
        {"track ends inside a message", file(h, {chunk("MTrk", {0x00, 0x90, 0x40})}),
         "ends inside a channel message"},
        {"track ends inside a delta time", file(h, {chunk("MTrk", {0x80})}),
         "ends inside a delta time"},
    };
}

// Each case must be refused and its message must contain the expected substring; SCOPED_TRACE
// names the failing case.
TEST(MidiFile, MalformedFilesGiveClearErrors) {
    for (const Malformed &m : malformedFiles()) {
        SCOPED_TRACE(m.what);
        MidiFile midi;
        std::string error;
        EXPECT_FALSE(parse(m.bytes, midi, error));
        EXPECT_NE(error.find(m.message), std::string::npos) << "error was: " << error;
    }
}

TEST(MidiFile, ErrorsNameTheTrackAndByte) {
    // Track numbers count from 1 and byte offsets from the start of the file; 34 is where the
    // failing event's delta time lies, one byte before the stray data byte 0x40.
    Bytes bytes = file(header(1, 2, 96), {track({}), track({0x00, 0x40, 0x40})});
    MidiFile midi;
    std::string error;
    ASSERT_FALSE(parse(bytes, midi, error));
    // The second track's chunk starts at 14 + 12, its body at 34.
    EXPECT_EQ(error.rfind("track 2, byte 34: ", 0), 0u) << error;
}

TEST(MidiFile, LoadReportsMissingAndOversizedFiles) {
    MidiFile midi;
    std::string error;
    // A missing path fails with a message naming the path.
    EXPECT_FALSE(loadMidiFile("/nonexistent/song.mid", midi, error));
    EXPECT_NE(error.find("cannot open /nonexistent/song.mid"), std::string::npos) << error;
    // A directory must be refused too; only a non-empty error is required.
    EXPECT_FALSE(loadMidiFile("/", midi, error));
    EXPECT_FALSE(error.empty());
}

// Random byte changes, insertions and cuts of a valid file: the reader must answer every one,
// and whatever it accepts must schedule within the limit or fail cleanly.
TEST(MidiFile, RandomMutationsNeverCrash) {
    const Bytes valid = validSong();
    // A fixed seed, so every run sees the same 20000 mutations.
    std::mt19937 random(12345);
    int accepted = 0;
    for (int iteration = 0; iteration < 20000; ++iteration) {
        Bytes b = valid;
        // One to four edits per file.
        int edits = 1 + int(random() % 4);
        // A cut can empty the file, which ends the edits early.
        for (int e = 0; e < edits && !b.empty(); ++e) {
            std::size_t at = random() % b.size();
            switch (random() % 4) {
            case 0:
                b[at] = std::uint8_t(random());
                break;
            case 1:
                // Flips a single bit.
                b[at] ^= std::uint8_t(1u << (random() % 8));
                break;
            case 2:
                b.insert(b.begin() + long(at), std::uint8_t(random()));
                break;
            default:
                // Drops everything from at onward; at is below the size, so the file always
                // shrinks.
                b.resize(at);
                break;
            }
        }
        MidiFile midi;
        std::string error;
        if (parse(b, midi, error)) {
            ++accepted;
            MidiSchedule schedule;
            // Scheduling may fail, for example past 600 seconds; when it succeeds, no event may
            // lie after endFrame.
            if (scheduleMidiFile(midi, 44100, 600.0, schedule, error)) {
                for (const TimedEvent &t : schedule.events)
                    ASSERT_LE(t.frame, schedule.endFrame);
            }
        } else {
            // Every refusal must come with a message.
            ASSERT_FALSE(error.empty());
        }
    }
    // Some mutations leave the file valid, so at least one must be accepted, showing the accepting
    // path is exercised too.
    EXPECT_GT(accepted, 0); // some mutations only touch data bytes
}

} // namespace
