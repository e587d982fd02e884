// One MIDI message as a host hands it to a VST 2 plug-in (effProcessEvents): a list of one event.
#ifndef BRUMVEX_TESTS_SUPPORT_MIDI_EVENT_H
#define BRUMVEX_TESTS_SUPPORT_MIDI_EVENT_H

#include <cstdint>

#include "plugin/vst/aeffectx.h"

namespace test_support {

// Not copyable: the list points at the event inside the object. A test may change event()
// between blocks and hand the same list again.
class OneMidiEvent {
public:
    OneMidiEvent(int status, int data1, int data2, int32_t delta = 0) {
        midi.type = brumvex::kVstMidiType;
        midi.byteSize = sizeof midi;
        midi.deltaFrames = delta;
        midi.midiData[0] = static_cast<char>(status);
        midi.midiData[1] = static_cast<char>(data1);
        midi.midiData[2] = static_cast<char>(data2);
        events.numEvents = 1;
        events.events[0] = reinterpret_cast<brumvex::VstEvent *>(&midi);
    }
    OneMidiEvent(const OneMidiEvent &) = delete;
    OneMidiEvent &operator=(const OneMidiEvent &) = delete;

    brumvex::VstMidiEvent &event() { return midi; }
    brumvex::VstEvents *list() { return &events; }

private:
    brumvex::VstMidiEvent midi{};
    brumvex::VstEvents events{};
};

} // namespace test_support

#endif
