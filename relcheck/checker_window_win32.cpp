// The checker window on Win32: the only file of relcheck.exe that knows the window system. A
// black, topmost, fixed-size window of 472 x 70 client pixels with the status label on top and
// the CHECK button filling the rest, where a failed check then tells what failed; the log goes to
// a hidden edit box and, when there is a console, to standard output.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/wide_text.h"
#include "relcheck/checker_window.h"
#include "relcheck/start_up.h"
#include "relcheck/verification.h"

namespace brumvex::relcheck {

namespace {

constexpr int kClientWidth = 472;
constexpr int kClientHeight = 70;
constexpr int kButtonId = 1;
constexpr wchar_t kClassName[] = L"MERvOCrcChecker";

// The info file's texts are bytes: UTF-8 where they are valid UTF-8 (mkinfo writes that), else
// the Windows-1252 bytes the release format was made with.
std::wstring displayText(std::string_view text) {
    const int size = static_cast<int>(text.size());
    const int wide =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    if (wide > 0 || size == 0)
        return brumvex::widen(text);
    std::wstring out(
        static_cast<size_t>(MultiByteToWideChar(1252, 0, text.data(), size, nullptr, 0)), L'\0');
    MultiByteToWideChar(1252, 0, text.data(), size, out.data(), static_cast<int>(out.size()));
    return out;
}

// The "Terminal" face where the system has one, else the nearest fixed-pitch font.
HFONT terminalFont() {
    LOGFONTW font{};
    font.lfHeight = 12;
    font.lfCharSet = DEFAULT_CHARSET;
    font.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
    lstrcpyW(font.lfFaceName, L"Terminal");
    return CreateFontIndirectW(&font);
}

class Win32CheckerWindow : public CheckerWindow {
public:
    explicit Win32CheckerWindow(HINSTANCE instance);
    ~Win32CheckerWindow() override;
    Win32CheckerWindow(const Win32CheckerWindow &) = delete;
    Win32CheckerWindow &operator=(const Win32CheckerWindow &) = delete;

    void hideCheckButton() override { ShowWindow(button, SW_HIDE); }
    void clearLog() override { SetWindowTextW(memo, L""); }
    void appendLog(std::string_view text) override {
        const int end = GetWindowTextLengthW(memo);
        SendMessageW(memo, EM_SETSEL, end, end);
        SendMessageW(memo, EM_REPLACESEL, FALSE,
                     reinterpret_cast<LPARAM>(displayText(text).c_str()));
    }
    void setStatus(std::string_view text, Rgb colour) override {
        statusColour = RGB(colour.r, colour.g, colour.b);
        SetWindowTextW(status, displayText(text).c_str());
        InvalidateRect(status, nullptr, TRUE);
    }
    void showFailure(std::string_view text) override {
        // The label breaks lines at CR LF.
        std::wstring lines;
        for (wchar_t c : displayText(text)) {
            if (c == L'\n')
                lines.push_back(L'\r');
            lines.push_back(c);
        }
        SetWindowTextW(failure, lines.c_str());
        // Centred in the button's place, as the label cannot centre more than one line itself.
        const int count = 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
        const int height = std::min(count * lineHeight, kClientHeight - statusHeight);
        MoveWindow(failure, 0, statusHeight + (kClientHeight - statusHeight - height) / 2,
                   kClientWidth, height, FALSE);
        ShowWindow(failure, SW_SHOW);
        InvalidateRect(failure, nullptr, TRUE);
    }

    bool created() const { return form != nullptr; }
    // The start-up check found no info file.
    void infoMissing() { exitCode = exitCodeOf(CheckOutcome::Verdict::CannotCheck); }
    // Shows the window until it is closed; the exit code of the last verdict shown.
    int run();

private:
    static LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    HWND form = nullptr;
    HWND status = nullptr;
    HWND button = nullptr;
    HWND failure = nullptr;
    HWND memo = nullptr;
    HFONT font = nullptr;
    HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    COLORREF statusColour = RGB(255, 255, 255);
    int statusHeight = 0;
    int lineHeight = 0;
    int exitCode = 0;
};

Win32CheckerWindow::Win32CheckerWindow(HINSTANCE instance) {
    // The icon named "MERVO.ICO" if the program carries one, else its own MAINICON.
    HICON icon = LoadIconW(instance, L"MERVO.ICO");
    if (icon == nullptr)
        icon = LoadIconW(instance, L"MAINICON");
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = procedure;
    wc.hInstance = instance;
    wc.hIcon = icon;
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)); // IDC_ARROW
    wc.hbrBackground = black;
    wc.lpszClassName = kClassName;
    if (!RegisterClassExW(&wc))
        return;

