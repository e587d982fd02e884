// The editor in a real Win32 window (under Wine on Xvfb in CI), driven as a Windows host drives
// it: the built brumvex.dll loaded through its entry point, a top-level window of the host's as
// the parent, messages and effEditIdle pumped on the host's thread, the user's pointer and wheel
// through SendInput, the screen read back with BitBlt.
#include <windows.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "editor/kit/frame.h"
#include "editor/synth_editor.h"
#include "editor_fixture.h"
#include "tests/plugin/plugin_host.h"

using namespace brumvex;
using namespace editor_test;

namespace {

constexpr int kWidth = 734;
constexpr int kHeight = 328;
constexpr wchar_t kEditorClass[] = L"BrumvexEditorWindow";

std::mutex gEventsLock;
std::vector<HostEvent> gEvents;

intptr_t VSTCALLBACK windowTestHost(AEffect *, int32_t opcode, int32_t index, intptr_t, void *,
                                    float opt) {
    if (opcode == audioMasterVersion)
        return 2400;
    if (opcode == audioMasterAutomate || opcode == audioMasterBeginEdit ||
        opcode == audioMasterEndEdit) {
        std::lock_guard<std::mutex> guard(gEventsLock);
        gEvents.push_back({opcode, index, opcode == audioMasterAutomate ? opt : 0.0f});
    }
    return 0;
}

std::vector<HostEvent> takeEvents() {
    std::lock_guard<std::mutex> guard(gEventsLock);
    std::vector<HostEvent> out;
    out.swap(gEvents);
    return out;
}

LRESULT CALLBACK hostProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

std::vector<HWND> children(HWND parent) {
    std::vector<HWND> out;
    for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        out.push_back(child);
    return out;
}

std::wstring classOf(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

} // namespace

class EditorWindowWin32 : public ::testing::Test {
protected:
    void SetUp() override {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = hostProcedure;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        wc.lpszClassName = L"BrumvexTestHost";
        RegisterClassExW(&wc);
        hostWindow = makeHostWindow(0);
        library = std::make_unique<PluginLibrary>();
        ASSERT_TRUE(library->loaded());
        VstPluginMainProc entry = library->entry("VSTPluginMain");
        ASSERT_NE(entry, nullptr);
        effect = entry(windowTestHost);
        ASSERT_NE(effect, nullptr);
        dispatch(effOpen);
        takeEvents();
    }

    void TearDown() override {
        if (effect)
            dispatch(effClose);
        effect = nullptr;
        library.reset();
        if (hostWindow && IsWindow(hostWindow))
            DestroyWindow(hostWindow);
        pump(20);
    }

    // A host window whose client area is the editor's size, at the screen's top left corner.
    HWND makeHostWindow(int offset) {
        RECT frame{0, 0, kWidth, kHeight};
        AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0);
        HWND w = CreateWindowExW(0, L"BrumvexTestHost", L"Brumvex editor test host",
                                 WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, offset, offset,
                                 frame.right - frame.left, frame.bottom - frame.top, nullptr,
                                 nullptr, GetModuleHandleW(nullptr), nullptr);
        ShowWindow(w, SW_SHOWNORMAL);
        SetForegroundWindow(w);
        UpdateWindow(w);
        return w;
    }

