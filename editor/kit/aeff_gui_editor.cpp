// The kit's editor base: window lifetime, the idle cycle and the host's edit brackets.
#include "editor/kit/aeff_gui_editor.h"

#include "editor/kit/frame.h"
#include "plugin/vst/audio_effect.h"

namespace brumvex {

AEffGUIEditor::AEffGUIEditor(AudioEffect *effect, EditorWindowFactory windowFactory)
    : effect(effect), windowFactory(windowFactory) {
    // From here on the effect owns this editor, so whoever creates it must not free it as well.
    if (effect)
        effect->setEditor(this);
}

AEffGUIEditor::~AEffGUIEditor() {
    // Qualified, so this class's close runs; the derived editor's part is already gone by now.
    AEffGUIEditor::close();
}

bool AEffGUIEditor::getRect(ERect **out) {
    *out = &rect;
    return true;
}

bool AEffGUIEditor::open(void *ptr) {
    systemWindow = ptr;
    // Set before the window exists, so that the first idle after the frame is built runs update
    // and the controls show the stored values.
    updateFlag.store(true, std::memory_order_release);
    if (windowFactory == nullptr)
        return true;
    window = windowFactory();
    // The platform window is sized from rect, which the derived editor must have filled before
    // open.
    if (window && window->open(ptr, rect.right - rect.left, rect.bottom - rect.top))
        return true;
    // On failure the editor goes back to its closed state, so a later open starts clean.
    window.reset();
    systemWindow = nullptr;
    return false;
}

void AEffGUIEditor::close() {
    if (frame) {
        // The frame is told first, so a control in the middle of a press can close its gesture
        // before it is deleted.
        frame->cancelMouse();
        delete frame;
        frame = nullptr;
    }
    if (window) {
        window->close();
        window.reset();
    }
    systemWindow = nullptr;
}

void AEffGUIEditor::idle() {
    if (frame == nullptr)
        return;
    if (window)
        window->pumpEvents(*frame);
    // A plain load first: most idle calls find nothing to do and skip the locked exchange.
    if (updateFlag.load(std::memory_order_relaxed) &&
        updateFlag.exchange(false, std::memory_order_acquire))
        update();
    redrawAndShow();
}

void AEffGUIEditor::redrawAndShow() {
    if (frame == nullptr)
        return;
    frame->idle();
    const std::vector<CRect> &rects = frame->getUpdatedRects();
    if (rects.empty())
        return;
    if (window)
        window->put(*frame, rects.data(), static_cast<int>(rects.size()));
    // Cleared after put, and also when there is no window, so changes are never carried over to
    // the next idle.
    frame->clearUpdatedRects();
}

void AEffGUIEditor::beginEdit(int32_t index) {
    if (effect)
        effect->callHost(audioMasterBeginEdit, index, 0, nullptr, 0.0f);
}

void AEffGUIEditor::endEdit(int32_t index) {
    if (effect)
        effect->callHost(audioMasterEndEdit, index, 0, nullptr, 0.0f);
}

} // namespace brumvex
