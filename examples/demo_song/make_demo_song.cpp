// make_demo_song: writes the demo song, an eight-bar phrase in A minor over four factory programs.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace brumvex {

namespace {

// Factory programs the song selects (see instrument/factory_bank.cpp).
constexpr int kSawPluck = 21;
constexpr int kSawLead = 8;
constexpr int kAcidBass = 3;
constexpr int kWarmPad = 15;

constexpr int kTicksPerQuarter = 480;
constexpr int kEighth = kTicksPerQuarter / 2;
constexpr int kSixteenth = kTicksPerQuarter / 4;
constexpr int kBar = 4 * kTicksPerQuarter;
constexpr int kBeatsPerMinute = 112;

// Builds one track chunk; channel messages of the same status share it (running status).
class Track {
public:
    void at(std::uint32_t tick) {
        delta(tick);
        now = tick;
    }
    void meta(std::uint32_t tick, std::uint8_t type, const std::vector<std::uint8_t> &data) {
        at(tick);
        body.push_back(0xFF);
        body.push_back(type);
        vlq(std::uint32_t(data.size()));
        body.insert(body.end(), data.begin(), data.end());
        running = 0; // meta events cancel running status
    }
    void channel(std::uint32_t tick, std::uint8_t status, std::uint8_t d1, int d2 = -1) {
        at(tick);
        if (status != running)
            body.push_back(status);
        running = status;
        body.push_back(d1);
        if (d2 >= 0)
            body.push_back(std::uint8_t(d2));
    }
    void end(std::uint32_t tick) { meta(tick, 0x2F, {}); }
    const std::vector<std::uint8_t> &bytes() const { return body; }

private:
    void delta(std::uint32_t tick) { vlq(tick - now); }
    void vlq(std::uint32_t v) {
        std::uint8_t out[4];
        int n = 0;
        do {
            out[n++] = std::uint8_t(v & 0x7F);
            v >>= 7;
        } while (v != 0 && n < 4);
        while (n-- > 0)
            body.push_back(std::uint8_t(out[n] | (n > 0 ? 0x80 : 0)));
    }

    std::vector<std::uint8_t> body;
    std::uint32_t now = 0;
    std::uint8_t running = 0;
};

// The last note before each program change is played at velocity 112 (0.88): the envelopes
// compute their decay steps from the latest velocity when a program is applied, and a strong
// note there gives every program its designed decay time.
struct Note {
    int key;    // MIDI note, or -1 for a rest
    int length; // ticks until the next note starts
    int velocity;
};

// Plays notes one after another on channel 1; each sounds for `gate` of its length.
std::uint32_t phrase(Track &t, std::uint32_t start, const std::vector<Note> &notes, double gate) {
    std::uint32_t tick = start;
    for (const Note &n : notes) {
        if (n.key >= 0) {
            std::uint32_t off = tick + std::uint32_t(n.length * gate);
            t.channel(tick, 0x90, std::uint8_t(n.key), n.velocity);
            t.channel(off, 0x90, std::uint8_t(n.key), 0);
        }
        tick += std::uint32_t(n.length);
    }
    return tick;
}

void put32(std::vector<std::uint8_t> &out, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8)
        out.push_back(std::uint8_t(v >> s));
}

void put16(std::vector<std::uint8_t> &out, unsigned v) {
    out.push_back(std::uint8_t(v >> 8));
    out.push_back(std::uint8_t(v));
}

void chunk(std::vector<std::uint8_t> &out, const char *id, const std::vector<std::uint8_t> &body) {
    out.insert(out.end(), id, id + 4);
    put32(out, std::uint32_t(body.size()));
    out.insert(out.end(), body.begin(), body.end());
}

std::vector<std::uint8_t> text(const char *s) {
    return std::vector<std::uint8_t>(s, s + std::strlen(s));
}

