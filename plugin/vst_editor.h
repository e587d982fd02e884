// The editor as a VST 2 host sees it: the window opcodes forwarded to the panel, and the panel's
// reads and edits answered by the effect and the host callback.
#ifndef BRUMVEX_PLUGIN_VST_EDITOR_H
#define BRUMVEX_PLUGIN_VST_EDITOR_H

#include "editor/edit_controller.h"
#include "editor/synth_editor.h"
#include "plugin/vst/aeff_editor.h"

namespace brumvex {

class SynthEffect;

class VstEditor : public AEffEditor, private EditController {
public:
    // Registers itself as the effect's editor; the effect then owns it.
    VstEditor(SynthEffect *effect, EditorWindowFactory windowFactory);

    // The window's size at the scale the panel will open at, or is open at.
    bool getRect(ERect **rect) override;
    bool open(void *parentWindow) override;
    void close() override { panel.close(); }
    void idle() override { panel.idle(); }
    void setParameter(int32_t index, float value) override { panel.setParameter(index, value); }
    void postUpdate() override { panel.postUpdate(); }
    bool isOpen() const override { return panel.isOpen(); }
    bool onKeyDown(int32_t character, intptr_t virtualKey, float modifiers) override;
    bool onKeyUp(int32_t character, intptr_t virtualKey, float modifiers) override;

    SynthEditor &getPanel() { return panel; }

private:
    float getParameter(int32_t index) override;
    void getParameterName(int32_t index, char *text, size_t bytes) override;
    void getParameterDisplay(int32_t index, char *text, size_t bytes) override;
    void getParameterLabel(int32_t index, char *text, size_t bytes) override;
    void beginEdit(int32_t index) override;
    void performEdit(int32_t index, float value) override;
    void endEdit(int32_t index) override;
    int32_t getProgram() override;
    void getProgramName(int32_t program, char *text, size_t bytes) override;
    int32_t getProgramNameLimit() override;
    void selectProgram(int32_t program) override;
    void renameProgram(int32_t program, const char *name) override;

    // BRUMVEX_UI_SCALE when set, else the screen's.
    int preferredScale(void *parentWindow) const;

    SynthEffect *effect;
    // The scale getRect last reported, 0 before the first call.
    int reportedScale = 0;
    ERect rect{};
    // The virtual key of the last key press the panel took, so that its release is taken too.
    intptr_t takenKey = -1;
    SynthEditor panel;
};

} // namespace brumvex

#endif
