// The editor's window on Windows: a child of the host's window whose procedure hands input to the
// frame at once and paints the frame's pixels with SetDIBitsToDevice on WM_PAINT; the rectangles
// the frame redraws at idle are put the same way.
//
// Everything runs on the host's GUI thread: the window belongs to the thread that creates it in
// effEditOpen, and its messages come through that thread's message loop.
#include <windows.h>
#include <windowsx.h>

#include <atomic>
#include <cstdint>
#include <mutex>

#include "editor/kit/frame.h"
#include "editor/window/editor_window.h"

namespace brumvex {

namespace {

constexpr wchar_t kClassName[] = L"BrumvexEditorWindow";

HINSTANCE ownModule() {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                           GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&ownModule), &module);
    return module;
}

LRESULT CALLBACK windowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// The window class, registered by the first window of this module and unregistered when the
// module unloads (this object's destructor runs then). Window classes belong to the module, so two
// copies of the plug-in loaded from different files each have their own.
class WindowClass {
public:
    ~WindowClass() {
        if (registered.load())
            UnregisterClassW(kClassName, ownModule());
    }
    bool ensure() {
        std::call_once(once, [this] {
            WNDCLASSEXW wc{};
            wc.cbSize = sizeof wc;
            // No CS_HREDRAW/CS_VREDRAW: the window never changes size. CS_DBLCLKS: the second
            // press of a double-click comes as WM_LBUTTONDBLCLK, by the user's own settings.
            wc.style = CS_OWNDC | CS_DBLCLKS;
            wc.lpfnWndProc = windowProcedure;
            wc.hInstance = ownModule();
            wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)); // IDC_ARROW
            wc.lpszClassName = kClassName;
            // No background brush: WM_PAINT covers every pixel, so there is no flash.
            registered.store(RegisterClassExW(&wc) != 0);
        });
        return registered.load();
    }

private:
    std::once_flag once;
    std::atomic<bool> registered{false};
};

WindowClass windowClass;

int modifiers(WPARAM keys) {
    int buttons = 0;
    if (keys & MK_LBUTTON)
        buttons |= kLButton;
    if (keys & MK_MBUTTON)
        buttons |= kMButton;
    if (keys & MK_RBUTTON)
        buttons |= kRButton;
    if (keys & MK_SHIFT)
        buttons |= kShift;
    if (keys & MK_CONTROL)
        buttons |= kControl;
    if (GetKeyState(VK_MENU) < 0)
        buttons |= kAlt;
    return buttons;
}

// The modifier keys held now, for keyboard messages, which do not carry them.
int heldModifiers() {
    int held = 0;
    if (GetKeyState(VK_SHIFT) < 0)
        held |= kShift;
    if (GetKeyState(VK_CONTROL) < 0)
        held |= kControl;
    if (GetKeyState(VK_MENU) < 0)
        held |= kAlt;
    return held;
}

// The kit's key for a WM_KEYDOWN virtual key; Character for the keys that come as WM_CHAR or not at
// all.
CVirtualKey virtualKeyOf(WPARAM key) {
    switch (key) {
    case VK_ESCAPE:
        return CVirtualKey::Escape;
    case VK_RETURN:
        return CVirtualKey::Return;
    case VK_UP:
        return CVirtualKey::Up;
    case VK_DOWN:
        return CVirtualKey::Down;
    case VK_LEFT:
        return CVirtualKey::Left;
    case VK_RIGHT:
        return CVirtualKey::Right;
    case VK_HOME:
        return CVirtualKey::Home;
    case VK_END:
        return CVirtualKey::End;
    case VK_BACK:
        return CVirtualKey::Backspace;
    case VK_DELETE:
        return CVirtualKey::Delete;
    default:
        return CVirtualKey::Character;
    }
}

class Win32Window : public EditorWindow {
public:
    ~Win32Window() override { Win32Window::close(); }

