// A strict Standard MIDI File reader and the conversion of its events to sample frames.
#include "tools/render/midi_file.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/file_open.h"
namespace brumvex {

namespace {

// Microseconds per quarter note assumed until the first set-tempo event.
constexpr std::uint32_t kDefaultTempo = 500000; // 120 beats per minute
// Seven value bits per byte, so four bytes hold at most 28 bits, which always fits in the 32-bit
// result.
constexpr int kMaxVlqBytes = 4;

// Masks to the low byte, so the text is always "0x" and two hex digits.
std::string hexByte(unsigned b) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", b & 0xFFu);
    return text;
}

// Reads one track chunk's body; every read is checked against the chunk's end.
class TrackReader {
public:
    // begin and end are offsets into the whole file image, so the byte numbers in errors are file
    // offsets; track counts from 0.
    TrackReader(const std::uint8_t *data, std::size_t begin, std::size_t end, int track)
        : data(data), pos(begin), end(end), track(track) {}

    // Appends channel messages and set-tempo events with absolute ticks, sets endTick to the tick
    // of the end-of-track event, and stops at the first problem with error set.
    bool read(std::vector<MidiEvent> &events, std::uint64_t &endTick, std::string &error) {
        // Deltas are added as 64-bit values, so even many 28-bit deltas cannot wrap the absolute
        // tick.
        std::uint64_t tick = 0;
        unsigned runningStatus = 0;
        bool ended = false;
        while (pos < end) {
            if (ended)
                return fail("data after the end-of-track event", error);
            // Recorded before the delta time is read, so an error points at the start of the whole
            // event.
            eventStart = pos;
            std::uint32_t delta = 0;
            if (!readVlq(delta, "delta time", error))
                return false;
            tick += delta;
            unsigned b = 0;
            if (!readByte(b, "an event", error))
                return false;
            if (b == 0xFF) {
                runningStatus = 0; // meta events cancel running status
                unsigned type = 0;
                std::uint32_t length = 0;
                if (!readByte(type, "a meta event type", error))
                    return false;
                // Meta types must be data bytes (below 0x80).
                if (type >= 0x80)
                    return fail("meta event type " + hexByte(type) + " is not a data byte", error);
                if (!readVlq(length, "meta event length", error))
                    return false;
                // pos never passes end here, so end - pos cannot underflow, and comparing the
                // length with it avoids overflowing pos + length.
                if (length > end - pos)
                    return fail("meta event of " + std::to_string(length) +
                                    " bytes runs past the end of the track",
                                error);
                if (type == 0x2F) {
                    if (length != 0)
                        return fail("end-of-track event with a non-zero length", error);
                    ended = true;
                    endTick = tick;
                } else if (type == 0x51) {
                    if (length != 3)
                        return fail("set-tempo event of length " + std::to_string(length) +
                                        " (must be 3)",
                                    error);
                    // A 24-bit big-endian value. Example: bytes 07 A1 20 give 500000.
                    std::uint32_t tempo = (std::uint32_t(data[pos]) << 16) |
                                          (std::uint32_t(data[pos + 1]) << 8) | data[pos + 2];
                    // A tempo of 0 would make every tick last no time at all.
                    if (tempo == 0)
                        return fail("set-tempo event with a tempo of 0", error);
                    MidiEvent e;
                    e.tick = tick;
                    e.track = track;
                    e.status = 0xFF;
                    e.tempo = tempo;
                    events.push_back(e);
                }
                // The body of every meta event is skipped, including the tempo bytes just read and
                // any type this reader does not keep.
                pos += length;
            } else if (b == 0xF0 || b == 0xF7) {
                runningStatus = 0; // so do system exclusive events
                std::uint32_t length = 0;
                if (!readVlq(length, "system exclusive length", error))
                    return false;
                if (length > end - pos)
                    return fail("system exclusive event of " + std::to_string(length) +
                                    " bytes runs past the end of the track",
                                error);
                pos += length;
            } else if (b > 0xF0) {
                return fail("status byte " + hexByte(b) + " is not allowed in a MIDI file", error);
            } else {
                MidiEvent e;
                e.tick = tick;
                e.track = track;
                unsigned first = 0;
                bool haveFirst = false;
                // A status byte becomes the new running status; a data byte reuses the last status
                // and is itself the first data byte.
                if (b >= 0x80) {
                    runningStatus = b;
                } else {
                    if (runningStatus == 0)
                        return fail("data byte " + hexByte(b) +
                                        " with no status byte before it (running status)",
                                    error);
                    first = b;
                    haveFirst = true;
                }
                e.status = std::uint8_t(runningStatus);
                unsigned kind = runningStatus & 0xF0u;
                // Program change (0xC_) and channel pressure (0xD_) carry one data byte, the other
                // channel messages two. Example: C0 05 against 90 3C 64.
                int dataCount = (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
                // With running status the first data byte has already been read as b.
                if (!haveFirst && !readData(first, error))
                    return false;
                e.data1 = std::uint8_t(first);
                if (dataCount == 2) {
                    unsigned second = 0;
                    if (!readData(second, error))
                        return false;
                    e.data2 = std::uint8_t(second);
                }
                events.push_back(e);
            }
        }
        // eventStart is set to the chunk's end, so this error names where the track stops.
        if (!ended) {
            eventStart = end;
            return fail("the track has no end-of-track event", error);
        }
        return true;
    }

private:
    // The track number shows counting from 1; the method always returns false so that callers can
    // write return fail(...).
    bool fail(const std::string &what, std::string &error) const {
        error = "track " + std::to_string(track + 1) + ", byte " + std::to_string(eventStart) +
                ": " + what;
        return false;
    }

    bool readByte(unsigned &b, const char *what, std::string &error) {
        if (pos >= end)
            return fail(std::string("the track ends inside ") + what, error);
        b = data[pos++];
        return true;
    }

    bool readData(unsigned &b, std::string &error) {
        if (!readByte(b, "a channel message", error))
            return false;
        if (b >= 0x80)
            return fail("status byte " + hexByte(b) + " where a data byte was expected", error);
        return true;
    }

    // Big-endian, seven bits per byte; a set high bit means another byte follows. Example: 81 00
    // reads as 128.
    bool readVlq(std::uint32_t &value, const char *what, std::string &error) {
        value = 0;
        for (int i = 0; i < kMaxVlqBytes; ++i) {
            if (pos >= end)
                return fail(std::string("the track ends inside a ") + what, error);
            unsigned b = data[pos++];
            value = (value << 7) | (b & 0x7Fu);
            if ((b & 0x80u) == 0)
                return true;
        }
        // A fourth byte still had its high bit set.
        return fail(std::string("the ") + what + " is longer than 4 bytes", error);
    }

    const std::uint8_t *data;
    std::size_t pos;
    std::size_t end;
    int track;
    std::size_t eventStart = 0;
};

// Big-endian; the caller has already checked that four bytes remain.
std::uint32_t read32(const std::uint8_t *p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
           p[3];
}

unsigned read16(const std::uint8_t *p) {
    return (unsigned(p[0]) << 8) | p[1];
}

// A chunk id is accepted only as four printable ASCII characters.
bool printableId(const std::uint8_t *p) {
    for (int i = 0; i < 4; ++i)
        if (p[i] < 0x20 || p[i] > 0x7E)
            return false;
    return true;
}

// Shows a printable id in quotes and any other as four hex bytes.
std::string idText(const std::uint8_t *p) {
    if (printableId(p))
        return "\"" + std::string(reinterpret_cast<const char *>(p), 4) + "\"";
    return hexByte(p[0]) + " " + hexByte(p[1]) + " " + hexByte(p[2]) + " " + hexByte(p[3]);
}

// round(a * m / d) without overflow for a * m beyond 64 bits; needs d * m below 2^63.
std::uint64_t mulDivRound(std::uint64_t a, std::uint64_t m, std::uint64_t d) {
    // Splits a into q*d + r, so only r*m, with r below d, is multiplied in full. Example: a=7,
    // m=3, d=2 gives 3*3 + (1*3 + 1)/2 = 11, the rounded value of 10.5.
    return (a / d) * m + ((a % d) * m + d / 2) / d;
}

} // namespace

bool parseMidiFile(const std::uint8_t *data, std::size_t size, MidiFile &file, std::string &error) {
    // Cleared first, so nothing from an earlier parse stays in file.
    file = MidiFile();
    if (size < 4 || std::memcmp(data, "MThd", 4) != 0) {
        error = "not a Standard MIDI File: it does not start with an \"MThd\" chunk";
        return false;
    }
    // 14 bytes: the 8-byte chunk header plus the three 16-bit header fields.
    if (size < 14) {
        error = "the file ends inside its header chunk";
        return false;
    }
    // A header longer than 6 bytes is allowed; its extra bytes are skipped because the tracks
    // start at 8 + headerLength.
    std::uint32_t headerLength = read32(data + 4);
    if (headerLength < 6) {
        error = "header chunk of " + std::to_string(headerLength) + " bytes (must be at least 6)";
        return false;
    }
    // size is at least 14 here, so size - 8 cannot underflow.
    if (headerLength > size - 8) {
        error = "header chunk length " + std::to_string(headerLength) +
                " runs past the end of the file";
        return false;
    }
    unsigned format = read16(data + 8);
    unsigned announced = read16(data + 10);
    unsigned division = read16(data + 12);
    if (format == 2) {
        error = "format 2 (independent sequences) is not supported; use format 0 or 1";
        return false;
    }
    if (format > 2) {
        error = "unknown MIDI file format " + std::to_string(format);
        return false;
    }
    if (announced == 0) {
        error = "the header announces no tracks";
        return false;
    }
    if (format == 0 && announced != 1) {
        error = "a format 0 file must have exactly 1 track, the header announces " +
                std::to_string(announced);
        return false;
    }
    // With the high bit set, the upper byte holds frames per second as a negative two's-complement
    // number and the low byte the ticks per frame. Example: upper byte 0xE7 is -25 as a signed
    // byte, so 25 frames per second.
    if (division & 0x8000u) {
        int fps = -int(std::int8_t(division >> 8));
        int perFrame = int(division & 0xFFu);
        if (fps != 24 && fps != 25 && fps != 29 && fps != 30) {
            error = "SMPTE timing with " + std::to_string(fps) +
                    " frames per second (must be 24, 25, 29 or 30)";
            return false;
        }
        if (perFrame == 0) {
            error = "SMPTE timing with 0 ticks per frame";
            return false;
        }
        file.smpteFps = fps;
        file.ticksPerFrame = perFrame;
    } else {
        if (division == 0) {
            error = "the header gives 0 ticks per quarter note";
            return false;
        }
        // The high bit is clear here, so the value fits in an int and is positive.
        file.ticksPerQuarter = int(division);
    }
    file.format = int(format);

    // The first chunk after the header starts right after the header's body.
    std::size_t pos = 8 + std::size_t(headerLength);
    int found = 0;
    while (pos < size) {
        if (size - pos < 8) {
            error = "byte " + std::to_string(pos) + ": the file ends inside a chunk header";
            return false;
        }
        const std::uint8_t *id = data + pos;
        std::uint32_t length = read32(data + pos + 4);
        if (!printableId(id)) {
            error = "byte " + std::to_string(pos) + ": bad chunk id " + idText(id);
            return false;
        }
        // size - pos is at least 8 here, so the subtraction cannot underflow.
        if (length > size - pos - 8) {
            error = "byte " + std::to_string(pos) + ": chunk " + idText(id) + " of " +
                    std::to_string(length) + " bytes runs past the end of the file";
            return false;
        }
        std::size_t body = pos + 8;
        if (std::memcmp(id, "MTrk", 4) == 0) {
            // found counts the tracks read so far, so the first extra MTrk chunk is refused before
            // it is parsed.
            if (found == int(announced)) {
                error = "byte " + std::to_string(pos) + ": more track chunks than the " +
                        std::to_string(announced) + " the header announces";
                return false;
            }
            std::uint64_t endTick = 0;
            // found doubles as the track's index from 0, which each of its events carries.
            TrackReader reader(data, body, body + length, found);
            if (!reader.read(file.events, endTick, error))
                return false;
            // The file ends at the latest end-of-track of any track.
            file.endTick = std::max(file.endTick, endTick);
            ++found;
        } else if (std::memcmp(id, "MThd", 4) == 0) {
            error = "byte " + std::to_string(pos) + ": a second header chunk";
            return false;
        }
        // Chunks of other types are skipped, as readers of the format are asked to do.
        pos = body + length;
    }
    // Fewer tracks than announced is refused as well as more.
    if (found != int(announced)) {
        error = "the header announces " + std::to_string(announced) +
                " tracks but the file holds " + std::to_string(found);
        return false;
    }
    file.trackCount = found;
    // Tracks were read one after another, so a stable sort by tick keeps track and file order.
    std::stable_sort(file.events.begin(), file.events.end(),
                     [](const MidiEvent &a, const MidiEvent &b) { return a.tick < b.tick; });
    return true;
}

// Reads the whole file into memory in 64 KiB pieces, then parses the image.
bool loadMidiFile(const std::string &path, MidiFile &file, std::string &error) {
    std::FILE *f = brumvex::openFile(path, "rb");
    if (!f) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    std::vector<std::uint8_t> bytes;
    // The piece buffer is 64 KiB on the stack.
    std::uint8_t chunk[65536];
    bool tooLarge = false;
    for (;;) {
        std::size_t n = std::fread(chunk, 1, sizeof chunk, f);
        if (n == 0)
            break;
        // Checked before appending, so bytes never grows past kMaxMidiFileBytes; reading stops at
        // the first piece that would cross it.
        if (bytes.size() + n > kMaxMidiFileBytes) {
            tooLarge = true;
            break;
        }
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    // fread returns 0 both at the end of the file and on an error, so ferror tells them apart; a
    // read error is reported before a size overflow.
    bool readError = std::ferror(f) != 0;
    std::fclose(f);
    if (readError) {
        error = "cannot read " + path;
        return false;
    }
    if (tooLarge) {
        // Shifting right by 20 gives whole MiB: 16 for the present limit.
        error = path + ": larger than " + std::to_string(kMaxMidiFileBytes >> 20) +
                " MiB, not a song for this synthesizer";
        return false;
    }
    if (!parseMidiFile(bytes.data(), bytes.size(), file, error)) {
        // The parse error is prefixed with the path, so the message names the file, the track and
        // the byte.
        error = path + ": " + error;
        return false;
    }
    return true;
}

bool scheduleMidiFile(const MidiFile &file, int sampleRate, double maxSeconds,
                      MidiSchedule &schedule, std::string &error) {
    schedule = MidiSchedule();
    // !(maxSeconds > 0) also refuses NaN, which every comparison fails.
    if (sampleRate <= 0 || sampleRate > 1000000 || !(maxSeconds > 0) || maxSeconds > 86400) {
        error = "sample rate or length limit out of range";
        return false;
    }
    // Time is counted in units of 1 / unitsPerSecond seconds, so that every step is a whole
    // number. Metrical timing: a tick lasts tempo / ticksPerQuarter microseconds. SMPTE: a tick
    // lasts 1 / (fps * ticksPerFrame) seconds, where 29 stands for 30000 / 1001 frames.
    std::uint64_t unitsPerSecond = 0;
    // Units per tick under SMPTE timing: 1 except for 29 frames per second, where it is 1001.
    std::uint64_t smpteStep = 1;
    if (file.ticksPerQuarter > 0) {
        // Each tick lasts tempo units here. Example: 480 ticks per quarter at 500000 µs: a quarter
        // is 480 * 500000 = 240,000,000 units of the 480,000,000 in a second, so half a second.
        unitsPerSecond = std::uint64_t(file.ticksPerQuarter) * 1000000u;
    } else if (file.smpteFps == 29 && file.ticksPerFrame > 0) {
        // A tick lasts 1001 / (30000 * ticksPerFrame) seconds, which is one tick at 30000/1001
        // frames per second.
        unitsPerSecond = 30000u * std::uint64_t(file.ticksPerFrame);
        smpteStep = 1001;
    } else if (file.smpteFps > 0 && file.ticksPerFrame > 0) {
        // Example: 25 frames per second and 40 ticks per frame give 1000 units per second, so each
        // tick is 1 ms.
        unitsPerSecond = std::uint64_t(file.smpteFps) * std::uint64_t(file.ticksPerFrame);
    } else {
        error = "the file has no timing division";
        return false;
    }
    // The limit in units, truncated toward zero.
    const std::uint64_t limit = std::uint64_t(maxSeconds * double(unitsPerSecond));

    std::uint64_t units = 0;
    std::uint64_t lastTick = 0;
    std::uint32_t tempo = kDefaultTempo;
    // Checks against the limit before multiplying, so that no sum can overflow.
    auto advance = [&](std::uint64_t tick) {
        // tempo is still the one set before this event, so the span since the last event is timed
        // at the tempo in force across it.
        std::uint64_t step = file.ticksPerQuarter > 0 ? tempo : smpteStep;
        std::uint64_t ticks = tick - lastTick;
        // ticks <= limit / step keeps ticks * step at most limit, and the second test keeps units
        // at most limit; ticks of 0 skips the division.
        if (ticks != 0 && (ticks > limit / step || ticks * step > limit - units))
            return false;
        units += ticks * step;
        lastTick = tick;
        return true;
    };
    auto toFrame = [&]() {
        // Rounds units * sampleRate / unitsPerSecond to the nearest frame. Example: 240,000,000
        // units at 44100 Hz with 480,000,000 units per second gives frame 22050.
        return std::int64_t(mulDivRound(units, std::uint64_t(sampleRate), unitsPerSecond));
    };
    char limitText[32];
    // %g prints the limit in its shortest form, so 600.0 shows as 600.
    std::snprintf(limitText, sizeof limitText, "%g", maxSeconds);
    const std::string tooLong = std::string("the song lasts longer than ") + limitText + " seconds";

    // Events are sorted by tick, so e.tick - lastTick in advance never wraps.
    for (const MidiEvent &e : file.events) {
        if (!advance(e.tick)) {
            error = tooLong;
            return false;
        }
        if (e.status == 0xFF) {
            // Tempo changes only matter for metrical timing; SMPTE time is absolute.
            tempo = e.tempo;
            continue;
        }
        TimedEvent t;
        // Set-tempo events move time forward but produce no scheduled event.
        t.frame = toFrame();
        t.bytes[0] = e.status;
        t.bytes[1] = e.data1;
        unsigned kind = e.status & 0xF0u;
        // Program change and channel pressure are sent as two bytes, every other channel message
        // as three.
        if (kind == 0xC0 || kind == 0xD0) {
            t.size = 2;
        } else {
            t.bytes[2] = e.data2;
            t.size = 3;
        }
        schedule.events.push_back(t);
    }
    // The end is the latest end-of-track, or the last event if that came later; the max keeps the
    // tick difference from going negative.
    if (!advance(std::max(file.endTick, lastTick))) {
        error = tooLong;
        return false;
    }
    // The end frame uses the tempo in force after the last event.
    schedule.endFrame = toFrame();
    return true;
}

} // namespace brumvex