    // Caption, system menu with close, border; no minimise or maximise box, no sizing frame.
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    const DWORD exStyle = WS_EX_TOPMOST;
    RECT frame{0, 0, kClientWidth, kClientHeight};
    AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    RECT work;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const int left = work.left + (work.right - work.left - width) / 2;
    const int top = work.top + (work.bottom - work.top - height) / 2;
    form = CreateWindowExW(exStyle, kClassName, L"MERvO CRC_CHECKER", style, left, top, width,
                           height, nullptr, nullptr, instance, this);
    if (form == nullptr)
        return;
    // Also as the window's own icon, which the task bar and Alt+Tab ask the window for.
    SendMessageW(form, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    SendMessageW(form, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));

    font = terminalFont();
    HDC dc = GetDC(form);
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICW metrics;
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(form, dc);
    lineHeight = metrics.tmHeight;
    statusHeight = metrics.tmHeight + 6;

    status = CreateWindowExW(0, L"STATIC", L"MERvO CRC Checker",
                             WS_CHILD | WS_VISIBLE | SS_CENTER | SS_CENTERIMAGE | SS_NOPREFIX, 0, 0,
                             kClientWidth, statusHeight, form, nullptr, instance, nullptr);
    SendMessageW(status, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    button = CreateWindowExW(0, L"BUTTON", L"CHECK", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 0,
                             statusHeight, kClientWidth, kClientHeight - statusHeight, form,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(kButtonId)), instance,
                             nullptr);
    // What failed, where the button was: shown only under a failed verdict, in white.
    failure = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | SS_CENTER | SS_NOPREFIX, 0,
                              statusHeight, kClientWidth, kClientHeight - statusHeight, form,
                              nullptr, instance, nullptr);
    SendMessageW(failure, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    // The log memo: written, never shown; partly below the client area anyway.
    memo = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"Memo1\r\n",
                           WS_CHILD | ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL, 8, 64, 177, 46,
                           form, nullptr, instance, nullptr);
    SendMessageW(memo, EM_SETLIMITTEXT, 0, 0); // no 32 K limit for a long log
}

Win32CheckerWindow::~Win32CheckerWindow() {
    if (form)
        DestroyWindow(form);
    if (font)
        DeleteObject(font);
}

int Win32CheckerWindow::run() {
    ShowWindow(form, SW_SHOWNORMAL);
    UpdateWindow(form);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return exitCode;
}

LRESULT CALLBACK Win32CheckerWindow::procedure(HWND hwnd, UINT message, WPARAM wParam,
                                               LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto *create = reinterpret_cast<const CREATESTRUCTW *>(lParam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto *self = reinterpret_cast<Win32CheckerWindow *>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self == nullptr)
        return DefWindowProcW(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_CTLCOLORSTATIC:
        // The status label: its colour on black; what failed: white on black.
        if (reinterpret_cast<HWND>(lParam) == self->status ||
            reinterpret_cast<HWND>(lParam) == self->failure) {
            HDC dc = reinterpret_cast<HDC>(wParam);
            SetTextColor(dc, reinterpret_cast<HWND>(lParam) == self->status ? self->statusColour
                                                                            : RGB(255, 255, 255));
            SetBkColor(dc, RGB(0, 0, 0));
            return reinterpret_cast<LRESULT>(self->black);
        }
        break;
    case WM_COMMAND:
        if (LOWORD(wParam) == kButtonId && HIWORD(wParam) == BN_CLICKED) {
            self->exitCode = exitCodeOf(checkRelease(*self).verdict);
            return 0;
        }
        break;
    case WM_DESTROY:
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        self->form = nullptr;
        PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

bool hasStandardHandle(DWORD which) {
    const HANDLE handle = GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

} // namespace

int runCheckerWindow(int, char **) {
    Win32CheckerWindow window(GetModuleHandleW(nullptr));
    if (!window.created())
        return exitCodeOf(CheckOutcome::Verdict::CannotCheck);
    // The window keeps its designed size: it was fixed before the check, and it is shown only
    // when the loop starts, so the start-up check's width request is not applied.
    if (runStartupCheck(window, kInfoFileName, stderr).infoMissing)
        window.infoMissing();
    return window.run();
}

void connectStandardStreams() {
    // A window program has no console of its own: its output goes wherever the streams were sent,
    // or to the console it was started from, and nowhere otherwise.
    const bool out = hasStandardHandle(STD_OUTPUT_HANDLE);
    const bool err = hasStandardHandle(STD_ERROR_HANDLE);
    if ((out && err) || !AttachConsole(ATTACH_PARENT_PROCESS))
        return;
    std::FILE *ignored = nullptr;
    if (!out)
        ignored = std::freopen("CONOUT$", "w", stdout);
    if (!err)
        ignored = std::freopen("CONOUT$", "w", stderr);
    (void)ignored;
    SetConsoleOutputCP(CP_UTF8);
}

} // namespace brumvex::relcheck
