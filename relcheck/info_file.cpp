// Reading the release info file: its lines, the count line and the name/value entries.
#include "relcheck/info_file.h"

#include "relcheck/file_checks.h"

namespace brumvex::relcheck {

namespace {
// Width of an entry's value field: splitEntry keeps at most this many characters after the colon,
// so longer value text is cut off unseen.
constexpr size_t kValueLength = 8;
} // namespace

// Builds one (offset, length) span per line over the kept text, copying no line. For "AB\r\nC\rD"
// the spans are (0,2), (4,1), (6,1). For "A\n\rB" they are (0,2) and (3,1), since an LF not right
// after a CR stays in the line.
InfoLines::InfoLines(std::string source) : text(std::move(source)) {
    const size_t size = text.size();
    size_t pos = 0;
    while (pos < size && text[pos] != '\0') {
        size_t end = pos;
        while (end < size && text[end] != '\r')
            ++end;
        size_t stop = pos;
        // The span's length stops at the first NUL, but the next line still starts after the CR,
        // so "A\0B\rC" reads as "A" and "C".
        while (stop < end && text[stop] != '\0')
            ++stop;
        spans.emplace_back(static_cast<uint32_t>(pos), static_cast<uint32_t>(stop - pos));
        // Text ending without a CR still yields its last line, and text ending in CR (or CR LF)
        // adds no empty line after it, because the loop stops once pos reaches size.
        if (end >= size)
            break;
        pos = end + 1;
        if (pos < size && text[pos] == '\n')
            ++pos;
    }
}

// Negative and too-large indices give the empty text, so readInfoLayout can ask for line -1 of an
// empty file or a negative check line without guarding first.
std::string_view InfoLines::line(long long index) const {
    if (index < 0 || index >= count())
        return {};
    const auto &span = spans[static_cast<size_t>(index)];
    return std::string_view(text.data() + span.first, span.second);
}

InfoLines splitInfoLines(std::string text) {
    // Spans are 32-bit: larger texts are never produced by readInfoLines.
    if (text.size() > UINT32_MAX)
        return InfoLines();
    return InfoLines(std::move(text));
}

InfoLines readInfoLines(const char *path) {
    ReleaseFile file;
    if (!file.open(path))
        return InfoLines();
    std::string text;
    const long long size = file.size();
    if (size >= 0 && static_cast<unsigned long long>(size) <= kMaxInfoFileSize) {
        // One byte more than the limit tells a file that grew since its size was read.
        text.resize(kMaxInfoFileSize + 1);
        // The real length comes from read, not size(): the size only gates the attempt, and
        // reading stops at end of file or at the limit plus one.
        long long got = file.read(text.data(), text.size());
        if (got < 0 || static_cast<unsigned long long>(got) > kMaxInfoFileSize)
            text.clear();
        else
            text.resize(static_cast<size_t>(got));
    }
    return splitInfoLines(std::move(text));
}

// "+12x" gives 12, "-7" gives -7, and "x" or " 5" gives 0. Once value reaches kMaxCount, every
// later digit keeps it there, because kMaxCount is above (kMaxCount - digit) / 10.
long long parseCount(std::string_view line) {
    size_t pos = 0;
    bool negative = false;
    if (!line.empty() && (line[0] == '-' || line[0] == '+')) {
        negative = line[0] == '-';
        pos = 1;
    }
    long long value = 0;
    for (; pos < line.size() && line[pos] >= '0' && line[pos] <= '9'; ++pos) {
        const int digit = line[pos] - '0';
        // Checked before multiplying: value * 10 + digit never exceeds kMaxCount, far below
        // the type's limit.
        value = value > (kMaxCount - digit) / 10 ? kMaxCount : value * 10 + digit;
    }
    return negative ? -value : value;
}

InfoLayout readInfoLayout(const InfoLines &lines) {
    InfoLayout layout;
    const long long total = lines.count();
    // count is within +-kMaxCount and total within the file size: no overflow below.
    layout.count = parseCount(lines.line(total - 1));
    layout.firstEntry = total - 1 - layout.count;
    layout.checkLine = total - 2 - layout.count;
    if (total == 0)
        layout.problem = "MERvO.nfo has no lines (missing, unreadable or empty).";
    else if (layout.count < 1)
        layout.problem = "MERvO.nfo lists no files: its last line is not a count above 0.";
    else if (layout.checkLine < 0)
        layout.problem = "MERvO.nfo is too short for the " + std::to_string(layout.count) +
                         " files its last line counts.";
    return layout;
}

// "a.zip:0123456789" gives name "a.zip" and value "01234567". "abc" gives "abc" for both. "abc:"
// gives an empty value.
EntryFields splitEntry(std::string_view line) {
    size_t colon = line.find(':');
    if (colon == std::string_view::npos)
        return {line, line.substr(0, kValueLength)};
    return {line.substr(0, colon), line.substr(colon + 1, kValueLength)};
}

std::string removeChars(std::string_view text, std::string_view set) {
    std::string kept;
    kept.reserve(text.size());
    for (char c : text) {
        if (set.find(c) == std::string_view::npos)
            kept.push_back(c);
    }
    return kept;
}

std::string trimText(std::string_view text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= 32)
        ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 32)
        --end;
    return std::string(text.substr(begin, end - begin));
}

// Acceptance is judged on the cleaned length before trimming, so blanks count toward
// kMinBannerLength. A framed " Abc " is accepted with title "Abc".
BannerReading readBanner(std::string_view bannerLine) {
    const char bar[] = {static_cast<char>(kBrokenBar), '\0'};
    BannerReading reading;
    reading.cleaned = removeChars(bannerLine, bar);
    reading.accepted = reading.cleaned.size() >= kMinBannerLength;
    if (reading.accepted)
        reading.title = trimText(reading.cleaned);
    return reading;
}

} // namespace brumvex::relcheck
