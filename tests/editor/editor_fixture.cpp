// The editor's in-process fixture: recording host and window, pixel probes of the panel.
#include "editor_fixture.h"

#include <ostream>

#include "editor/kit/bitmap.h"
#include "editor/kit/frame.h"
#include "editor/kit/option_menu.h"
#include "editor/kit/param_display.h"
#include "editor/kit/text_label.h"

using namespace brumvex;

namespace editor_test {

// The host callback is a static function with no object of its own, so every test shares this one
// recorder and must drain it with take before looking at what a gesture sent.
HostRecorder gHost;
WindowLog gWindowLog;

// Gives gtest a readable form for HostEvent, so a failed comparison of event vectors prints each
// entry, for example {automate 19 0.51}. Any opcode other than the three recorded ones prints as
// "other".
std::ostream &operator<<(std::ostream &out, const HostEvent &event) {
    const char *name = event.opcode == audioMasterAutomate    ? "automate"
                       : event.opcode == audioMasterBeginEdit ? "begin"
                       : event.opcode == audioMasterEndEdit   ? "end"
                                                              : "other";
    return out << "{" << name << " " << event.index << " " << event.value << "}";
}

// Answers the version query with a fixed number and counts display updates without locking. It
// records only automation and the begin and end edit brackets; any other opcode returns 0 and
// leaves no trace.
intptr_t VSTCALLBACK HostRecorder::callback(AEffect *, int32_t opcode, int32_t index, intptr_t,
                                            void *, float opt) {
    if (opcode == audioMasterVersion)
        return 2400;
    if (opcode == audioMasterUpdateDisplay)
        ++gHost.updateDisplays;
    if (opcode == audioMasterAutomate || opcode == audioMasterBeginEdit ||
        opcode == audioMasterEndEdit) {
        // The lock is needed because the plug-in may call back from any thread while a test calls
        // take.
        std::lock_guard<std::mutex> guard(gHost.lock);
        // Only automation carries a value. The brackets store 0.0f so that they compare equal to
        // expected events written with 0.0f.
        gHost.events.push_back({opcode, index, opcode == audioMasterAutomate ? opt : 0.0f});
    }
    return 0;
}

// Swapping under the lock hands back everything recorded so far and leaves the list empty. Each
// call therefore returns only the events sent since the previous take.
std::vector<HostEvent> HostRecorder::take() {
    std::lock_guard<std::mutex> guard(lock);
    std::vector<HostEvent> out;
    out.swap(events);
    return out;
}

namespace {

// Writes every request into gWindowLog instead of showing anything. When failOpen is set, open
// fails before anything is counted, so opened stays unchanged.
class RecordingWindow : public EditorWindow {
public:
    bool open(void *parent, int width, int height) override {
        (void)width;
        (void)height;
        if (gWindowLog.failOpen)
            return false;
        ++gWindowLog.opened;
        gWindowLog.parent = parent;
        return true;
    }
    void close() override { ++gWindowLog.closed; }
    void pumpEvents(CFrame &) override { ++gWindowLog.pumps; }
    void put(const CFrame &, const CRect *rects, int count) override {
        // Appends the rectangles in the order they were put, so tests can check both which areas
        // were redrawn and in what order.
        gWindowLog.puts.insert(gWindowLog.puts.end(), rects, rects + count);
    }
};

} // namespace

std::unique_ptr<EditorWindow> createRecordingWindow() {
    return std::make_unique<RecordingWindow>();
}

void EditorFixture::SetUp() {
    // Discards events a previous test left behind and resets the window log, then builds a fresh
    // effect wired to the recorder.
    gHost.take();
    gWindowLog = WindowLog();
    effect = std::make_unique<SynthEffect>(HostRecorder::callback);
}

void EditorFixture::TearDown() {
    // The effect is destroyed first, so anything it sends while shutting down is dropped by the
    // take that follows.
    effect.reset();
    gHost.take();
}

void EditorFixture::makeEditor(EditorWindowFactory factory) {
    VstEditor *binding = new VstEditor(effect.get(), factory);
    // If this assertion fails, gtest returns from the method early and editor stays null.
    ASSERT_EQ(effect->getEditor(), binding);
    editor = &binding->getPanel();
}

void EditorFixture::open() {
    if (editor == nullptr)
        makeEditor();
    // Any non-null handle: the headless editor has no window to put it in.
    static int parent;
    ASSERT_TRUE(editor->open(&parent));
}

// Copies the frame's pixels at their current state without idling, so changes not yet drawn do not
// show.
RgbImage EditorFixture::capture() const {
    const CFrame *frame = editor->getFrame();
    return RgbImage(frame->getPixelWidth(), frame->getPixelHeight(), frame->getPixels());
}

RgbImage EditorFixture::idleAndCapture() {
    editor->idle();
    return capture();
}

void EditorFixture::press(int x, int y, int buttons) {
    editor->getFrame()->onMouseDown(CPoint{x, y}, buttons);
}

void EditorFixture::moveTo(int x, int y, int buttons) {
    editor->getFrame()->onMouseMoved(CPoint{x, y}, buttons);
}

void EditorFixture::release(int x, int y, int buttons) {
    editor->getFrame()->onMouseUp(CPoint{x, y}, buttons);
}

void EditorFixture::click(int x, int y) {
    press(x, y);
    release(x, y);
}

void EditorFixture::hover(int x, int y) {
    // Moves the pointer with no button held, as opposed to moveTo, which drags with the left
    // button by default.
    editor->getFrame()->onMouseMoved(CPoint{x, y}, 0);
}

void EditorFixture::wheel(int x, int y, float notches, int buttons) {
    editor->getFrame()->onWheel(CPoint{x, y}, notches, buttons);
}

// Walks the slider's rectangle column by column from the left and compares each pixel with the
// same pixel of the bare track bitmap. The first column with any difference is taken as the
// handle's left edge. If the handle's first column is at 460, for example, that is the result; if
// the whole rectangle matches the track, the result is -1.
int handleLeftInImage(const RgbImage &image, const CRect &slider) {
    const CBitmap track(104);
    int left = -1;
    // The outer loop stops as soon as left is set, so only the leftmost differing column counts.
    for (int x = slider.left; x < slider.right && left < 0; ++x) {
        for (int y = slider.top; y < slider.bottom; ++y) {
            if (image.at(x, y) != track.pixelAt(x - slider.left, y - slider.top)) {
                left = x;
                break;
            }
        }
    }
    return left;
}

bool showsText(const RgbImage &image, const CRect &rect, int bitmapId, const char *text,
               bool asMenu) {
    // The same control drawn alone, with the text to look for as its only content.
    CBitmap face(bitmapId);
    // The reference is drawn on a canvas the size of the whole image, so the rectangle's
    // coordinates address the same pixels in both.
    std::vector<uint32_t> pixels(static_cast<size_t>(image.width) * image.height, 0xFF000000u);
    CDrawContext context(pixels.data(), image.width, image.height);
    if (asMenu) {
        COptionMenu menu(rect, nullptr, 0, &face);
        // A menu with this text as its only entry, selected, draws exactly the text being looked
        // for.
        menu.addEntry(text);
        menu.setCurrent(0);
        menu.draw(context);
    } else {
        CTextLabel label(rect, text, &face);
        label.draw(context);
    }
    for (int y = rect.top; y < rect.bottom; ++y) {
        for (int x = rect.left; x < rect.right; ++x) {
            // Both buffers are row-major, so the index is y times the width plus x. Only pixels
            // inside the rectangle are compared; the rest of the canvas is never checked.
            if (image.at(x, y) != pixels[static_cast<size_t>(y) * image.width + x])
                return false;
        }
    }
    return true;
}

} // namespace editor_test
