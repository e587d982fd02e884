// Text at the Windows boundary: our strings are UTF-8, the system's are UTF-16.
//
// File names on Windows are any sequence of 16-bit units, unpaired surrogates included; those are
// carried through UTF-8 strings as their 3-byte encodings (WTF-8), so every name the system
// hands us comes back to it unchanged.
#ifndef BRUMVEX_PLATFORM_WIDE_TEXT_H
#define BRUMVEX_PLATFORM_WIDE_TEXT_H

#include <string>
#include <string_view>

namespace brumvex {

// Malformed bytes become U+FFFD.
std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

// The name to hand to the file functions of the system: separators turned into backslashes and,
// for an absolute name, the "\\?\" form that lifts the 260-character limit. Relative names stay
// as they are (the system resolves them against the current folder, within that limit).
std::wstring systemPath(std::string_view utf8);

// The system's text for an error code, without its closing line break; "error N" when the system
// has none.
std::string systemMessage(unsigned long code);

// The file name of a loaded module (nullptr: the running program) whatever its length, or the
// empty text when it cannot be told.
std::string modulePath(void *module);

} // namespace brumvex

#endif
