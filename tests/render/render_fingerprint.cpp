// render_fingerprint: renders through a plug-in library, loaded by its entry point, the demo song
// with its program changes and a phrase in each of the 128 programs, and writes every sample as
// raw little-endian 32-bit floats. Built for each platform, so that the two builds' outputs can
// be compared byte for byte.
//
//   render_fingerprint PLUGIN SONG.mid OUT.raw
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/file_open.h"
#include "platform/utf8_main.h"
#include "tools/render/midi_file.h"
#include "tools/render/plugin_host.h"

using namespace brumvex;

namespace {

constexpr int kRate = 44100;
constexpr int kBlock = 512;

class Output {
public:
    explicit Output(std::FILE *file) : file(file) {}
    void put(const float *left, const float *right, int frames) {
        for (int i = 0; i < frames; ++i) {
            for (float s : {left[i], right[i]}) {
                uint32_t bits;
                std::memcpy(&bits, &s, sizeof bits);
                const unsigned char b[4] = {
                    static_cast<unsigned char>(bits), static_cast<unsigned char>(bits >> 8),
                    static_cast<unsigned char>(bits >> 16), static_cast<unsigned char>(bits >> 24)};
                ok = ok && std::fwrite(b, 1, 4, file) == 4;
            }
        }
    }
    bool ok = true;

private:
    std::FILE *file;
};

// The song as brumvex-render plays it: program changes select programs at their sample.
void renderSong(PluginHost &host, const MidiSchedule &schedule, Output &out) {
    std::vector<float> left(kBlock), right(kBlock);
    std::vector<PluginHost::Message> messages;
    const int64_t total = schedule.endFrame + 2 * kRate;
    size_t next = 0;
    for (int64_t pos = 0; pos < total;) {
        int64_t end = std::min<int64_t>(pos + kBlock, total);
        messages.clear();
        while (next < schedule.events.size() && schedule.events[next].frame < end) {
            const TimedEvent &e = schedule.events[next];
            if (e.size == 2 && (e.bytes[0] & 0xF0) == 0xC0) {
                if (e.frame > pos) {
                    end = e.frame;
                    break;
                }
                host.setProgram(e.bytes[1]);
                ++next;
                continue;
            }
            PluginHost::Message m;
            m.deltaFrames = static_cast<int32_t>(e.frame - pos);
            std::memcpy(m.bytes, e.bytes, 3);
            messages.push_back(m);
            ++next;
        }
        host.sendMidi(messages.data(), static_cast<int>(messages.size()));
        const int frames = static_cast<int>(end - pos);
        host.render(left.data(), right.data(), frames);
        out.put(left.data(), right.data(), frames);
        pos = end;
    }
}

// Five notes over the keyboard, loud and soft, each held half a second, then a second of tail.
void renderPhrase(PluginHost &host, Output &out) {
    std::vector<float> left(kBlock), right(kBlock);
    const int notes[] = {36, 48, 60, 72, 84};
    for (int i = 0; i < 5; ++i) {
        const uint8_t note = static_cast<uint8_t>(notes[i]);
        const PluginHost::Message on = {100, {0x90, note, static_cast<uint8_t>(i % 2 ? 40 : 120)}};
        host.sendMidi(&on, 1);
        for (int done = 0; done < kRate / 2; done += kBlock) {
            host.render(left.data(), right.data(), kBlock);
            out.put(left.data(), right.data(), kBlock);
        }
        const PluginHost::Message off = {0, {0x80, note, 0}};
        host.sendMidi(&off, 1);
    }
    for (int done = 0; done < kRate; done += kBlock) {
        host.render(left.data(), right.data(), kBlock);
        out.put(left.data(), right.data(), kBlock);
    }
}

} // namespace

int utf8Main(int argc, char **argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: render_fingerprint PLUGIN SONG.mid OUT.raw\n");
        return 2;
    }
    std::string error;
    MidiFile song;
    MidiSchedule schedule;
    if (!loadMidiFile(argv[2], song, error) ||
        !scheduleMidiFile(song, kRate, 1800.0, schedule, error)) {
        std::fprintf(stderr, "render_fingerprint: %s: %s\n", argv[2], error.c_str());
        return 1;
    }
    std::FILE *file = brumvex::openFile(argv[3], "wb");
    if (!file) {
        std::fprintf(stderr, "render_fingerprint: cannot write %s\n", argv[3]);
        return 1;
    }
    Output out(file);
    PluginHost host;
    if (!host.load(argv[1], error)) {
        std::fprintf(stderr, "render_fingerprint: %s\n", error.c_str());
        std::fclose(file);
        return 1;
    }
    host.start(kRate, kBlock);
    host.setProgram(0);
    renderSong(host, schedule, out);
    host.unload();
    for (int program = 0; program < 128; ++program) {
        // A fresh instance per program: nothing of the previous one sounds on.
        if (!host.load(argv[1], error)) {
            std::fprintf(stderr, "render_fingerprint: %s\n", error.c_str());
            std::fclose(file);
            return 1;
        }
        host.start(kRate, kBlock);
        host.setProgram(program);
        renderPhrase(host, out);
        host.unload();
    }
    const bool closed = std::fclose(file) == 0;
    if (!out.ok || !closed) {
        std::fprintf(stderr, "render_fingerprint: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
