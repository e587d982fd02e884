// The kit's editor base: the effect's editor object that owns a frame and the platform window the
// frame is shown in, and forwards the user's gestures to the host.
#ifndef BRUMVEX_EDITOR_KIT_AEFF_GUI_EDITOR_H
#define BRUMVEX_EDITOR_KIT_AEFF_GUI_EDITOR_H

#include <atomic>
#include <memory>

#include "editor/platform/editor_window.h"
#include "plugin/vst/aeff_editor.h"

namespace brumvex {

class AudioEffect;
class CFrame;

class AEffGUIEditor : public AEffEditor {
public:
    // Registers itself as the effect's editor (the effect then owns it). Without a window
    // factory the editor draws only into its frame's pixels: tests and benchmarks.
    AEffGUIEditor(AudioEffect *effect, EditorWindowFactory windowFactory);
    ~AEffGUIEditor() override;

    bool getRect(ERect **rect) override;
    // Records the host's window and opens the platform window inside it; false when that fails.
    // A derived editor builds its frame after this.
    bool open(void *ptr) override;
    // Ends a press under way, frees the frame with its views and destroys the window.
    void close() override;
    // Window thread: the window's input reaches the views, update() runs when postUpdate was
    // called since the last idle, the frame redraws what changed and the window shows it.
    void idle() override;
    // Window thread, from idle: bring the controls up to date.
    virtual void update() {}
    // Any thread.
    void postUpdate() override { updateFlag.store(true, std::memory_order_release); }

    // The user starts and ends touching the control of parameter index.
    void beginEdit(int32_t index);
    void endEdit(int32_t index);

    AudioEffect *getEffect() const { return effect; }
    CFrame *getFrame() const { return frame; }
    bool hasWindow() const { return window != nullptr; }
    // The last part of idle: redraws what changed and shows it in the window.
    void redrawAndShow();

protected:
    AudioEffect *effect;
    void *systemWindow = nullptr;
    std::atomic<bool> updateFlag{false};
    ERect rect{};
    CFrame *frame = nullptr;

private:
    EditorWindowFactory windowFactory;
    std::unique_ptr<EditorWindow> window;
};

} // namespace brumvex

#endif
