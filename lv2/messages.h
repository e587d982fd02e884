// The URIs both halves of the LV2 plug-in map, and the messages between the panel and the
// plug-in: the panel asks for the program's state or picks or renames a program (patch:Get,
// patch:Set on the control port); the plug-in answers with the current program's number, name
// and values (a patch:Put on the notify port), then with every program's number and name (a
// patch:Put without values each, a few per block) for the panel's program list.
#ifndef BRUMVEX_LV2_MESSAGES_H
#define BRUMVEX_LV2_MESSAGES_H

#include <cstddef>
#include <cstdint>

#include <lv2/atom/forge.h>
#include <lv2/urid/urid.h>

#include "instrument/program_record.h"

namespace brumvex {

struct Lv2Uris {
    explicit Lv2Uris(const LV2_URID_Map *map);

    LV2_URID atomChunk;
    LV2_URID atomFloat;
    LV2_URID atomInt;
    LV2_URID atomString;
    LV2_URID atomVector;
    LV2_URID atomObject;
    LV2_URID atomUrid;
    LV2_URID atomEventTransfer;
    LV2_URID midiEvent;
    LV2_URID patchGet;
    LV2_URID patchSet;
    LV2_URID patchPut;
    LV2_URID patchBody;
    LV2_URID patchProperty;
    LV2_URID patchValue;
    LV2_URID bank;
    LV2_URID program;
    LV2_URID programNumber;
    LV2_URID programName;
    LV2_URID programValues;
};

// The current program as the plug-in tells it.
struct ProgramNews {
    int32_t number = 0;
    char name[sizeof(ProgramRecord::name)] = {};
    float values[kNumParams] = {};
};

// Room the program's news takes in a sequence, its event header included, with room to spare: a
// Put of an object holding an Int, a String of up to 64 bytes and a Vector of kNumParams floats.
constexpr uint32_t kProgramNewsEventBytes = 528;

// Each writes one message at the forge's position (in a sequence: after the event's time);
// false when it did not fit. Allocation-free.
bool forgeProgramNews(LV2_Atom_Forge &forge, const Lv2Uris &uris, const ProgramNews &news);
bool forgeNewsRequest(LV2_Atom_Forge &forge, const Lv2Uris &uris);
bool forgeProgramSelect(LV2_Atom_Forge &forge, const Lv2Uris &uris, int32_t program);
bool forgeProgramRename(LV2_Atom_Forge &forge, const Lv2Uris &uris, const char *name);
// Room a program's title takes in a sequence, its event header included.
constexpr uint32_t kProgramTitleEventBytes = 128;
bool forgeProgramTitle(LV2_Atom_Forge &forge, const Lv2Uris &uris, int32_t program,
                       const char *name);

// What a message asks or tells; Other for anything else (never a fault: hosts may send more).
enum class MessageKind {
    Other,
    NewsRequest,
    ProgramSelect,
    ProgramRename,
    ProgramNews,
    ProgramTitle
};

// Reads atom, a message of at most bytes bytes (its header included). ProgramSelect gives
// *program, ProgramRename *name (pointing into atom, terminated), ProgramNews fills *news,
// ProgramTitle gives *program and *name; each out pointer may be null when that kind is not
// expected.
MessageKind readMessage(const LV2_Atom *atom, size_t bytes, const Lv2Uris &uris, int32_t *program,
                        const char **name, ProgramNews *news);

} // namespace brumvex

#endif
