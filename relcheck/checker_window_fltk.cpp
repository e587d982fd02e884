// The checker window on FLTK: the only file that knows the window kit.
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Text_Buffer.H>
#include <FL/Fl_Text_Display.H>
#include <FL/fl_draw.H>
#include <FL/x.H>
#include <X11/Xatom.h>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <strings.h>

#include "relcheck/checker_window.h"
#include "relcheck/start_up.h"
#include "relcheck/verification.h"

namespace brumvex::relcheck {

namespace {

constexpr int kClientWidth = 472;
constexpr int kClientHeight = 70;
constexpr int kStatusFontSize = 13;

// FLTK draws "@..." in labels as symbols; "@@" is a literal '@'.
std::string labelText(std::string_view text) {
    std::string label;
    for (char c : text) {
        label.push_back(c);
        if (c == '@')
            label.push_back('@');
    }
    return label;
}

// The "Terminal" face where the system has one, else the kit's fixed font (fontconfig's monospace
// face).
Fl_Font terminalFont() {
    const int count = Fl::set_fonts(nullptr);
    for (int i = FL_FREE_FONT; i < count; ++i) {
        int attributes = 0;
        const char *name = Fl::get_font_name(static_cast<Fl_Font>(i), &attributes);
        if (name && attributes == 0 && strcasecmp(name, "Terminal") == 0)
            return static_cast<Fl_Font>(i);
    }
    return FL_COURIER;
}

// Window manager hints FLTK has no call for: no minimise or maximise box, and stay on top.
void applyWindowManagerHints(Fl_Window *form) {
    Display *display = fl_display;
    const Window xid = fl_xid(form);
    if (!display || !xid)
        return;
    // Motif hints: functions move and close; decorations border, title and menu.
    const long motif[5] = {1L | 2L, 4L | 32L, 2L | 8L | 16L, 0L, 0L};
    const Atom motifAtom = XInternAtom(display, "_MOTIF_WM_HINTS", False);
    XChangeProperty(display, xid, motifAtom, motifAtom, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(motif), 5);

    // Both the property, read by a window manager that has not handled the map request yet,
    // and the message, for one that has.
    const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
    const Atom above = XInternAtom(display, "_NET_WM_STATE_ABOVE", False);
    XChangeProperty(display, xid, state, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(&above), 1);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = xid;
    event.xclient.message_type = state;
    event.xclient.format = 32;
    event.xclient.data.l[0] = 1; // add
    event.xclient.data.l[1] = static_cast<long>(above);
    event.xclient.data.l[3] = 1; // normal application
    XSendEvent(display, RootWindow(display, fl_screen), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display);
}

// FLTK's fatal errors (no display above all) leave the release unchecked: exit code 2, and a hint
// for those who only want the verdict.
void fatalError(const char *format, ...) {
    std::fputs("relcheck: ", stderr);
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stderr, format, arguments);
    va_end(arguments);
    std::fputs("\nrelcheck --check checks the release without a window.\n", stderr);
    std::exit(exitCodeOf(CheckOutcome::Verdict::CannotCheck));
}

class FltkCheckerWindow : public CheckerWindow {
public:
    FltkCheckerWindow() {
        form = new Fl_Double_Window(177, 220, kClientWidth, kClientHeight, "MERvO CRC_CHECKER");
        form->color(FL_BLACK);

        const Fl_Font font = terminalFont();
        fl_font(font, kStatusFontSize);
        const int statusHeight = fl_height() + 6;
        status = new Fl_Box(0, 0, kClientWidth, statusHeight);
        status->box(FL_FLAT_BOX);
        status->color(FL_BLACK);
        status->labelfont(font);
        status->labelsize(kStatusFontSize);
        status->labelcolor(fl_rgb_color(kWhite.r, kWhite.g, kWhite.b));
        status->align(FL_ALIGN_CENTER | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
        status->copy_label("MERvO CRC Checker");

        button =
            new Fl_Button(0, statusHeight, kClientWidth, kClientHeight - statusHeight, "CHECK");
        button->callback(onCheck, this);

        // What failed, where the button was; shown only under a failed verdict.
        failure = new Fl_Box(0, statusHeight, kClientWidth, kClientHeight - statusHeight);
        failure->box(FL_FLAT_BOX);
        failure->color(FL_BLACK);
        failure->labelfont(font);
        failure->labelsize(kStatusFontSize);
        failure->labelcolor(fl_rgb_color(kWhite.r, kWhite.g, kWhite.b));
        failure->align(FL_ALIGN_CENTER | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
        failure->hide();

        // The log memo: written, never shown.
        log = new Fl_Text_Buffer();
        memo = new Fl_Text_Display(8, 64, 177, 46);
        memo->buffer(log);
        memo->hide();
        log->text("Memo1\r\n");

        form->end();
        form->position((Fl::w() - kClientWidth) / 2, (Fl::h() - kClientHeight) / 2);
        form->size_range(kClientWidth, kClientHeight, kClientWidth, kClientHeight);
    }

    ~FltkCheckerWindow() override {
        delete form;
        delete log;
    }

    FltkCheckerWindow(const FltkCheckerWindow &) = delete;
    FltkCheckerWindow &operator=(const FltkCheckerWindow &) = delete;

    void hideCheckButton() override {
        button->hide();
        form->redraw();
    }

    void clearLog() override { log->text(""); }

    void appendLog(std::string_view text) override { log->append(std::string(text).c_str()); }

    void setStatus(std::string_view text, Rgb colour) override {
        status->labelcolor(fl_rgb_color(colour.r, colour.g, colour.b));
        status->copy_label(labelText(text).c_str());
        status->redraw();
    }

    void showFailure(std::string_view text) override {
        failure->copy_label(labelText(text).c_str());
        failure->show();
        form->redraw();
    }

    // Shows the window until it is closed; the exit code of the last verdict shown.
    int run() {
        form->show();
        applyWindowManagerHints(form);
        Fl::run();
        return exitCode;
    }

    // The start-up check found no info file.
    void infoMissing() { exitCode = exitCodeOf(CheckOutcome::Verdict::CannotCheck); }

private:
    static void onCheck(Fl_Widget *, void *self) {
        auto *window = static_cast<FltkCheckerWindow *>(self);
        window->exitCode = exitCodeOf(checkRelease(*window).verdict);
    }

    Fl_Double_Window *form;
    Fl_Box *status;
    Fl_Box *failure;
    Fl_Button *button;
    Fl_Text_Display *memo;
    Fl_Text_Buffer *log;
    int exitCode = 0;
};

} // namespace

int runCheckerWindow(int, char **) {
    Fl::fatal = fatalError;
    fl_open_display();
    FltkCheckerWindow window;
    // The window keeps its designed size: FLTK shows it only when the loop starts, so the
    // start-up check's width request is not applied.
    if (runStartupCheck(window, kInfoFileName, stderr).infoMissing)
        window.infoMissing();
    return window.run();
}

void connectStandardStreams() {
    // A program on X11 inherits its standard streams wherever it was started.
}

} // namespace brumvex::relcheck
