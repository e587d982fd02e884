// The LV2 panel under Xvfb in a minimal UI host: the UI library found through lilv in the build
// tree's bundle, instantiated with ui:parent, ui:touch and the URID map, wired to a running
// instance of the plug-in (its writes go to the instance's ports, the instance's notify port
// comes back as port events), and compared pixel for pixel with the VST 2 editor in a window of
// its own.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <thread>
#include <vector>

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>

#include "editor/editor_layout.h"
#include "instrument/parameter_table.h"
#include "instrument/program_chunk.h"
#include "lv2/port_mapping.h"
#include "lv2/uris.h"
#include "plugin/vst/aeffectx.h"
#include "tests/lv2/lv2_host.h"
#include "tests/relcheck/x11_session.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"
#include "tools/render/plugin_host.h"

// Last: Xlib's macros would clash with the headers above.
#include <X11/Xlib.h>

using namespace brumvex;
using relcheck_test::Screenshot;
using relcheck_test::XSession;

namespace {

constexpr int kRate = 44100;
constexpr uint32_t kBlock = 256;

bool samePixels(const Screenshot &a, const Screenshot &b) {
    if (a.width != b.width || a.height != b.height || a.pixels.empty())
        return false;
    for (size_t i = 0; i < a.pixels.size(); ++i) {
        if (!(a.pixels[i] == b.pixels[i]))
            return false;
    }
    return true;
}

// The UI library as a host finds it: the plug-in's UI of class X11UI, its binary in the bundle.
std::string uiBinary(Lv2World &world) {
    const LilvPlugin *plugin = world.plugin(kLv2PluginUri);
    if (plugin == nullptr)
        return "";
    LilvUIs *uis = lilv_plugin_get_uis(plugin);
    std::string path;
    LILV_FOREACH(uis, i, uis) {
        const LilvUI *ui = lilv_uis_get(uis, i);
        if (std::strcmp(lilv_node_as_uri(lilv_ui_get_uri(ui)), kLv2UiUri) != 0)
            continue;
        char *file = lilv_file_uri_parse(lilv_node_as_uri(lilv_ui_get_binary_uri(ui)), nullptr);
        path = file ? file : "";
        lilv_free(file);
    }
    lilv_uis_free(uis);
    return path;
}

class Lv2Panel : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(x.start()) << "Xvfb could not be started";
        setenv("DISPLAY", x.displayName().c_str(), 1);
        display = XOpenDisplay(x.displayName().c_str());
        ASSERT_NE(display, nullptr);
        // Apart, and away from the pointer in the screen's corner: no control shows a hover.
        vstWindow = hostWindow(100, 40);
        lv2Window = hostWindow(100, 420);

        plugin = world.plugin(kLv2PluginUri);
        ASSERT_NE(plugin, nullptr);
        instance = std::make_unique<Lv2Instance>(world, plugin, kRate, kBlock);
        ASSERT_TRUE(instance->ok());
        const std::string binary = uiBinary(world);
        ASSERT_FALSE(binary.empty());
        library = dlopen(binary.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
        auto entry = reinterpret_cast<const LV2UI_Descriptor *(*)(uint32_t)>(
            dlsym(library, "lv2ui_descriptor"));
        ASSERT_NE(entry, nullptr);
        descriptor = entry(0);
        ASSERT_NE(descriptor, nullptr);
        EXPECT_STREQ(descriptor->URI, kLv2UiUri);
        EXPECT_EQ(entry(1), nullptr);

        vstCopy = dir.file("brumvex.so");
        test_support::writeBytes(vstCopy, test_support::readBytes(BRUMVEX_VST_PLUGIN));
        std::string error;
        ASSERT_TRUE(vst.load(vstCopy, error)) << error;
        vst.start(kRate, kBlock);
    }

    void TearDown() override {
        if (ui != nullptr)
            descriptor->cleanup(ui);
        if (vstOpen)
            vstDispatch(effEditClose);
        vst.unload();
        instance.reset();
        if (library != nullptr)
            dlclose(library);
        if (display != nullptr)
            XCloseDisplay(display);
    }

    Window hostWindow(int left, int top) {
        const int screen = DefaultScreen(display);
        Window w = XCreateSimpleWindow(display, RootWindow(display, screen), left, top, 734, 328, 0,
                                       0, 0x202020);
        XSelectInput(display, w, StructureNotifyMask);
        XMapWindow(display, w);
        XEvent event;
        do
            XNextEvent(display, &event);
        while (event.type != MapNotify);
        return w;
    }

    intptr_t vstDispatch(int32_t opcode, intptr_t value = 0, void *ptr = nullptr) {
        return vst.effect()->dispatcher(vst.effect(), opcode, 0, value, ptr, 0.0f);
    }

