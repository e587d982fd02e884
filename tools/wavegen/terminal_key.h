// The info print's pause: a key read without echo, only when a person sits at a terminal.
#ifndef BRUMVEX_TOOLS_WAVEGEN_TERMINAL_KEY_H
#define BRUMVEX_TOOLS_WAVEGEN_TERMINAL_KEY_H

namespace brumvex {

bool inputIsTerminal();
// Waits for one key, not echoed. Precondition: inputIsTerminal().
void waitForKey();

} // namespace brumvex

#endif
