// Stand-in VST 2 plug-ins for testing brumvex-render: a probe whose output encodes what it was
// sent, and broken libraries (no entry point, a null effect, a bad magic number).
#include "plugin/vst/aeffectx.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace brumvex;

#if defined(FAKE_PLUGIN_PROBE) || defined(FAKE_PLUGIN_BAD_MAGIC)

namespace {

// Builds one of three test libraries, chosen at compile time. With FAKE_PLUGIN_PROBE or
// FAKE_PLUGIN_BAD_MAGIC it builds the probe, and the bad-magic build differs only in its magic
// number. With FAKE_PLUGIN_NULL, VSTPluginMain returns null, and otherwise the library has no
// VSTPluginMain at all. In the probe, VSTPluginMain allocates a Probe that holds the AEffect. The
// dispatcher and setParameter keep state there, effProcessEvents queues MIDI events, and
// processReplacing plays them into the outputs and empties the queue for each block. effClose
// frees the Probe, so it must be the last call.
struct Pending {
    int32_t delta;
    unsigned char status, data1;
    unsigned char data2;
};

// left: note / 128 while a note sounds, else 0. right: program / 128 + parameter 33 / 256.
// Any host mistake (events out of order or outside the block, a block larger than announced,
// processing while suspended) turns the block into NaN.
struct Probe {
    AEffect effect;
    audioMasterCallback host;
    std::vector<Pending> pending;
    int program = 0;
    float param33 = 0.0f;
    int note = -1;
    int blockSize = 0;
    bool resumed = false;
    bool failed = false;
    std::FILE *log = nullptr;
};

Probe *probeOf(AEffect *e) {
    return static_cast<Probe *>(e->object);
}

// Appends a line such as "block 512" to the file named by FAKE_PLUGIN_LOG, but only when that file
// was opened.
void note(Probe *p, const char *what, long long value) {
    if (p->log)
        std::fprintf(p->log, "%s %lld\n", what, value);
}

intptr_t dispatcher(AEffect *e, int32_t opcode, int32_t, intptr_t value, void *ptr, float opt) {
    Probe *p = probeOf(e);
    switch (opcode) {
    case effOpen:
        note(p, "open", 0);
        return 0;
    case effClose:
        note(p, "close", 0);
        if (p->log)
            std::fclose(p->log);
        // Frees the Probe and the AEffect inside it, so the host must not touch the effect after
        // this.
        delete p;
        return 0;
    case effSetSampleRate:
        note(p, "rate", (long long)opt);
        return 0;
    case effSetBlockSize:
        p->blockSize = int(value);
        note(p, "block", (long long)value);
        return 0;
    case effMainsChanged:
        // Going active asks the host for MIDI through audioMasterWantMidi.
        p->resumed = value != 0;
        if (p->resumed)
            p->host(e, audioMasterWantMidi, 0, 1, nullptr, 0.0f);
        note(p, "mains", (long long)value);
        return 0;
    case effSetProgram:
        p->program = int(value);
        // A program change resets parameter 33, so the right channel then shows program / 128
        // alone.
        p->param33 = 0.0f;
        note(p, "program", (long long)value);
        return 0;
    case effGetProgram:
        return p->program;
    case effProcessEvents: {
        const VstEvents *events = static_cast<const VstEvents *>(ptr);
        for (int i = 0; i < events->numEvents; ++i) {
            const VstEvent *ev = events->events[i];
            if (ev->type != kVstMidiType)
                continue;
            const VstMidiEvent *m = reinterpret_cast<const VstMidiEvent *>(ev);
            // Events must arrive in non-decreasing deltaFrames, also across several
            // effProcessEvents calls before one block. An earlier delta sets failed, and nothing
            // ever clears it.
            if (!p->pending.empty() && m->deltaFrames < p->pending.back().delta)
                p->failed = true;
            p->pending.push_back({m->deltaFrames, (unsigned char)m->midiData[0],
                                  (unsigned char)m->midiData[1], (unsigned char)m->midiData[2]});
        }
        return 1;
    }
    default:
        return 0;
    }
}

void setParameter(AEffect *e, int32_t index, float value) {
    if (index == 33)
        probeOf(e)->param33 = value;
}

float getParameter(AEffect *e, int32_t index) {
    return index == 33 ? probeOf(e)->param33 : 0.0f;
}

void processReplacing(AEffect *e, float **, float **outputs, int32_t frames) {
    Probe *p = probeOf(e);
    // A block also fails when frames exceed the size set by effSetBlockSize, which is 0 before
    // that call, so any block then fails.
    bool bad = p->failed || !p->resumed || frames > p->blockSize;
    std::size_t next = 0;
    for (int32_t i = 0; i < frames; ++i) {
        // The queue is in order, so next walks it once, and each event takes effect at its exact
        // frame.
        while (next < p->pending.size() && p->pending[next].delta == i) {
            const Pending &ev = p->pending[next++];
            unsigned kind = ev.status & 0xF0u;
            // A new note-on replaces the sounding note. Note-off, or note-on with velocity 0, ends
            // it only when it names that note; e.g. note 64 makes the left channel 0.5.
            if (kind == 0x90 && ev.data2 != 0)
                p->note = ev.data1;
            else if ((kind == 0x80 || kind == 0x90) && ev.data1 == p->note)
                p->note = -1;
        }
        outputs[0][i] = p->note >= 0 ? float(p->note) / 128.0f : 0.0f;
        // E.g. program 5 with parameter 33 at 0.5 gives 5/128 + 0.5/256, about 0.0410.
        outputs[1][i] = float(p->program) / 128.0f + p->param33 / 256.0f;
    }
    if (next != p->pending.size())
        bad = true; // an event at or beyond the end of the block
    // The queue is emptied whatever happened, so each block sees only the events sent for it,
    // while note and failed carry over.
    p->pending.clear();
    if (bad)
        for (int32_t i = 0; i < frames; ++i)
            outputs[0][i] = outputs[1][i] = NAN;
}

} // namespace

extern "C" __attribute__((visibility("default"))) AEffect *VSTPluginMain(audioMasterCallback host) {
    // Returns null when the host reports version 0. Fields not set below stay zero from the
    // memset, and numParams 34 makes index 33 the last parameter.
    if (host(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0)
        return nullptr;
    Probe *p = new Probe();
    std::memset(&p->effect, 0, sizeof p->effect);
#ifdef FAKE_PLUGIN_BAD_MAGIC
    p->effect.magic = vstFourCC('N', 'o', 'p', 'e');
#else
    p->effect.magic = kEffectMagic;
#endif
    p->effect.dispatcher = dispatcher;
    p->effect.setParameter = setParameter;
    p->effect.getParameter = getParameter;
    p->effect.processReplacing = processReplacing;
    p->effect.numPrograms = 128;
    p->effect.numParams = 34;
    p->effect.numOutputs = 2;
    p->effect.flags = effFlagsCanReplacing | effFlagsIsSynth;
    p->effect.object = p;
    p->host = host;
    // Logging is off unless FAKE_PLUGIN_LOG names a file, and a file that cannot be opened leaves
    // log null.
    if (const char *path = std::getenv("FAKE_PLUGIN_LOG"))
        p->log = std::fopen(path, "w");
    return &p->effect;
}

#elif defined(FAKE_PLUGIN_NULL)

extern "C" __attribute__((visibility("default"))) AEffect *VSTPluginMain(audioMasterCallback) {
    return nullptr;
}

#else // no entry point at all

// Exported so the library still has a symbol, though not VSTPluginMain.
extern "C" __attribute__((visibility("default"))) int brumvexFakeNothing() {
    return 0;
}

#endif
