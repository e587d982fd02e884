// Reading the release info file: its lines, the count line and the name/value entries.
#ifndef BRUMVEX_RELCHECK_INFO_FILE_H
#define BRUMVEX_RELCHECK_INFO_FILE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "relcheck/release_constants.h"

namespace brumvex::relcheck {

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

// Counts beyond this read as this: no info file can list that many entries, and arithmetic on
// line numbers stays far from overflow.
constexpr long long kMaxCount = 1000000000000000000LL;

// Optional sign, then decimal digits up to the first non-digit; no digits (or a leading blank)
// gives 0. Any longer run of digits saturates at kMaxCount (or -kMaxCount).
long long parseCount(std::string_view line);

// Where the checker finds its lines in an info file of L lines: the count N on the last line,
// the entries on lines L-1-N to L-2 and the info check line just before them, on line L-2-N.
// The checker and the info file writer both judge a file by this one reading.
struct InfoLayout {
    long long count = 0;
    long long firstEntry = 0;
    long long checkLine = 0;
    // Why the file cannot describe a release, or the empty text when it can: a well-formed file
    // lists at least one entry and has a line for the info check before its entries, so that
    // neither the count line nor a line outside the file stands in for a listed line.
    std::string problem;

    bool wellFormed() const { return problem.empty(); }
};

InfoLayout readInfoLayout(const InfoLines &lines);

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

// A banner line shorter than this, once its broken bars are removed, is not taken for a title.
constexpr size_t kMinBannerLength = 5;

// What the start-up check makes of the banner line. The checker shows it and the info file
// writer judges its titles by it, so that the two cannot disagree.
struct BannerReading {
    std::string cleaned; // the line without its broken bars; the window is sized by its length
    bool accepted;       // long enough to be taken for the release's title
    std::string title;   // what the checker shows when accepted: the cleaned line, trimmed
};

BannerReading readBanner(std::string_view bannerLine);

} // namespace brumvex::relcheck

#endif
