// The mapped URIs and the messages between the panel and the plug-in.
#include "lv2/messages.h"

#include <cstring>

#include <lv2/atom/util.h>
#include <lv2/midi/midi.h>
#include <lv2/patch/patch.h>

#include "lv2/uris.h"

namespace brumvex {

namespace {

LV2_URID mapUri(const LV2_URID_Map *map, const char *uri) {
    return map->map(map->handle, uri);
}

// The plug-in checks room for the whole event before writing its frame time. After that, only the
// event's bytes less the event header remain for the object itself.
constexpr uint32_t kNewsBytes = kProgramNewsEventBytes - sizeof(LV2_Atom_Event);

// A forge with no buffer counts as having no room.
bool hasRoom(const LV2_Atom_Forge &forge, uint32_t bytes) {
    return forge.buf != nullptr && forge.offset + bytes <= forge.size;
}

} // namespace

// Every URI the messages use is mapped once here, so both reading and forging compare plain
// integers.
Lv2Uris::Lv2Uris(const LV2_URID_Map *map)
    : atomChunk(mapUri(map, LV2_ATOM__Chunk)), atomFloat(mapUri(map, LV2_ATOM__Float)),
      atomInt(mapUri(map, LV2_ATOM__Int)), atomString(mapUri(map, LV2_ATOM__String)),
      atomVector(mapUri(map, LV2_ATOM__Vector)), atomObject(mapUri(map, LV2_ATOM__Object)),
      atomUrid(mapUri(map, LV2_ATOM__URID)),
      atomEventTransfer(mapUri(map, LV2_ATOM__eventTransfer)),
      midiEvent(mapUri(map, LV2_MIDI__MidiEvent)), patchGet(mapUri(map, LV2_PATCH__Get)),
      patchSet(mapUri(map, LV2_PATCH__Set)), patchPut(mapUri(map, LV2_PATCH__Put)),
      patchBody(mapUri(map, LV2_PATCH__body)), patchProperty(mapUri(map, LV2_PATCH__property)),
      patchValue(mapUri(map, LV2_PATCH__value)), bank(mapUri(map, kLv2BankKey)),
      program(mapUri(map, kLv2ProgramKey)), programNumber(mapUri(map, kLv2ProgramNumber)),
      programName(mapUri(map, kLv2ProgramName)), programValues(mapUri(map, kLv2ProgramValues)) {}

namespace {

// A Put of a program's number and name, and of its values when values is given.
void forgeProgramPut(LV2_Atom_Forge &forge, const Lv2Uris &uris, int32_t program, const char *name,
                     const float *values) {
    // The name is cut to one byte less than a program record's name. It therefore need not be
    // terminated within that bound.
    const size_t length = strnlen(name, sizeof(ProgramRecord::name) - 1);
    LV2_Atom_Forge_Frame put;
    LV2_Atom_Forge_Frame body;
    // The shape is a patch Put whose body is an object holding number, name and, for news, a float
    // vector of kNumParams values.
    lv2_atom_forge_object(&forge, &put, 0, uris.patchPut);
    lv2_atom_forge_key(&forge, uris.patchBody);
    lv2_atom_forge_object(&forge, &body, 0, 0);
    lv2_atom_forge_key(&forge, uris.programNumber);
    lv2_atom_forge_int(&forge, program);
    lv2_atom_forge_key(&forge, uris.programName);
    lv2_atom_forge_string(&forge, name, static_cast<uint32_t>(length));
    if (values != nullptr) {
        lv2_atom_forge_key(&forge, uris.programValues);
        lv2_atom_forge_vector(&forge, sizeof(float), uris.atomFloat, kNumParams, values);
    }
    // Frames are popped innermost first, which closes the body object before the Put.
    lv2_atom_forge_pop(&forge, &body);
    lv2_atom_forge_pop(&forge, &put);
}

} // namespace

bool forgeProgramNews(LV2_Atom_Forge &forge, const Lv2Uris &uris, const ProgramNews &news) {
    // Room is checked before anything is written, so the object is written either whole or not at
    // all. The individual forge calls' results are not checked afterwards.
    if (!hasRoom(forge, kNewsBytes))
        return false;
    forgeProgramPut(forge, uris, news.number, news.name, news.values);
    return true;
}

bool forgeNewsRequest(LV2_Atom_Forge &forge, const Lv2Uris &uris) {
    if (!hasRoom(forge, 64))
        return false;
    LV2_Atom_Forge_Frame frame;
    lv2_atom_forge_object(&forge, &frame, 0, uris.patchGet);
    lv2_atom_forge_pop(&forge, &frame);
    return true;
}

// A patch Set with the program-number URID as its property and an int as its value; readMessage
// turns this into ProgramSelect.
bool forgeProgramSelect(LV2_Atom_Forge &forge, const Lv2Uris &uris, int32_t program) {
    if (!hasRoom(forge, 64))
        return false;
    LV2_Atom_Forge_Frame frame;
    lv2_atom_forge_object(&forge, &frame, 0, uris.patchSet);
    lv2_atom_forge_key(&forge, uris.patchProperty);
    lv2_atom_forge_urid(&forge, uris.programNumber);
    lv2_atom_forge_key(&forge, uris.patchValue);
    lv2_atom_forge_int(&forge, program);
    lv2_atom_forge_pop(&forge, &frame);
    return true;
}

bool forgeProgramRename(LV2_Atom_Forge &forge, const Lv2Uris &uris, const char *name) {
    const size_t length = strnlen(name, sizeof(ProgramRecord::name) - 1);
    // The room needed grows with the name, since the string atom holds every character written.
    if (!hasRoom(forge, 64 + static_cast<uint32_t>(length)))
        return false;
    LV2_Atom_Forge_Frame frame;
    lv2_atom_forge_object(&forge, &frame, 0, uris.patchSet);
    lv2_atom_forge_key(&forge, uris.patchProperty);
    lv2_atom_forge_urid(&forge, uris.programName);
    lv2_atom_forge_key(&forge, uris.patchValue);
    lv2_atom_forge_string(&forge, name, static_cast<uint32_t>(length));
    lv2_atom_forge_pop(&forge, &frame);
    return true;
}

// A title is the same Put as news but without values. readMessage tells the two apart only by
// whether values is present.
bool forgeProgramTitle(LV2_Atom_Forge &forge, const Lv2Uris &uris, int32_t program,
                       const char *name) {
    if (!hasRoom(forge, kProgramTitleEventBytes - sizeof(LV2_Atom_Event)))
        return false;
    forgeProgramPut(forge, uris, program, name, nullptr);
    return true;
}

namespace {

// A string atom's text, when it is terminated within its body.
const char *stringOf(const LV2_Atom *atom, const Lv2Uris &uris) {
    // An empty body is refused. Text without a zero byte inside the body is refused too, so
    // callers can treat the result as a C string.
    if (atom == nullptr || atom->type != uris.atomString || atom->size == 0)
        return nullptr;
    const char *text = static_cast<const char *>(LV2_ATOM_BODY_CONST(atom));
    return std::memchr(text, 0, atom->size) != nullptr ? text : nullptr;
}

bool intOf(const LV2_Atom *atom, const Lv2Uris &uris, int32_t *value) {
    // The atom type must be Int and its body at least four bytes before the value is read.
    if (atom == nullptr || atom->type != uris.atomInt || atom->size < sizeof(int32_t))
        return false;
    *value = reinterpret_cast<const LV2_Atom_Int *>(atom)->body;
    return true;
}

} // namespace

// Every atom inside has been checked by the host to lie within the sequence (the atom's sizes
// chain inside its event); the object's own size is checked here against bytes.
MessageKind readMessage(const LV2_Atom *atom, size_t bytes, const Lv2Uris &uris, int32_t *program,
                        const char **name, ProgramNews *news) {
    // The object header must fit in bytes, its declared size must fit in bytes, and the body must
    // hold at least the object body header.
    if (atom == nullptr || bytes < sizeof(LV2_Atom_Object) || atom->type != uris.atomObject ||
        sizeof(LV2_Atom) + atom->size > bytes || atom->size < sizeof(LV2_Atom_Object_Body))
        return MessageKind::Other;
    const LV2_Atom_Object *object = reinterpret_cast<const LV2_Atom_Object *>(atom);
    const uint32_t otype = object->body.otype;
    if (otype == uris.patchGet)
        return MessageKind::NewsRequest;
    if (otype == uris.patchSet) {
        const LV2_Atom *property = nullptr;
        const LV2_Atom *value = nullptr;
        // The object's properties are searched for each listed key; the list ends at 0. Keys that
        // are missing leave their pointers null.
        lv2_atom_object_get(object, uris.patchProperty, &property, uris.patchValue, &value, 0);
        if (property == nullptr || property->type != uris.atomUrid)
            return MessageKind::Other;
        const LV2_URID key = reinterpret_cast<const LV2_Atom_URID *>(property)->body;
        // A null output pointer means the caller does not take that kind, so the message reads as
        // Other.
        if (key == uris.programNumber && program != nullptr && intOf(value, uris, program))
            return MessageKind::ProgramSelect;
        if (key == uris.programName && name != nullptr && (*name = stringOf(value, uris)))
            return MessageKind::ProgramRename;
        return MessageKind::Other;
    }
    if (otype == uris.patchPut) {
        const LV2_Atom *body = nullptr;
        lv2_atom_object_get(object, uris.patchBody, &body, 0);
        if (body == nullptr || body->type != uris.atomObject)
            return MessageKind::Other;
        const LV2_Atom *number = nullptr;
        const LV2_Atom *text = nullptr;
        const LV2_Atom *values = nullptr;
        lv2_atom_object_get(reinterpret_cast<const LV2_Atom_Object *>(body), uris.programNumber,
                            &number, uris.programName, &text, uris.programValues, &values, 0);
        const char *programName = stringOf(text, uris);
        // A title: number and name, no values.
        if (values == nullptr) {
            // If any output is missing or invalid, the title is refused.
            if (program == nullptr || name == nullptr || programName == nullptr ||
                !intOf(number, uris, program))
                return MessageKind::Other;
            *name = programName;
            return MessageKind::ProgramTitle;
        }
        // The plug-in passes no news pointer, so any Put carrying values reads as Other there.
        if (news == nullptr)
            return MessageKind::Other;
        // The vector must hold exactly kNumParams floats, no more and no fewer.
        if (!intOf(number, uris, &news->number) || programName == nullptr ||
            values->type != uris.atomVector ||
            values->size != sizeof(LV2_Atom_Vector_Body) + kNumParams * sizeof(float))
            return MessageKind::Other;
        const LV2_Atom_Vector *vector = reinterpret_cast<const LV2_Atom_Vector *>(values);
        if (vector->body.child_type != uris.atomFloat || vector->body.child_size != sizeof(float))
            return MessageKind::Other;
        // The name is zeroed first and copied at most one short of its size, so it always ends in
        // a zero byte.
        std::memset(news->name, 0, sizeof news->name);
        std::strncpy(news->name, programName, sizeof news->name - 1);
        // vector + 1 points just past the vector's header, at the first float.
        std::memcpy(news->values, vector + 1, sizeof news->values);
        return MessageKind::ProgramNews;
    }
    return MessageKind::Other;
}

} // namespace brumvex
