// A strict Standard MIDI File reader and the conversion of its events to sample frames.
#ifndef BRUMVEX_TOOLS_RENDER_MIDI_FILE_H
#define BRUMVEX_TOOLS_RENDER_MIDI_FILE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace brumvex {

// Larger files are refused before they are read: no song for one voice comes near this.
constexpr std::size_t kMaxMidiFileBytes = 16u << 20;

// One event kept from a track: a channel message or a set-tempo meta event.
struct MidiEvent {
    std::uint64_t tick = 0;
    int track = 0;
    std::uint8_t status = 0; // 0x80..0xEF for channel messages, 0xFF for set-tempo
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;
    std::uint32_t tempo = 0; // microseconds per quarter note, set-tempo only
};

struct MidiFile {
    int format = 0; // 0 or 1
    int trackCount = 0;
    int ticksPerQuarter = 0; // > 0 for metrical timing, 0 for SMPTE timing
    int smpteFps = 0;        // 24, 25, 29 (29.97 drop frame) or 30 for SMPTE timing
    int ticksPerFrame = 0;   // SMPTE timing only
    // All tracks merged: ordered by tick; events of one tick keep track order, then file order.
    std::vector<MidiEvent> events;
    std::uint64_t endTick = 0; // the latest end-of-track event of any track
};

// Parses a whole file image. On failure returns false and sets `error` to one line that names
// the track and byte offset where the file went wrong; `file` is then unspecified.
bool parseMidiFile(const std::uint8_t *data, std::size_t size, MidiFile &file, std::string &error);

// Reads and parses the file at `path`.
bool loadMidiFile(const std::string &path, MidiFile &file, std::string &error);

// A channel message placed at a sample frame.
struct TimedEvent {
    std::int64_t frame = 0;
    std::uint8_t bytes[3] = {0, 0, 0};
    int size = 0; // 2 for program change and channel pressure, else 3
};

struct MidiSchedule {
    std::vector<TimedEvent> events; // in the merged order of the file, frames non-decreasing
    std::int64_t endFrame = 0;      // frame of the file's end
};

// Converts ticks to frames at `sampleRate` through the tempo map (set-tempo events of every
// track; 120 beats per minute until the first) or the SMPTE rate. Frames are rounded to the
// nearest. Fails when the song lasts longer than `maxSeconds`, before any overflow can happen.
bool scheduleMidiFile(const MidiFile &file, int sampleRate, double maxSeconds,
                      MidiSchedule &schedule, std::string &error);

} // namespace brumvex

#endif
