// Reading the release info file: its lines, the count line and the name/value entries.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "relcheck/release_constants.h"

namespace relcheck {

class InfoLines {
public:
    InfoLines() = default;
    explicit InfoLines(std::string text);

    long long count() const { return static_cast<long long>(spans.size()); }
    // Any index outside 0..count()-1 reads as the empty text.
    std::string_view line(long long index) const;

private:
    std::string text;
    std::vector<std::pair<uint32_t, uint32_t>> spans; // offset, length
};

// Lines end at CR; an LF directly after that CR belongs to the break, any other LF is an ordinary
// character. A NUL ends its line's text; a NUL at the start of a line ends the list.
InfoLines splitInfoLines(std::string text);

// A missing, unreadable, non-regular or oversized file gives no lines.
InfoLines readInfoLines(const char *path = kInfoFileName);

// Optional sign, then decimal digits up to the first non-digit; no digits (or a leading blank)
// gives 0. Saturates instead of overflowing.
long long parseCount(std::string_view line);

struct EntryFields {
    std::string_view name;
    std::string_view value;
};

// Splits at the first colon: the name before it, at most 8 characters of value after it. With no
// colon the name is the whole line and the value its first 8 characters. Nothing is trimmed.
EntryFields splitEntry(std::string_view line);

std::string removeChars(std::string_view text, std::string_view set);

// Removes leading and trailing characters with codes 32 and below.
std::string trimText(std::string_view text);

} // namespace relcheck