    void openBoth() {
        ASSERT_EQ(vstDispatch(effEditOpen, 0, reinterpret_cast<void *>(vstWindow)), 1);
        vstOpen = true;
        parentFeature = {LV2_UI__parent, reinterpret_cast<void *>(lv2Window)};
        touchData = {this, touched};
        touchFeature = {LV2_UI__touch, &touchData};
        mapFeature = {LV2_URID__map, world.map()};
        const LV2_Feature *features[] = {&parentFeature, &touchFeature, &mapFeature, nullptr};
        LV2UI_Widget widget = nullptr;
        ui = descriptor->instantiate(descriptor, kLv2PluginUri, "", written, this, &widget,
                                     features);
        ASSERT_NE(ui, nullptr);
        EXPECT_NE(widget, nullptr);
        // As hosts do: every control port's value once at the start.
        for (uint32_t port = 0; port < kNumParams; ++port) {
            const float x = instance->control(port);
            descriptor->port_event(ui, port, sizeof x, 0, &x);
        }
    }

    // One round of the hosts' loops: the plug-in's block with the UI's messages, its news to the
    // UI, then both panels' idle.
    void pumpOnce() {
        std::vector<float> left(kBlock), right(kBlock);
        for (const std::vector<uint8_t> &atom : pendingAtoms)
            instance->sendAtom(0, reinterpret_cast<const LV2_Atom *>(atom.data()));
        pendingAtoms.clear();
        instance->render(left.data(), right.data(), kBlock);
        for (const std::vector<uint8_t> &atom : instance->notifications())
            descriptor->port_event(ui, kLv2NotifyOut, static_cast<uint32_t>(atom.size()),
                                   world.urid(LV2_ATOM__eventTransfer), atom.data());
        const LV2UI_Idle_Interface *idle = static_cast<const LV2UI_Idle_Interface *>(
            descriptor->extension_data(LV2_UI__idleInterface));
        ASSERT_NE(idle, nullptr);
        idle->idle(ui);
        vstDispatch(effEditIdle);
        XSync(display, False);
    }

    // Pumps until both windows show the same pixels, or five seconds pass.
    bool panelsAgree(const std::string &picture) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        Screenshot a;
        Screenshot b;
        do {
            pumpOnce();
            a = x.capture(vstWindow);
            b = x.capture(lv2Window);
            if (samePixels(a, b))
                return true;
            std::this_thread::yield();
        } while (std::chrono::steady_clock::now() < deadline);
        // Beside the test program, for a person to look at.
        a.writePng("lv2-panel-" + picture + "-vst2.png");
        b.writePng("lv2-panel-" + picture + "-lv2.png");
        ADD_FAILURE() << "the panels differ: see lv2-panel-" << picture << "-*.png";
        return false;
    }

    static void written(LV2UI_Controller controller, uint32_t port, uint32_t size,
                        uint32_t protocol, const void *buffer) {
        Lv2Panel *self = static_cast<Lv2Panel *>(controller);
        if (protocol == 0 && port < kNumParams && size == sizeof(float)) {
            float x;
            std::memcpy(&x, buffer, sizeof x);
            self->instance->setControl(port, x);
            self->writes.push_back({port, x});
        } else if (port == kLv2ControlIn) {
            const uint8_t *bytes = static_cast<const uint8_t *>(buffer);
            self->pendingAtoms.emplace_back(bytes, bytes + size);
        }
    }
    static void touched(LV2UI_Feature_Handle handle, uint32_t port, bool grabbed) {
        static_cast<Lv2Panel *>(handle)->touches.push_back({port, grabbed});
    }

    XSession x;
    Display *display = nullptr;
    Window vstWindow = 0;
    Window lv2Window = 0;
    Lv2World world;
    const LilvPlugin *plugin = nullptr;
    std::unique_ptr<Lv2Instance> instance;
    void *library = nullptr;
    const LV2UI_Descriptor *descriptor = nullptr;
    LV2UI_Handle ui = nullptr;
    LV2_Feature parentFeature{};
    LV2_Feature touchFeature{};
    LV2_Feature mapFeature{};
    LV2UI_Touch touchData{};
    test_support::TempDir dir{"brumvex-lv2-panel"};
    std::string vstCopy;
    PluginHost vst;
    bool vstOpen = false;
    std::vector<std::vector<uint8_t>> pendingAtoms;
    std::vector<std::pair<uint32_t, float>> writes;
    std::vector<std::pair<uint32_t, bool>> touches;
};

TEST_F(Lv2Panel, ShowsProgramZeroAsTheVst2Editor) {
    ASSERT_NO_FATAL_FAILURE(openBoth());
    EXPECT_TRUE(panelsAgree("program1"));
}

