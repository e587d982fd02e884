// The info print's pause on a POSIX terminal: raw mode for one byte.
#include "tools/wavegen/terminal_key.h"

#include <cerrno>
#include <termios.h>
#include <unistd.h>

namespace brumvex {

bool inputIsTerminal() {
    return isatty(STDIN_FILENO) != 0;
}

void waitForKey() {
    termios saved;
    if (tcgetattr(STDIN_FILENO, &saved) != 0)
        return;
    termios raw = saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0)
        return;
    char key;
    while (read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
    }
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}

} // namespace brumvex