    intptr_t dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void *ptr = nullptr,
                      float opt = 0.0f) {
        return effect->dispatcher(effect, opcode, index, value, ptr, opt);
    }

    bool openEditor(HWND parent) { return dispatch(effEditOpen, 0, 0, parent) == 1; }

    // The host's GUI loop for a while: messages dispatched, the editor idled.
    void pump(int ms = 120) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < deadline) {
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
            if (effect)
                dispatch(effEditIdle);
            Sleep(4);
        }
    }

    // The host window's client area as the screen shows it.
    RgbImage screenshot() {
        pump(80);
        HDC window = GetDC(hostWindow);
        HDC memory = CreateCompatibleDC(window);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = kWidth;
        info.bmiHeader.biHeight = -kHeight;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void *bits = nullptr;
        HBITMAP bitmap = CreateDIBSection(window, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        HGDIOBJ old = SelectObject(memory, bitmap);
        BitBlt(memory, 0, 0, kWidth, kHeight, window, 0, 0, SRCCOPY);
        GdiFlush();
        RgbImage image;
        image.width = kWidth;
        image.height = kHeight;
        const auto *pixels = static_cast<const uint32_t *>(bits);
        for (int i = 0; i < kWidth * kHeight; ++i)
            image.pixels.push_back(0xFF000000u | (pixels[i] & 0xFFFFFFu));
        SelectObject(memory, old);
        DeleteObject(bitmap);
        DeleteDC(memory);
        ReleaseDC(hostWindow, window);
        return image;
    }

    // A real pointer: the cursor moved to host window coordinates, buttons and wheel through
    // SendInput.
    void pointerTo(int px, int py) {
        POINT p{px, py};
        ClientToScreen(hostWindow, &p);
        SetCursorPos(p.x, p.y);
        pump(30);
    }
    void send(DWORD flags, DWORD data = 0) {
        INPUT input{};
        input.type = INPUT_MOUSE;
        input.mi.dwFlags = flags;
        input.mi.mouseData = data;
        SendInput(1, &input, sizeof input);
        pump(30);
    }
    // After the last input of a gesture, time for a busy machine to deliver it.
    void click() {
        send(MOUSEEVENTF_LEFTDOWN);
        send(MOUSEEVENTF_LEFTUP);
        pump(120);
    }
    void drag(int fromX, int fromY, int toX, int toY, int steps) {
        pointerTo(fromX, fromY);
        send(MOUSEEVENTF_LEFTDOWN);
        for (int i = 1; i <= steps; ++i)
            pointerTo(fromX + (toX - fromX) * i / steps, fromY + (toY - fromY) * i / steps);
        send(MOUSEEVENTF_LEFTUP);
        pump(120);
    }

    HWND hostWindow = nullptr;
    std::unique_ptr<PluginLibrary> library;
    AEffect *effect = nullptr;
};

