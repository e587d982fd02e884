// The editor in a real Win32 window (under Wine on Xvfb in CI), driven as a Windows host drives
// it: the built brumvex.dll loaded through its entry point, a top-level window of the host's as
// the parent, messages and effEditIdle pumped on the host's thread, the user's pointer and wheel
// through SendInput, the screen read back with BitBlt.
#include <windows.h>

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "editor_window_checks.h"
#include "tests/support/screen_pixels_win32.h"

using namespace brumvex;
using namespace editor_test;

namespace {

constexpr wchar_t kEditorClass[] = L"BrumvexEditorWindow";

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

class EditorWindowWin32 : public EditorWindowHost {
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
        hostParent = hostWindow;
        ASSERT_NO_FATAL_FAILURE(loadPlugin());
    }

    void TearDown() override {
        unloadPlugin();
        if (hostWindow && IsWindow(hostWindow))
            DestroyWindow(hostWindow);
        dispatchMessages();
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

    void dispatchMessages() {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }

    // Messages dispatched and the editor idled until this thread's queue holds nothing, paints
    // included. This thread owns the host's windows and the editor's, and SendInput and
    // SetCursorPos queue their messages to it before they return: an empty queue means every
    // input made before was handled.
    void pump() override {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            dispatchMessages();
            if (effect)
                dispatch(effEditIdle);
            if (HIWORD(GetQueueStatus(QS_ALLINPUT)) == 0)
                return;
            if (std::chrono::steady_clock::now() >= deadline) {
                ADD_FAILURE() << "the host's queue did not empty within 20 s";
                return;
            }
        }
    }

    RgbImage screenshot() override {
        pump();
        RgbImage image;
        image.width = kWidth;
        image.height = kHeight;
        for (uint32_t p : readPixels(hostWindow, 0, 0, kWidth, kHeight))
            image.pixels.push_back(0xFF000000u | p);
        return image;
    }

    // A real pointer: the cursor moved to host window coordinates, buttons and wheel through
    // SendInput.
    void pointerTo(int px, int py) override {
        POINT p{px, py};
        ClientToScreen(hostWindow, &p);
        SetCursorPos(p.x, p.y);
        pump();
    }
    void send(DWORD flags, DWORD data = 0) {
        INPUT input{};
        input.type = INPUT_MOUSE;
        input.mi.dwFlags = flags;
        input.mi.mouseData = data;
        SendInput(1, &input, sizeof input);
        pump();
    }
    void leftButton(bool down) override { send(down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP); }
    void wheelTowardsUser() override { send(MOUSEEVENTF_WHEEL, static_cast<DWORD>(-WHEEL_DELTA)); }

    HWND hostWindow = nullptr;
};

TEST_F(EditorWindowWin32, OpensAsAChildOfTheHostWindowAndShowsThePanel) {
    ASSERT_NO_FATAL_FAILURE(checkEditorRect());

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
    RgbImage expected;
    ASSERT_NO_FATAL_FAILURE(drawHeadless(expected));
    EXPECT_EQ(differentPixels(shot, expected, 0xFFFFFF), 0)
        << "the screenshot is in " << ::testing::TempDir();

    // Covered and uncovered again: WM_PAINT puts the panel back.
    HWND cover = makeHostWindow(0);
    pump();
    DestroyWindow(cover);
    SetForegroundWindow(hostWindow);
    EXPECT_EQ(differentPixels(screenshot(), expected, 0xFFFFFF), 0) << "after being covered";

    dispatch(effEditClose);
    EXPECT_TRUE(children(hostWindow).empty()) << "close destroys the window";
}

TEST_F(EditorWindowWin32, ADragAndTheWheelReachTheHostBetweenEditBrackets) {
    ASSERT_NO_FATAL_FAILURE(
        checkADragReachesTheHostBetweenEditBrackets("editor_window_win32_dragged.png"));

    // A drag that leaves the window keeps the slider: the mouse is captured until release.
    takeEvents();
    drag(443 + 51 + 3, 90, kWidth + 40, 95, 4);
    const std::vector<HostEvent> events = takeEvents();
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[events.size() - 2], (HostEvent{audioMasterAutomate, 19, 1.0f}));
    EXPECT_EQ(events.back(), (HostEvent{audioMasterEndEdit, 19, 0.0f}));

    checkTheWheelStepsTheMenuUnderThePointer();
}

TEST_F(EditorWindowWin32, AMenuOpensItsListAndAClickPicks) {
    checkAMenuOpensItsListAndAClickPicks("editor_window_win32_menu.png");
}

TEST_F(EditorWindowWin32, HostChangesFromAnotherThreadShowAtIdle) {
    checkHostChangesFromAnotherThreadShowAtIdle();
}

TEST_F(EditorWindowWin32, AutomatedIdlesShowWhatAWholePaintShows) {
    checkAutomatedIdlesShowWhatAWholePaintShows();
}

TEST_F(EditorWindowWin32, OddHostCallOrdersHaveDefinedAnswers) {
    checkEditorCallsWithoutAWindow();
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
    pump();
    send(MOUSEEVENTF_LEFTDOWN);
    DestroyWindow(second);
    pump();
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
    ASSERT_NO_FATAL_FAILURE(loadPlugin());
    ASSERT_TRUE(openEditor(hostWindow));
    pump();
    EXPECT_EQ(children(hostWindow).size(), 1u);
}
