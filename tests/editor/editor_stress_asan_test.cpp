// The editor opened and closed 100 times in a real window while other threads automate
// parameters, change programs and render: the plug-in, built with AddressSanitizer, is loaded
// through its entry point, so any access to freed controls or any leak fails the run.
#include <atomic>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

#include <dlfcn.h>

#include <gtest/gtest.h>

#include "plugin/vst/aeffectx.h"
#include "tests/relcheck/x11_session.h"
#include "tests/support/midi_event.h"

// Last: Xlib's macros would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

using namespace brumvex;

namespace {

std::atomic<int> gAutomations{0};
std::atomic<int> gOpenEdits{0};

intptr_t VSTCALLBACK host(AEffect *, int32_t opcode, int32_t, intptr_t, void *, float) {
    switch (opcode) {
    case audioMasterVersion:
        return 2400;
    case audioMasterAutomate:
        ++gAutomations;
        return 0;
    case audioMasterBeginEdit:
        ++gOpenEdits;
        return 0;
    case audioMasterEndEdit:
        --gOpenEdits;
        return 0;
    default:
        return 0;
    }
}

} // namespace

TEST(EditorStress, OpenCloseCyclesWhileOtherThreadsChangeParametersAndPrograms) {
    relcheck_test::XSession x;
    ASSERT_TRUE(x.start()) << "Xvfb could not be started";
    setenv("DISPLAY", x.displayName().c_str(), 1);
    Display *display = XOpenDisplay(x.displayName().c_str());
    ASSERT_NE(display, nullptr);
    const Window parent =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 734, 328, 0, 0, 0);
    XMapWindow(display, parent);
    XSync(display, False);

    void *library = dlopen(BRUMVEX_ASAN_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto entry = reinterpret_cast<VstPluginMainProc>(dlsym(library, "VSTPluginMain"));
    ASSERT_NE(entry, nullptr);
    AEffect *effect = entry(host);
    ASSERT_NE(effect, nullptr);
    auto dispatch = [effect](int32_t opcode, intptr_t value = 0, void *ptr = nullptr) {
        return effect->dispatcher(effect, opcode, 0, value, ptr, 0.0f);
    };
    dispatch(effOpen);
    dispatch(effMainsChanged, 1);

    std::atomic<bool> done{false};
    std::thread automation([&] {
        std::mt19937 random(99);
        std::uniform_real_distribution<float> value(0.0f, 1.0f);
        long n = 0;
        while (!done) {
            effect->setParameter(effect, static_cast<int32_t>(random() % 36) - 1, value(random));
            if (++n % 64 == 0)
                dispatch(effSetProgram, static_cast<intptr_t>(random() % 128));
        }
    });
    std::thread audio([&] {
        std::vector<float> left(64), right(64);
        float *outputs[2] = {left.data(), right.data()};
        test_support::OneMidiEvent note(0x90, 40, 100);
        for (long block = 0; !done; ++block) {
            note.event().midiData[0] = static_cast<char>(block % 2 ? 0x80 : 0x90);
            note.event().midiData[1] = static_cast<char>(40 + block % 30);
            dispatch(effProcessEvents, 0, note.list());
            effect->processReplacing(effect, nullptr, outputs, 64);
        }
    });

    // The window thread: open, a few idles with the pointer moving over the panel (a drag
    // sometimes still under way when the window closes), close; sometimes open twice.
    for (int cycle = 0; cycle < 100; ++cycle) {
        ASSERT_EQ(dispatch(effEditOpen, 0, reinterpret_cast<void *>(parent)), 1) << cycle;
        if (cycle % 10 == 3) {
            ASSERT_EQ(dispatch(effEditOpen, 0, reinterpret_cast<void *>(parent)), 1) << cycle;
        }
        for (int i = 0; i < 4; ++i) {
            XTestFakeMotionEvent(display, DefaultScreen(display), 450 + (cycle * 7 + i * 5) % 70,
                                 90, 0);
            if (i == 1 && cycle % 3 == 0)
                XTestFakeButtonEvent(display, 1, True, 0);
            if (i == 3 && cycle % 3 == 0 && cycle % 2 == 0)
                XTestFakeButtonEvent(display, 1, False, 0);
            // The server has passed the input on once it answers; the idle reads what arrived.
            XSync(display, False);
            dispatch(effEditIdle);
        }
        dispatch(effEditClose);
        XTestFakeButtonEvent(display, 1, False, 0);
        XSync(display, False);
    }
    done = true;
    automation.join();
    audio.join();
    EXPECT_GT(gAutomations.load(), 0) << "the drags reached the host";
    EXPECT_EQ(gOpenEdits.load(), 0) << "every begun edit ended, also those cut by a close";

    // Closed with the editor open: the window goes before the effect.
    ASSERT_EQ(dispatch(effEditOpen, 0, reinterpret_cast<void *>(parent)), 1);
    dispatch(effEditIdle);
    dispatch(effClose);
    dlclose(library);
    XDestroyWindow(display, parent);
    XCloseDisplay(display);
}