std::vector<std::uint8_t> song() {
    Track conductor;
    conductor.meta(0, 0x03, text("Brumvex demo"));
    const std::uint32_t tempo = 60000000u / kBeatsPerMinute;
    conductor.meta(0, 0x51,
                   {std::uint8_t(tempo >> 16), std::uint8_t(tempo >> 8), std::uint8_t(tempo)});
    conductor.meta(0, 0x58, {4, 2, 24, 8});
    // The last two bars slow down a little.
    const std::uint32_t slower = 60000000u / (kBeatsPerMinute - 12);
    conductor.meta(6 * kBar, 0x51,
                   {std::uint8_t(slower >> 16), std::uint8_t(slower >> 8), std::uint8_t(slower)});
    conductor.end(8 * kBar);

    Track voice;
    voice.meta(0, 0x03, text("Synth"));
    const int E = kEighth, S = kSixteenth, Q = kTicksPerQuarter;

    // Bars 1-2: plucked arpeggios, A minor then F major to G.
    voice.channel(0, 0xC0, kSawPluck);
    std::uint32_t tick = phrase(voice, 0,
                                {{57, E, 100},
                                 {60, E, 80},
                                 {64, E, 90},
                                 {69, E, 80},
                                 {64, E, 96},
                                 {60, E, 78},
                                 {57, E, 88},
                                 {60, E, 76},
                                 {53, E, 100},
                                 {57, E, 80},
                                 {60, E, 90},
                                 {65, E, 82},
                                 {60, E, 94},
                                 {57, E, 78},
                                 {55, E, 92},
                                 {59, E, 112}},
                                0.8);

    // Bars 3-4: a sung lead line.
    voice.channel(tick, 0xC0, kSawLead);
    tick = phrase(voice, tick,
                  {{76, Q, 100},
                   {74, E, 84},
                   {72, E, 88},
                   {71, Q, 92},
                   {72, Q, 86},
                   {69, 3 * Q, 112},
                   {-1, Q, 0}},
                  0.92);

    // Bars 5-6: sixteenth-note acid bass.
    voice.channel(tick, 0xC0, kAcidBass);
    const std::vector<Note> bassBar = {{45, S, 110}, {45, S, 70},  {57, S, 96},  {45, S, 70},
                                       {43, S, 100}, {45, S, 72},  {48, S, 104}, {45, S, 70},
                                       {45, S, 110}, {52, S, 84},  {45, S, 74},  {55, S, 96},
                                       {45, S, 76},  {57, S, 100}, {52, S, 80},  {48, S, 92}};
    tick = phrase(voice, tick, bassBar, 0.6);
    std::vector<Note> lastBar = bassBar;
    lastBar.back().velocity = 112;
    tick = phrase(voice, tick, lastBar, 0.6);

    // Bars 7-8: a pad closing on A.
    voice.channel(tick, 0xC0, kWarmPad);
    tick = phrase(voice, tick, {{64, 2 * Q, 90}, {60, 2 * Q, 84}, {57, 4 * Q, 96}}, 0.97);
    voice.end(tick);

    std::vector<std::uint8_t> out;
    std::vector<std::uint8_t> header;
    put16(header, 1); // format 1: a conductor track and a voice track
    put16(header, 2);
    put16(header, kTicksPerQuarter);
    chunk(out, "MThd", header);
    chunk(out, "MTrk", conductor.bytes());
    chunk(out, "MTrk", voice.bytes());
    return out;
}

} // namespace

} // namespace brumvex

using namespace brumvex;

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fputs("Usage: make_demo_song OUT.mid\n", stderr);
        return 2;
    }
    std::vector<std::uint8_t> bytes = song();
    std::FILE *f = std::fopen(argv[1], "wb");
    if (!f) {
        std::fprintf(stderr, "make_demo_song: cannot write %s\n", argv[1]);
        return 1;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
        std::fprintf(stderr, "make_demo_song: writing %s failed\n", argv[1]);
        return 1;
    }
    return 0;
}
