// The plug-in's editor: the skinned panel with one control per parameter, six numeric read-outs
// of the oscillators' tuning and a read-out of the slider under the pointer, bound both ways to
// the instrument's parameters.
#ifndef BRUMVEX_EDITOR_SYNTH_EDITOR_H
#define BRUMVEX_EDITOR_SYNTH_EDITOR_H

#include <atomic>
#include <memory>

#include "editor/edit_controller.h"
#include "editor/editor_layout.h"
#include "editor/kit/control_listener.h"
#include "editor/kit/grid_list.h"
#include "editor/kit/text_edit.h"
#include "editor/parameter_mirror.h"
#include "editor/window/editor_window.h"

namespace brumvex {

class CArrowButton;
class CBitmap;
class CControl;
class CFrame;
class CHorizontalSlider;
class COptionMenu;
class CParamDisplay;
class CTextLabel;

// The panel knows no plug-in format: it reads and edits through its EditController, and a
// format's shell owns it and forwards the host's window calls.
// Threads: setParameter, postUpdate and isOpen come from any thread and touch only the mirror and
// the flags; everything else, the controls included, lives on the host's window thread.
class SynthEditor : public CControlListener, private CGridListListener, private CTextEditListener {
public:
    // waveNames: waveCount names of the instrument's waveforms in bank order, the array and its
    // strings valid as long as the editor; the menus offer those of the wave selection's entries.
    // Without a window factory the editor draws only into its frame's pixels: tests and
    // benchmarks.
    SynthEditor(EditController &controller, const char *const *waveNames, int waveCount,
                EditorWindowFactory windowFactory);
    ~SynthEditor() override;
    SynthEditor(const SynthEditor &) = delete;
    SynthEditor &operator=(const SynthEditor &) = delete;

    // The window's size in pixels, the panel's times the scale, known before the window exists:
    // hosts size their frame first.
    int getWidth() const { return width * scale; }
    int getHeight() const { return height * scale; }
    // Draws the panel at 1x or, for HiDPI screens, at 2x (twice-size artwork and glyphs, the
    // controls where they are in panel pixels) from the next open on; other values mean 1.
    void setScale(int newScale) { scale = newScale == 2 ? 2 : 1; }
    int getScale() const { return scale; }
    // What the screen asks for (EditorWindow::screenScale, parent may be null); 1 headless.
    int screenScale(void *parentWindow) const;

    // Builds the panel inside the host's window from the stored parameter values. A second open
    // without a close first closes the earlier window. False when the window cannot be made.
    bool open(void *parentWindow);
    // Frees the frame, its controls and its bitmaps (their decoded pixels stay for the next open,
    // see CBitmap); from this moment parameter changes no
    // longer reach the editor.
    void close();
    // Any thread: the control follows at the next idle.
    void setParameter(int32_t index, float value);
    // Any thread: the next idle brings the controls up to date.
    void postUpdate() { updateFlag.store(true, std::memory_order_release); }
    bool isOpen() const { return openFlag.load(std::memory_order_acquire); }
    // Window thread: the changed values reach their controls.
    void update();
    // Window thread: the window's input reaches the controls, update runs when postUpdate was
    // called since the last idle, and what changed is redrawn and shown. Also notices a program
    // renamed by the host, which changes no parameter.
    void idle();
    static constexpr int kIdlesPerNameCheck = 16;
    // The last part of idle: redraws what changed and shows it in the window.
    void redrawAndShow();
    CFrame *getFrame() const { return frame; }
    bool hasWindow() const { return window != nullptr; }
    // The window system's handle of the panel's window while open, else 0.
    uintptr_t nativeWindow() const { return window ? window->nativeHandle() : 0; }

    // Window thread: a key the host passes on (the window's own keys go straight to the frame);
    // true when the panel used it.
    bool onKeyDown(const CKeyEvent &event);

    // The program display's gestures, as a click, a double-click and the arrows make them.
    // Opens the list of every program over the panel, the current one marked.
    void openProgramList();
    // Edits the current program's name in place.
    void startRename();
    // Selects the program by programs away from the current one, wrapping around at the ends.
    void stepProgram(int by);
    // The controller learned other programs' names: an open program list shows them. From the
    // window thread.
    void programNamesChanged();
    // The open program list or name field, else null.
    CGridList *getProgramList() const;
    CTextEdit *getNameEdit() const;
    CArrowButton *getPreviousProgramButton() const { return previousButton; }
    CArrowButton *getNextProgramButton() const { return nextButton; }
    // Where the name field goes over the read-out window: its text lies on the name's.
    static CRect nameEditRect();

    // The controls' listener: every gesture reaches the host bracketed, and the read-out follows.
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
    // Ends a press under way, frees the frame with its views and destroys the window.
    void closeWindow();
    void applyValue(int index, float value);
    void refreshReadout();
    void releaseControls();
    void gridListChosen(CGridList *list, int index) override;
    void textEditEnded(CTextEdit *edit, const char *text, bool keep) override;

    EditController &controller;
    EditorWindowFactory windowFactory;
    std::unique_ptr<EditorWindow> window;
    CFrame *frame = nullptr;
    int width; // the panel's, in panel pixels
    int height;
    int scale = 1;
    const char *const *waveNames;
    int waveCount;
    int menuWaveCount = 0;

    std::unique_ptr<CBitmap> background;
    std::unique_ptr<CBitmap> menuBitmap;
    std::unique_ptr<CBitmap> trackBitmap;
    std::unique_ptr<CBitmap> handleBitmap;
    std::unique_ptr<CBitmap> displayBitmap;

    // Owned by the frame; null while closed.
    CControl *controls[kNumParams] = {};
    // The display that follows each parameter, if any.
    CParamDisplay *displays[kNumParams] = {};
    CTextLabel *readout = nullptr;
    CArrowButton *previousButton = nullptr;
    CArrowButton *nextButton = nullptr;
    // The program whose name the open name field edits.
    int32_t renaming = -1;
    // What the read-out shows while it shows the program (shownProgram -1 otherwise): the idle
    // calls that look for a renamed program redraw nothing when these are still so.
    int32_t shownProgram = -1;
    char shownName[64] = {};
    int hovering = -1;
    int dragging = -1;
    int idleCount = 0;

    ParameterMirror mirror;
    std::atomic<bool> openFlag{false};
    std::atomic<bool> updateFlag{false};
};

// The value truncated towards zero, as decimal digits with a leading minus when negative.
void displayInteger(float value, char *text);

// The scale the environment variable BRUMVEX_UI_SCALE forces on the panel, 1 or 2, above what the
// host or the screen asks; 0 when it is not set to either.
int uiScaleOverride();

} // namespace brumvex

#endif
