// The plug-in's editor: the skinned panel with one control per parameter, six numeric read-outs
// of the oscillators' tuning and a read-out of the slider under the pointer, bound both ways to
// the effect's parameters.
#ifndef BRUMVEX_EDITOR_SYNTH_EDITOR_H
#define BRUMVEX_EDITOR_SYNTH_EDITOR_H

#include <atomic>
#include <memory>

#include "editor/editor_layout.h"
#include "editor/kit/aeff_gui_editor.h"
#include "editor/kit/control_listener.h"
#include "editor/parameter_mirror.h"

namespace brumvex {

class CBitmap;
class CControl;
class CHorizontalSlider;
class COptionMenu;
class CParamDisplay;
class CTextLabel;

// Threads: setParameter and isOpen come from any thread and touch only the mirror and the flag;
// everything else, the controls included, lives on the host's window thread.
class SynthEditor : public AEffGUIEditor, public CControlListener {
public:
    static constexpr int kMaxWaves = 32;

    // waveNames: the names of the effect's waveforms in bank order, valid as long as the effect.
    // Registers itself as the effect's editor.
    SynthEditor(AudioEffect *effect, const char *const *waveNames, int waveCount,
                EditorWindowFactory windowFactory);
    ~SynthEditor() override;

    // Builds the panel inside the host's window from the stored parameter values. A second open
    // without a close first closes the earlier window. False when the window cannot be made.
    bool open(void *window) override;
    // Frees the frame, its controls and the bitmaps; from this moment parameter changes no
    // longer reach the editor.
    void close() override;
    // Any thread: the control follows at the next idle.
    void setParameter(int32_t index, float value) override;
    bool isOpen() const override { return openFlag.load(std::memory_order_acquire); }
    // Window thread: the changed values reach their controls.
    void update() override;
    // Window thread: also notices a program renamed by the host, which changes no parameter.
    void idle() override;
    static constexpr int kIdlesPerNameCheck = 16;

    void valueChanged(CDrawContext *context, CControl *control) override;
    void controlBeginEdit(CControl *control) override;
    void controlEndEdit(CControl *control) override;
    void controlEntered(CControl *control) override;
    void controlExited(CControl *control) override;

    // Creates the slider for parameter tag at x, y with the stored value and adds it to the frame.
    CHorizontalSlider *addSlider(int x, int y, long tag);

    // The control of a parameter while open, else null.
    CControl *getControl(int parameter) const;
    // The range (semitones) and fine (cents) displays of oscillator 0, 1 or 2 while open.
    CParamDisplay *getRangeDisplay(int oscillator) const;
    CParamDisplay *getFineDisplay(int oscillator) const;
    CTextLabel *getReadout() const { return readout; }
    int getMenuWaveCount() const { return menuWaveCount; }
    // The parameter the read-out shows, or -1 when it shows the program.
    int getReadoutParameter() const { return dragging >= 0 ? dragging : hovering; }

private:
    void applyValue(int index, float value);
    void refreshReadout();
    void releaseControls();
    // Which oscillator's display follows the parameter, or -1.
    static int oscillatorOfRange(int parameter);
    static int oscillatorOfFine(int parameter);

    const char *waveNames[kMaxWaves] = {};
    int waveCount = 0;
    int menuWaveCount = 0;

    std::unique_ptr<CBitmap> background;
    std::unique_ptr<CBitmap> menuBitmap;
    std::unique_ptr<CBitmap> trackBitmap;
    std::unique_ptr<CBitmap> handleBitmap;
    std::unique_ptr<CBitmap> displayBitmap;

    // Owned by the frame; null while closed.
    CControl *controls[kEditorParams] = {};
    CParamDisplay *rangeDisplays[3] = {};
    CParamDisplay *fineDisplays[3] = {};
    CTextLabel *readout = nullptr;
    int hovering = -1;
    int dragging = -1;
    int idleCount = 0;

    ParameterMirror mirror;
    std::atomic<bool> openFlag{false};
};

// The value truncated towards zero, as decimal digits with a leading minus when negative.
void displayInteger(float value, char *text);

} // namespace brumvex

#endif