    bool open(void *parent, int width, int height) override;
    void close() override;
    void pumpEvents(CFrame &frame) override;
    void put(const CFrame &frame, const CRect *rects, int count) override;
    uintptr_t nativeHandle() const override { return reinterpret_cast<uintptr_t>(hwnd); }
    int screenScale(void *parent) const override;

    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    // The window procedure's first message: messages arrive before CreateWindowExW returns.
    void attach(HWND window) { hwnd = window; }
    // The window is being destroyed without close: there is nothing more to draw into.
    void forget(HWND window) {
        if (window != hwnd)
            return;
        if (frame)
            frame->cancelMouse();
        hwnd = nullptr;
    }

private:
    void paint(HDC dc, const CRect &rect);
    void mouseButton(bool down, int button, WPARAM wParam, LPARAM lParam);

    HWND hwnd = nullptr;
    // The frame the editor shows in this window, known from the first idle on; messages before
    // that find none and leave a full repaint for it.
    CFrame *frame = nullptr;
    bool repaintWanted = false;
    bool trackingLeave = false;
    int width = 0;
    int height = 0;
};

bool Win32Window::open(void *parent, int w, int h) {
    close();
    const HWND parentWindow = static_cast<HWND>(parent);
    if (parentWindow == nullptr || !IsWindow(parentWindow) || w <= 0 || h <= 0 ||
        !windowClass.ensure())
        return false;
    width = w;
    height = h;
    hwnd = CreateWindowExW(0, kClassName, L"Brumvex", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0,
                           w, h, parentWindow, nullptr, ownModule(), this);
    return hwnd != nullptr;
}

void Win32Window::close() {
    // Forgotten first: the frame may be gone already, and DestroyWindow sends messages.
    frame = nullptr;
    if (hwnd == nullptr)
        return;
    const HWND window = hwnd;
    hwnd = nullptr;
    if (GetCapture() == window)
        ReleaseCapture();
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    DestroyWindow(window);
}

void Win32Window::pumpEvents(CFrame &f) {
    // Input came through the window procedure already; here the frame becomes known.
    frame = &f;
    if (repaintWanted) {
        repaintWanted = false;
        f.invalidate();
    }
}

void Win32Window::paint(HDC dc, const CRect &r) {
    // The frame's 0xAARRGGBB words are a 32-bit DIB's BGRA bytes. The DIB handed over is the
    // rectangle's rows alone, top-down, so the source needs no flipping.
    const CRect bounds(0, 0, width < frame->getPixelWidth() ? width : frame->getPixelWidth(),
                       height < frame->getPixelHeight() ? height : frame->getPixelHeight());
    const CRect rect = r.intersection(bounds);
    if (rect.isEmpty())
        return;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = frame->getPixelWidth();
    info.bmiHeader.biHeight = -rect.height();
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    const uint32_t *rows =
        frame->getPixels() + static_cast<std::size_t>(rect.top) * frame->getPixelWidth();
    SetDIBitsToDevice(dc, rect.left, rect.top, static_cast<DWORD>(rect.width()),
                      static_cast<DWORD>(rect.height()), rect.left, 0, 0,
                      static_cast<UINT>(rect.height()), rows, &info, DIB_RGB_COLORS);
}

void Win32Window::put(const CFrame &f, const CRect *rects, int count) {
    if (hwnd == nullptr || count <= 0)
        return;
    frame = const_cast<CFrame *>(&f);
    HDC dc = GetDC(hwnd);
    if (dc == nullptr)
        return;
    for (int i = 0; i < count; ++i)
        paint(dc, f.toPixels(rects[i]));
    ReleaseDC(hwnd, dc);
}

