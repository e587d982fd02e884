// What the editor asks of the plug-in, whatever the format: each format's shell implements it
// over the instrument and its host, so that the panel never speaks a host interface itself.
#ifndef BRUMVEX_EDITOR_EDIT_CONTROLLER_H
#define BRUMVEX_EDITOR_EDIT_CONTROLLER_H

#include <cstddef>
#include <cstdint>

namespace brumvex {

// Called on the host's window thread, the editor's own.
class EditController {
public:
    virtual ~EditController() = default;

    // The parameter's stored normalised value.
    virtual float getParameter(int32_t index) = 0;
    // Its name, the display text of its value, and its unit, each into bytes bytes.
    virtual void getParameterName(int32_t index, char *text, size_t bytes) = 0;
    virtual void getParameterDisplay(int32_t index, char *text, size_t bytes) = 0;
    virtual void getParameterLabel(int32_t index, char *text, size_t bytes) = 0;

    // A user's gesture on a control: begin, one or more values, end; the host records the
    // values as automation (touch and latch modes need the brackets).
    virtual void beginEdit(int32_t index) = 0;
    virtual void performEdit(int32_t index, float value) = 0;
    virtual void endEdit(int32_t index) = 0;

    // The programs, as the host numbers them (0 first).
    virtual int32_t getProgram() = 0;
    virtual void getProgramName(int32_t program, char *text, size_t bytes) = 0;
    // The longest program name the format keeps, in bytes without the terminator.
    virtual int32_t getProgramNameLimit() = 0;
    // The user picks or renames a program; the host's own program display follows.
    virtual void selectProgram(int32_t program) = 0;
    virtual void renameProgram(int32_t program, const char *name) = 0;
};

} // namespace brumvex

#endif