// A MIDI program change reaches the plug-in, not the host's ports: the panel learns the new
// program's number, name and values from the notify port and shows what the VST 2 editor shows.
TEST_F(Lv2Panel, FollowsAProgramChangeFromTheNotifyPort) {
    ASSERT_NO_FATAL_FAILURE(openBoth());
    const uint8_t change[2] = {0xC0, 5};
    instance->sendMidi(0, change, 2);
    vst.setProgram(5);
    EXPECT_TRUE(panelsAgree("program6"));
}

// The program list names every program, as the VST 2 editor's does: after its news the plug-in
// tells the panel each program's title, and a list already open shows them as they come.
TEST_F(Lv2Panel, ProgramListNamesEveryProgramAsTheVst2Editor) {
    ASSERT_NO_FATAL_FAILURE(openBoth());
    // Clicked at once, before the titles are all in: the list fills in while open.
    const int readoutX = (kReadoutRect.left + kReadoutRect.right) / 2;
    const int readoutY = (kReadoutRect.top + kReadoutRect.bottom) / 2;
    x.click(vstWindow, readoutX, readoutY);
    x.click(lv2Window, readoutX, readoutY);
    EXPECT_TRUE(panelsAgree("program-list"));
}

// A click on a slider's track is an edit in the port's natural unit, between touch brackets;
// the plug-in takes it as that parameter's new value.
TEST_F(Lv2Panel, AClickOnASliderWritesItsPortBetweenTouches) {
    ASSERT_NO_FATAL_FAILURE(openBoth());
    ASSERT_TRUE(panelsAgree("before-click"));
    const int freq = paramIndex(Param::FilterFreq);
    const ControlPlace *place = nullptr;
    for (const ControlPlace &p : kEditorLayout) {
        if (p.parameter == Param::FilterFreq && p.kind == ControlKind::Slider)
            place = &p;
    }
    ASSERT_NE(place, nullptr);
    x.click(lv2Window, place->x + kSliderWidth * 3 / 4, place->y + kSliderHeight / 2);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (touches.size() < 2 && std::chrono::steady_clock::now() < deadline)
        pumpOnce();
    ASSERT_GE(touches.size(), 2u);
    EXPECT_EQ(touches.front(), std::make_pair(static_cast<uint32_t>(freq), true));
    EXPECT_EQ(touches.back(), std::make_pair(static_cast<uint32_t>(freq), false));
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(writes.back().first, static_cast<uint32_t>(freq));
    const float x = writes.back().second;
    EXPECT_GT(x, 9000.0f);
    EXPECT_LT(x, 18000.0f);
    pumpOnce();
    // The instance took the port value: program 0 holds the value the port stands for.
    const std::vector<uint8_t> bank = instance->savedProperty(kLv2BankKey);
    std::vector<ProgramRecord> programs(kNumPrograms);
    int current = -1;
    ASSERT_TRUE(readChunk(bank.data(), bank.size(), ChunkKind::Bank, programs.data(), &current));
    EXPECT_EQ(programs[0].values[freq], normalisedFromPort(freq, x));
}

} // namespace

// A host that says ui:scaleFactor 2 gets the panel at 2x: the UI asks for twice the size and its
// window has it.
TEST_F(Lv2Panel, TheHostsScaleFactorOpensThePanelAtTwiceTheSize) {
    const float factor = 2.0f;
    const LV2_Options_Option options[] = {{LV2_OPTIONS_INSTANCE, 0, world.urid(LV2_UI__scaleFactor),
                                           sizeof factor, world.urid(LV2_ATOM__Float), &factor},
                                          {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
    LV2_Feature optionsFeature{LV2_OPTIONS__options, const_cast<LV2_Options_Option *>(options)};
    struct Size {
        int width = 0, height = 0;
    } asked;
    LV2UI_Resize resize{&asked, [](LV2UI_Feature_Handle handle, int width, int height) {
                            *static_cast<Size *>(handle) = {width, height};
                            return 0;
                        }};
    LV2_Feature resizeFeature{LV2_UI__resize, &resize};
    parentFeature = {LV2_UI__parent, reinterpret_cast<void *>(lv2Window)};
    mapFeature = {LV2_URID__map, world.map()};
    const LV2_Feature *features[] = {&parentFeature, &mapFeature, &optionsFeature, &resizeFeature,
                                     nullptr};
    LV2UI_Widget widget = nullptr;
    ui = descriptor->instantiate(descriptor, kLv2PluginUri, "", written, this, &widget, features);
    ASSERT_NE(ui, nullptr);
    EXPECT_EQ(asked.width, 2 * 734);
    EXPECT_EQ(asked.height, 2 * 328);
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(
        display, static_cast<Window>(reinterpret_cast<uintptr_t>(widget)), &attributes));
    EXPECT_EQ(attributes.width, 2 * 734);
    EXPECT_EQ(attributes.height, 2 * 328);
}