void Win32Window::mouseButton(bool down, int button, WPARAM wParam, LPARAM lParam) {
    const CPoint where = frame->toPanel(CPoint{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    if (down) {
        // Held while any button is down, so a drag past the window's edge still reaches us.
        SetCapture(hwnd);
        frame->onMouseDown(where, modifiers(wParam) | button);
    } else {
        frame->onMouseUp(where, modifiers(wParam));
        if ((wParam & (MK_LBUTTON | MK_MBUTTON | MK_RBUTTON)) == 0 && GetCapture() == hwnd)
            ReleaseCapture();
    }
}

LRESULT Win32Window::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        if (frame)
            paint(dc, CRect(ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right, ps.rcPaint.bottom));
        else
            repaintWanted = true;
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        return 1;
    case WM_MOUSEACTIVATE:
        // Clicks reach the panel without the host's window first taking them as activation.
        return MA_ACTIVATE;
    default:
        break;
    }
    if (frame == nullptr)
        return DefWindowProcW(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_LBUTTONDOWN:
        mouseButton(true, kLButton, wParam, lParam);
        return 0;
    case WM_LBUTTONDBLCLK:
        mouseButton(true, kLButton | kDoubleClick, wParam, lParam);
        return 0;
    case WM_MBUTTONDOWN:
        mouseButton(true, kMButton, wParam, lParam);
        return 0;
    case WM_RBUTTONDOWN:
        mouseButton(true, kRButton, wParam, lParam);
        return 0;
    case WM_LBUTTONUP:
    case WM_MBUTTONUP:
    case WM_RBUTTONUP:
        mouseButton(false, 0, wParam, lParam);
        return 0;
    case WM_MOUSEMOVE: {
        if (!trackingLeave) {
            TRACKMOUSEEVENT track{};
            track.cbSize = sizeof track;
            track.dwFlags = TME_LEAVE;
            track.hwndTrack = hwnd;
            trackingLeave = TrackMouseEvent(&track) != 0;
        }
        frame->onMouseMoved(frame->toPanel(CPoint{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}),
                            modifiers(wParam));
        return 0;
    }
    case WM_MOUSELEAVE:
        trackingLeave = false;
        frame->onMouseExited();
        return 0;
    case WM_CAPTURECHANGED:
        // Someone else took the mouse (a message box, the host): the press under way ends.
        if (reinterpret_cast<HWND>(lParam) != hwnd)
            frame->cancelMouse();
        return 0;
    case WM_MOUSEWHEEL: {
        // The wheel's position comes in screen coordinates; a notch is 120.
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ScreenToClient(hwnd, &p);
        const float notches = static_cast<float>(GET_WHEEL_DELTA_WPARAM(wParam)) / WHEEL_DELTA;
        frame->onWheel(frame->toPanel(CPoint{p.x, p.y}), notches,
                       modifiers(GET_KEYSTATE_WPARAM(wParam)));
        return 0;
    }
    case WM_KEYDOWN: {
        // Keys reach a child window while it has the keyboard focus; characters follow as
        // WM_CHAR once the host's loop has translated the key.
        const CVirtualKey key = virtualKeyOf(wParam);
        if (key != CVirtualKey::Character && frame->onKeyDown(CKeyEvent{key, 0, heldModifiers()}))
            return 0;
        break;
    }
    case WM_CHAR:
        if (wParam >= 32 && wParam <= 126 &&
            frame->onKeyDown(
                CKeyEvent{CVirtualKey::Character, static_cast<uint32_t>(wParam), heldModifiers()}))
            return 0;
        break;
    default:
        break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT CALLBACK windowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto *create = reinterpret_cast<const CREATESTRUCTW *>(lParam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto *window = reinterpret_cast<Win32Window *>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (window == nullptr)
        return DefWindowProcW(hwnd, message, wParam, lParam);
    if (message == WM_NCCREATE) {
        window->attach(hwnd);
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    if (message == WM_DESTROY) {
        // The host destroyed its window, and ours with it, before closing the editor.
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        window->forget(hwnd);
        return 0;
    }
    return window->handle(message, wParam, lParam);
}

int Win32Window::screenScale(void *parent) const {
    UINT dpi = 0;
    const HWND window = static_cast<HWND>(parent);
    // GetDpiForWindow came with Windows 10 1607; older systems have one DPI for every window.
    using GetDpiForWindowFunction = UINT(WINAPI *)(HWND);
    const FARPROC found = GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow");
    if (window != nullptr && IsWindow(window) && found != nullptr)
        dpi =
            reinterpret_cast<GetDpiForWindowFunction>(reinterpret_cast<void (*)()>(found))(window);
    if (dpi == 0) {
        HDC screen = GetDC(nullptr);
        if (screen != nullptr) {
            dpi = static_cast<UINT>(GetDeviceCaps(screen, LOGPIXELSX));
            ReleaseDC(nullptr, screen);
        }
    }
    return dpi >= 144 ? 2 : 1;
}

} // namespace

std::unique_ptr<EditorWindow> createPlatformWindow() {
    return std::make_unique<Win32Window>();
}

} // namespace brumvex
