// Text at the Windows boundary: UTF-8 (with unpaired surrogates as WTF-8) to UTF-16 and back.
#include "platform/wide_text.h"

#include <windows.h>

namespace brumvex {

namespace {

// Pushed once for each malformed or cut-short sequence, however many bytes that sequence took.
constexpr wchar_t kReplacement = 0xFFFD;

// Code points from 0x10000 up become a surrogate pair. For example, U+1F600 less 0x10000 is
// 0xF600, giving 0xD800 + 0x3D = 0xD83D, then 0xDC00 + 0x200 = 0xDE00. Smaller values, lone
// surrogates included, go out as one unit, which is how a WTF-8 name gets its unpaired surrogate
// back.
void putCodePoint(std::wstring &out, unsigned long cp) {
    if (cp >= 0x10000) {
        cp -= 0x10000;
        out.push_back(static_cast<wchar_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<wchar_t>(0xDC00 + (cp & 0x3FF)));
    } else {
        out.push_back(static_cast<wchar_t>(cp));
    }
}

// Picks 1 to 4 bytes by the size of cp. Surrogate values 0xD800..0xDFFF take the 3-byte branch
// like any other BMP value. For example, U+00E9 becomes 0xC3 0xA9.
void putUtf8(std::string &out, unsigned long cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

} // namespace

std::wstring widen(std::string_view text) {
    std::wstring out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        int extra = 0;
        unsigned long cp = 0;
        unsigned long least = 0;
        // The lead byte sets how many continuation bytes follow, and the least code point that
        // length may carry. With that bound, an overlong form such as C0 80 for U+0000 gets a
        // replacement instead.
        if (lead < 0x80) {
            cp = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1;
            cp = lead & 0x1F;
            least = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2;
            cp = lead & 0x0F;
            least = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3;
            cp = lead & 0x07;
            least = 0x10000;
        } else {
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        size_t j = 1;
        // j counts the bytes taken, the lead included. It stops at the first byte that is not a
        // continuation byte, so that byte starts the next sequence. For example, E2 82 41 gives
        // one replacement for E2 82, then 'A'.
        for (; j <= static_cast<size_t>(extra); ++j) {
            if (i + j >= text.size() || (static_cast<unsigned char>(text[i + j]) & 0xC0) != 0x80)
                break;
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + j]) & 0x3F);
        }
        // 3-byte encodings of surrogates (ED A0 80 is 0xD800) pass this test and reach
        // putCodePoint as single units, as WTF-8 needs.
        if (j <= static_cast<size_t>(extra) || cp < least || cp > 0x10FFFF) {
            // Overlong, cut short or beyond Unicode: one replacement for the bytes taken.
            out.push_back(kReplacement);
            i += j;
            continue;
        }
        putCodePoint(out, cp);
        i += j;
    }
    return out;
}

std::string narrow(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned long cp = static_cast<unsigned short>(text[i]);
        // A high surrogate followed by a low one joins into one code point. For example, D83D DE00
        // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. Anything else is written on its own.
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < text.size()) {
            const unsigned long low = static_cast<unsigned short>(text[i + 1]);
            if (low >= 0xDC00 && low < 0xE000) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        // An unpaired surrogate keeps its own 3-byte form.
        putUtf8(out, cp);
    }
    return out;
}

std::wstring systemPath(std::string_view utf8) {
    std::wstring path = widen(utf8);
    for (wchar_t &c : path)
        if (c == L'/')
            c = L'\\';
    // A name already in the "\\?\" form is not touched again.
    if (path.rfind(L"\\\\?\\", 0) == 0)
        return path;
    // Only "X:\..." and "\\server\..." count as absolute. "C:foo" and "\foo" depend on the current
    // drive or folder, so they stay as they are.
    const bool drive = path.size() >= 3 && path[1] == L':' && path[2] == L'\\';
    const bool unc = path.size() >= 2 && path[0] == L'\\' && path[1] == L'\\';
    if (!drive && !unc)
        return path;
    // The "\\?\" form takes the name literally: resolve "." and ".." first.
    const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0)
        return path;
    std::wstring full(needed, L'\0');
    const DWORD got = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
    if (got == 0 || got >= needed)
        return path;
    full.resize(got);
    // A UNC name keeps its server and share after the "\\?\UNC\" prefix, its own two leading
    // backslashes dropped.
    if (full.size() >= 2 && full[0] == L'\\' && full[1] == L'\\')
        return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

std::string systemMessage(unsigned long code) {
    wchar_t *text = nullptr;
    // The system allocates the text itself; it is freed with LocalFree below. Language 0 lets the
    // system choose. On failure text stays null and the "error N" form is used.
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                       FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, code, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    std::string why = text ? narrow(text) : std::string();
    if (text)
        LocalFree(text);
    // The system's texts end with a line break, and some with a space before it.
    while (!why.empty() && (why.back() == '\n' || why.back() == '\r' || why.back() == ' '))
        why.pop_back();
    return why.empty() ? "error " + std::to_string(code) : why;
}

std::string modulePath(void *module) {
    // A full buffer means the name was cut: grow until it fits (names reach 32767 units).
    std::wstring file(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(static_cast<HMODULE>(module), file.data(),
                                                static_cast<DWORD>(file.size()));
        if (length == 0)
            return std::string();
        if (length < file.size()) {
            file.resize(length);
            return narrow(file);
        }
        if (file.size() >= 0x10000)
            return std::string();
        file.resize(file.size() * 2);
    }
}

} // namespace brumvex