TEST_F(EditorWindowWin32, OpensAsAChildOfTheHostWindowAndShowsThePanel) {
    ERect *rect = nullptr;
    ASSERT_EQ(dispatch(effEditGetRect, 0, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->right - rect->left, kWidth);
    EXPECT_EQ(rect->bottom - rect->top, kHeight);
    EXPECT_TRUE(effect->flags & effFlagsHasEditor);

    ASSERT_TRUE(openEditor(hostWindow));
    pump();
    const std::vector<HWND> editorWindows = children(hostWindow);
    ASSERT_EQ(editorWindows.size(), 1u);
    EXPECT_EQ(classOf(editorWindows[0]), kEditorClass);
    EXPECT_TRUE(GetWindowLongW(editorWindows[0], GWL_STYLE) & WS_CHILD);
    RECT client;
    GetClientRect(editorWindows[0], &client);
    EXPECT_EQ(client.right, kWidth);
    EXPECT_EQ(client.bottom, kHeight);
    EXPECT_TRUE(IsWindowVisible(editorWindows[0]));

    // The window shows exactly what the editor draws headless for the same program.
    const RgbImage shot = screenshot();
    shot.writePng(::testing::TempDir() + "editor_window_win32.png");
    SynthEffect local(HostRecorder::callback);
    local.setProgram(0);
    brumvex::SynthEditor *headless =
        new brumvex::SynthEditor(&local, local.getWaveNames(), local.getWaveCount(), nullptr);
    static int parent;
    ASSERT_TRUE(headless->open(&parent));
    headless->idle();
    const brumvex::CFrame *frame = headless->getFrame();
    const RgbImage expected(frame->getWidth(), frame->getHeight(), frame->getPixels());
    int different = 0;
    for (size_t i = 0; i < shot.pixels.size(); ++i)
        different += (shot.pixels[i] & 0xFFFFFF) != (expected.pixels[i] & 0xFFFFFF);
    EXPECT_EQ(different, 0) << "the screenshot is in " << ::testing::TempDir();

    // Covered and uncovered again: WM_PAINT puts the panel back.
    HWND cover = makeHostWindow(0);
    pump(60);
    DestroyWindow(cover);
    SetForegroundWindow(hostWindow);
    const RgbImage repainted = screenshot();
    different = 0;
    for (size_t i = 0; i < repainted.pixels.size(); ++i)
        different += (repainted.pixels[i] & 0xFFFFFF) != (expected.pixels[i] & 0xFFFFFF);
    EXPECT_EQ(different, 0) << "after being covered";

    dispatch(effEditClose);
    EXPECT_TRUE(children(hostWindow).empty()) << "close destroys the window";
}

TEST_F(EditorWindowWin32, ADragAndTheWheelReachTheHostBetweenEditBrackets) {
    // Filter Freq's slider: 443..518 x 83..97.
    effect->setParameter(effect, 19, 0.25f);
    ASSERT_TRUE(openEditor(hostWindow));
    pump();
    takeEvents();
    const RgbImage before = screenshot();
    drag(443 + 17 + 3, 90, 443 + 17 + 3 + 34, 95, 6);
    std::vector<HostEvent> events = takeEvents();
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front(), (HostEvent{audioMasterBeginEdit, 19, 0.0f}));
    EXPECT_EQ(events.back(), (HostEvent{audioMasterEndEdit, 19, 0.0f}));
    for (size_t i = 1; i + 1 < events.size(); ++i)
        EXPECT_EQ(events[i].opcode, audioMasterAutomate);
    EXPECT_EQ(events[events.size() - 2], (HostEvent{audioMasterAutomate, 19, 0.75f}));
    EXPECT_EQ(effect->getParameter(effect, 19), 0.75f);
    const RgbImage after = screenshot();
    EXPECT_EQ(handleLeftInImage(before, brumvex::CRect(443, 83, 518, 97)), 443 + 17);
    EXPECT_EQ(handleLeftInImage(after, brumvex::CRect(443, 83, 518, 97)), 443 + 51);
    after.writePng(::testing::TempDir() + "editor_window_win32_dragged.png");

    // A drag that leaves the window keeps the slider: the mouse is captured until release.
    takeEvents();
    drag(443 + 51 + 3, 90, kWidth + 40, 95, 4);
    events = takeEvents();
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[events.size() - 2], (HostEvent{audioMasterAutomate, 19, 1.0f}));
    EXPECT_EQ(events.back(), (HostEvent{audioMasterEndEdit, 19, 0.0f}));

    // The wheel towards the user over the first LFO's target menu steps to the next entry.
    effect->setParameter(effect, 3, 2.0f / 7.0f);
    pump();
    takeEvents();
    pointerTo(230, 190);
    send(MOUSEEVENTF_WHEEL, static_cast<DWORD>(-WHEEL_DELTA));
    pump(120);
    events = takeEvents();
    const std::vector<HostEvent> expected = {{audioMasterBeginEdit, 3, 0.0f},
                                             {audioMasterAutomate, 3, 3.0f / 7.0f},
                                             {audioMasterEndEdit, 3, 0.0f}};
    EXPECT_EQ(events, expected);
    EXPECT_TRUE(
        showsText(screenshot(), brumvex::CRect(205, 185, 280, 199), 103, "osc 2 vol", true));
}

