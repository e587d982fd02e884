// The editor's costs: opening, an idle call with nothing changed, one with a parameter automated,
// a full repaint, and what a parameter change from another thread costs its caller. Each drawing
// figure comes headless (the kit alone) and in a real X11 window (on $DISPLAY, or on an Xvfb of its
// own), at 1x and at 2x.
#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>

#include <benchmark/benchmark.h>

#include "editor/kit/frame.h"
#include "editor/synth_editor.h"
#include "editor/window/editor_window.h"
#include "plugin/synth_effect.h"
#include "plugin/vst_editor.h"
#include "tests/relcheck/x11_session.h"

// Last: Xlib's macros would clash with the headers above.
#include <X11/Xlib.h>

using namespace brumvex;

namespace {

intptr_t VSTCALLBACK host(AEffect *, int32_t opcode, int32_t, intptr_t, void *, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

// A display and a top-level window standing in for the host's, made once.
struct HostWindow {
    std::unique_ptr<relcheck_test::XSession> server;
    Display *display = nullptr;
    Window window = 0;

    HostWindow() {
        const char *name = std::getenv("DISPLAY");
        display = name ? XOpenDisplay(name) : nullptr;
        if (display == nullptr) {
            server = std::make_unique<relcheck_test::XSession>();
            if (!server->start())
                return;
            setenv("DISPLAY", server->displayName().c_str(), 1);
            display = XOpenDisplay(server->displayName().c_str());
            if (display == nullptr)
                return;
        }
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1468, 656, 0, 0, 0);
        XMapWindow(display, window);
        XSync(display, False);
    }
    ~HostWindow() {
        if (display)
            XCloseDisplay(display);
    }
};

HostWindow &hostWindow() {
    static HostWindow instance;
    return instance;
}

// An effect with its editor at scale 1 or 2, headless (state.range(0) == 0) or in a real window.
struct Editor {
    SynthEffect effect{host};
    brumvex::SynthEditor *editor;
    void *parent;
    explicit Editor(bool window, int scale = 1)
        : editor(
              &(new brumvex::VstEditor(&effect, window ? brumvex::createPlatformWindow : nullptr))
                   ->getPanel()) {
        static int headless;
        parent = &headless;
        if (window)
            parent = reinterpret_cast<void *>(static_cast<uintptr_t>(hostWindow().window));
        editor->setScale(scale);
    }
    bool usable(benchmark::State &state, bool window) {
        if (window && hostWindow().window == 0) {
            state.SkipWithError("no X display");
            return false;
        }
        return true;
    }
};

void label(benchmark::State &state) {
    const bool twice = state.range(1) == 2;
    state.SetLabel(state.range(0) ? (twice ? "X11 window, 2x" : "X11 window")
                                  : (twice ? "headless, 2x" : "headless"));
}

void BM_Open(benchmark::State &state) {
    const bool window = state.range(0) != 0;
    Editor e(window, static_cast<int>(state.range(1)));
    if (!e.usable(state, window))
        return;
    for (auto _ : state) {
        if (!e.editor->open(e.parent))
            state.SkipWithError("open failed");
        state.PauseTiming();
        e.editor->close();
        state.ResumeTiming();
    }
    label(state);
}
// The second argument is the scale: 2 opens the 1468 x 656 panel from the 2x artwork.
BENCHMARK(BM_Open)->ArgsProduct({{0, 1}, {1, 2}})->Unit(benchmark::kMillisecond);

void BM_IdleNothingChanged(benchmark::State &state) {
    const bool window = state.range(0) != 0;
    Editor e(window, static_cast<int>(state.range(1)));
    if (!e.usable(state, window) || !e.editor->open(e.parent))
        return;
    e.editor->idle();
    for (auto _ : state)
        e.editor->idle();
    label(state);
}
BENCHMARK(BM_IdleNothingChanged)->ArgsProduct({{0, 1}, {1, 2}})->Unit(benchmark::kMicrosecond);

// An idle after the host automated one slider's parameter since the last one, as it does every
// audio block: the effect's setParameter (the host's thread in a real host), then the window
// thread's idle, which redraws the slider and shows it.
void BM_IdleOneParameterAutomated(benchmark::State &state) {
    const bool window = state.range(0) != 0;
    Editor e(window, static_cast<int>(state.range(1)));
    if (!e.usable(state, window) || !e.editor->open(e.parent))
        return;
    const int32_t index = paramIndex(Param::Lfo1Amount);
    e.editor->idle();
    float value = 0.0f;
    float step = 0.01f;
    for (auto _ : state) {
        // Back and forth over the whole track, so the handle moves every time.
        if (value + step > 1.0f || value + step < 0.0f)
            step = -step;
        value += step;
        e.effect.setParameter(index, value);
        e.editor->idle();
    }
    label(state);
}
BENCHMARK(BM_IdleOneParameterAutomated)
    ->ArgsProduct({{0, 1}, {1, 2}})
    ->Unit(benchmark::kMicrosecond);

void BM_FullRepaint(benchmark::State &state) {
    const bool window = state.range(0) != 0;
    Editor e(window, static_cast<int>(state.range(1)));
    if (!e.usable(state, window) || !e.editor->open(e.parent))
        return;
    for (auto _ : state) {
        e.editor->getFrame()->invalidate();
        e.editor->redrawAndShow();
    }
    label(state);
}
BENCHMARK(BM_FullRepaint)->ArgsProduct({{0, 1}, {1, 2}})->Unit(benchmark::kMicrosecond);

// The effect's setParameter with the editor open, from a thread other than the window thread,
// which keeps idling meanwhile: the caller pays for the program store, the audio thread's flag
// and the editor's mirror.
void BM_ParameterChangeFromAnotherThread(benchmark::State &state) {
    Editor e(false);
    e.editor->open(e.parent);
    std::atomic<bool> done{false};
    std::thread windowThread([&] {
        while (!done.load(std::memory_order_relaxed))
            e.editor->idle();
    });
    int index = 0;
    float value = 0.0f;
    for (auto _ : state) {
        e.effect.setParameter(index, value);
        // The shaper's curve is rebuilt by its caller: not an editor cost, left out.
        index = index == 32 ? 0 : index + 1;
        value = value > 0.99f ? 0.0f : value + 0.01f;
    }
    done = true;
    windowThread.join();
}
BENCHMARK(BM_ParameterChangeFromAnotherThread)->Unit(benchmark::kNanosecond);

// The editor's own share of it: the mirror write alone.
void BM_EditorMirrorWrite(benchmark::State &state) {
    Editor e(false);
    e.editor->open(e.parent);
    int index = 0;
    for (auto _ : state) {
        e.editor->setParameter(index, 0.5f);
        index = index == 33 ? 0 : index + 1;
    }
}
BENCHMARK(BM_EditorMirrorWrite)->Unit(benchmark::kNanosecond);

} // namespace

BENCHMARK_MAIN();