TEST_F(EditorWindowWin32, AMenuOpensItsListAndAClickPicks) {
    ASSERT_TRUE(openEditor(hostWindow));
    pump();
    takeEvents();
    // The second oscillator's wave menu at 203, 52; its list opens below it.
    pointerTo(230, 59);
    click();
    const RgbImage listShown = screenshot();
    listShown.writePng(::testing::TempDir() + "editor_window_win32_menu.png");
    // Entry 8 ("square20") is the ninth row of 14 pixels below the menu's box.
    pointerTo(230, 66 + 1 + 8 * 14 + 7);
    click();
    const std::vector<HostEvent> expected = {{audioMasterBeginEdit, 26, 0.0f},
                                             {audioMasterAutomate, 26, 0.8f},
                                             {audioMasterEndEdit, 26, 0.0f}};
    EXPECT_EQ(takeEvents(), expected);
    EXPECT_EQ(effect->getParameter(effect, 26), 0.8f);
    EXPECT_TRUE(showsText(screenshot(), brumvex::CRect(203, 52, 278, 66), 103, "square20", true));
}

TEST_F(EditorWindowWin32, HostChangesFromAnotherThreadShowAtIdle) {
    ASSERT_TRUE(openEditor(hostWindow));
    pump();
    std::thread automation([this] { effect->setParameter(effect, 33, 1.0f); });
    automation.join();
    pump();
    EXPECT_EQ(handleLeftInImage(screenshot(), brumvex::CRect(575, 278, 650, 292)), 575 + 68);
}

TEST_F(EditorWindowWin32, OddHostCallOrdersHaveDefinedAnswers) {
    // Idle and close before any open.
    dispatch(effEditIdle);
    dispatch(effEditClose);
    // A null parent and a handle that is no window.
    EXPECT_EQ(dispatch(effEditOpen, 0, 0, nullptr), 0);
    EXPECT_EQ(dispatch(effEditOpen, 0, 0, reinterpret_cast<void *>(uintptr_t{0x3ffffe})), 0);
    pump(20);
    // Two opens without a close: one window, in the second parent.
    const HWND second = makeHostWindow(40);
    ASSERT_TRUE(openEditor(hostWindow));
    ASSERT_TRUE(openEditor(second));
    pump();
    EXPECT_TRUE(children(hostWindow).empty());
    EXPECT_EQ(children(second).size(), 1u);
    // The host destroys its window, and ours with it, while a drag is under way, before
    // closing the editor.
    SetForegroundWindow(second);
    POINT p{470, 90};
    ClientToScreen(second, &p);
    SetCursorPos(p.x, p.y);
    pump(30);
    send(MOUSEEVENTF_LEFTDOWN);
    DestroyWindow(second);
    pump(40);
    send(MOUSEEVENTF_LEFTUP);
    dispatch(effEditClose);
    ASSERT_TRUE(openEditor(hostWindow));
    pump();
    EXPECT_EQ(children(hostWindow).size(), 1u);
    // The effect closed with its editor open: the window goes first.
    dispatch(effClose);
    effect = nullptr;
    EXPECT_TRUE(children(hostWindow).empty());
}

// The window class belongs to the library: registered by its first window, gone when it unloads,
// so that a later copy of the plug-in registers its own.
TEST_F(EditorWindowWin32, TheWindowClassGoesWithTheLibrary) {
    ASSERT_TRUE(openEditor(hostWindow));
    pump();
    const std::vector<HWND> editorWindows = children(hostWindow);
    ASSERT_EQ(editorWindows.size(), 1u);
    const HINSTANCE module =
        reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(editorWindows[0], GWLP_HINSTANCE));
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    EXPECT_TRUE(GetClassInfoExW(module, kEditorClass, &wc));
    dispatch(effEditClose);
    dispatch(effClose);
    effect = nullptr;
    library.reset();
    EXPECT_FALSE(GetClassInfoExW(module, kEditorClass, &wc)) << "still registered after unload";

    // A new copy opens its window as the first did.
    library = std::make_unique<PluginLibrary>();
    effect = library->entry("VSTPluginMain")(windowTestHost);
    ASSERT_NE(effect, nullptr);
    dispatch(effOpen);
    ASSERT_TRUE(openEditor(hostWindow));
    pump();
    EXPECT_EQ(children(hostWindow).size(), 1u);
}
