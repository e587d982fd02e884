// Composing a self-consistent release info file for the checker.
#include "relcheck/info_writer.h"

#include "relcheck/info_file.h"
#include "relcheck/release_constants.h"
#include "relcheck/verification.h"

namespace brumvex::relcheck {

namespace {

// Total width the frame pads a short title to; the filler rule's '=' and '-' part has this width
// too.
constexpr size_t kFrameWidth = 58;
// One try for each filler rule: 59 counts of leading '=' (0 to kFrameWidth) times 64 counts of
// trailing dots (0 to 63).
constexpr int kMaxFillerTries = 59 * 64;
// Every written line ends in CR LF, which splitInfoLines reads as a single break.
constexpr const char *kBreak = "\r\n";

// Returns the first character problem found, or empty. CR or LF would split a line when read back,
// NUL would end its text early, and Ctrl-Z would cut the checksum short.
std::string lineBreakProblem(std::string_view text) {
    for (char c : text) {
        if (c == '\r' || c == '\n')
            return "contains a line break";
        if (c == '\0')
            return "contains a NUL byte";
        if (static_cast<unsigned char>(c) == kCtrlZ)
            return "contains Ctrl-Z, which would end the info file's checksum";
    }
    return {};
}

// For title "Abc", inner is " Abc " (5 characters), so bars is 53, left 26 and right 27, giving a
// 58-character line. An inner part of 57 gets one bar on each side, making 59. An inner part of 58
// or more also gets one bar on each side.
std::string framedTitle(std::string_view title) {
    const std::string inner = " " + std::string(title) + " ";
    const size_t bars = inner.size() < kFrameWidth ? kFrameWidth - inner.size() : 2;
    const size_t left = bars / 2 < 1 ? 1 : bars / 2;
    const size_t right = bars - left < 1 ? 1 : bars - left;
    const char bar = static_cast<char>(kBrokenBar);
    return std::string(left, bar) + inner + std::string(right, bar);
}

// A rule line of '-' whose first characters are '=' and which may carry trailing dots: each
// attempt changes the file's checksum, giving the value search a new start.
std::string fillerRule(int attempt) {
    // Attempt 60 gives one '=', 57 '-' and one '.', because 60 % 59 is 1 and 60 / 59 is 1.
    const int equals = attempt % 59;
    const int dots = attempt / 59;
    std::string rule(static_cast<size_t>(equals), '=');
    rule.append(kFrameWidth - static_cast<size_t>(equals), '-');
    rule.append(static_cast<size_t>(dots), '.');
    return rule;
}

// Plain byte sum, used to test whether a value text adds exactly the amount s it was computed for.
uint32_t digitSum(std::string_view text) {
    uint32_t sum = 0;
    for (char c : text)
        sum += static_cast<unsigned char>(c);
    return sum;
}

} // namespace

// Checked in this order: empty, colon, line-break characters, then the info file's own name, so
// the file never lists itself.
std::string entryNameProblem(std::string_view name) {
    if (name.empty())
        return "is empty";
    if (name.find(':') != std::string_view::npos)
        return "contains a colon, which ends a name in the info file";
    std::string problem = lineBreakProblem(name);
    if (!problem.empty())
        return problem;
    if (name == kInfoFileName)
        return "is the info file itself";
    return {};
}

std::string titleProblem(std::string_view title) {
    if (title.empty())
        return "is empty";
    std::string problem = lineBreakProblem(title);
    if (!problem.empty())
        return problem;
    // readBanner trims the title it reads back, so a title with outer blanks could never equal
    // itself on read-back; it is refused here with a clear reason instead.
    if (trimText(title) != title)
        return "starts or ends with a blank or control character";
    for (char c : title) {
        if (static_cast<unsigned char>(c) == kBrokenBar)
            return "contains the broken bar (byte 0xA6), which the checker removes";
    }
    if (title.size() > kMaxTitleLength)
        return "is longer than " + std::to_string(kMaxTitleLength) +
               " characters, more than the checker's window shows";
    // Judged on the very line the file will carry, by the checker's own reading of it.
    if (!readBanner(framedTitle(title)).accepted)
        return "is shorter than " + std::to_string(kMinTitleLength) +
               " characters, which the checker shows as an incorrect info file";
    return {};
}

// Banner lines only need to stay single lines; blanks and broken bars are allowed in them, unlike
// in a title.
std::string bannerLineProblem(std::string_view line) {
    return lineBreakProblem(line);
}

// "a\r\nb\rc\n" gives "a", "b", "c". A trailing break adds no empty line, but "a\n\nb" keeps the
// empty line between.
std::vector<std::string> splitBannerText(std::string_view text) {
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) {
            lines.emplace_back(text.substr(pos));
            break;
        }
        lines.emplace_back(text.substr(pos, end - pos));
        pos = end + 1;
        if (text[end] == '\r' && pos < text.size() && text[pos] == '\n')
            ++pos;
    }
    return lines;
}

// Seventeen lines, exactly kBannerArtLines, so the framed title follows the art directly with no
// padding.
std::vector<std::string> defaultBanner() {
    return {
        "",
        "   .------------------------------------------------------.",
        "   |                                                      |",
        "   |   ##   ##  ######  #####           ####              |",
        "   |   ### ###  ##      ##  ##  ##  ## ##  ##             |",
        "   |   ## # ##  #####   #####   ##  ## ##  ##             |",
        "   |   ##   ##  ##      ##  ##   ####  ##  ##             |",
        "   |   ##   ##  ######  ##  ##    ##    ####              |",
        "   |                                                      |",
        "   |            r e l e a s e   i n f o r m a t i o n     |",
        "   |                                                      |",
        "   '------------------------------------------------------'",
        "",
        "     Run relcheck in this folder and press CHECK to verify",
        "     that every file listed below is complete and unaltered.",
        "",
        "",
    };
}

// Every input is validated before anything is composed, and text is assigned only on success, so a
// failed call leaves it unchanged.
bool buildInfoText(std::string_view title, const std::vector<std::string> &banner,
                   const std::vector<InfoEntry> &entries, std::string &text, std::string &error) {
    std::string problem = titleProblem(title);
    if (!problem.empty()) {
        error = "the title " + problem;
        return false;
    }
    if (entries.empty()) {
        error = "no files to list";
        return false;
    }
    if (entries.size() > kMaxEntries) {
        error = "more than " + std::to_string(kMaxEntries) + " files to list";
        return false;
    }
    for (const auto &line : banner) {
        problem = bannerLineProblem(line);
        if (!problem.empty()) {
            error = "a banner line " + problem;
            return false;
        }
    }
    for (const auto &entry : entries) {
        problem = entryNameProblem(entry.name);
        if (!problem.empty()) {
            error = "the name \"" + entry.name + "\" " + problem;
            return false;
        }
    }

    // Shorter banners are padded with empty lines so the framed title always lands on line
    // kBannerArtLines. Art lines beyond that come after the title.
    std::string art;
    for (size_t i = 0; i < kBannerArtLines; ++i)
        art += (i < banner.size() ? banner[i] : std::string()) + kBreak;
    art += framedTitle(title) + kBreak;
    for (size_t i = kBannerArtLines; i < banner.size(); ++i)
        art += banner[i] + kBreak;

    // The tail's leading break ends the check line, whose value goes between head and tail. Then
    // come the entries, each with its CRC masked, and last the count line.
    std::string tail = kBreak;
    for (const auto &entry : entries)
        tail += entry.name + ":" + hexText(entry.crc ^ kReleaseMask) + kBreak;
    tail += std::to_string(entries.size()) + kBreak;
    // Leaves 2 * kFrameWidth bytes on top of the art and the tail for the filler rule and the
    // check line, then refuses early rather than searching.
    if (art.size() + tail.size() + 2 * kFrameWidth > kMaxInfoFileSize) {
        error = "the info file would be larger than " + std::to_string(kMaxInfoFileSize) +
                " bytes, more than the checker reads";
        return false;
    }

    const std::string checkName = std::string(kInfoFileName) + ":";
    // Bounds on the value text's byte sum, from six '0' characters up to eight 'F' characters.
    const uint32_t lowest = 6 * '0';
    const uint32_t highest = 8 * 'F';
    for (int attempt = 0; attempt < kMaxFillerTries; ++attempt) {
        const std::string head = art + fillerRule(attempt) + kBreak + checkName;
        // The head changes with each filler, so rest and the value found for it change too.
        const uint32_t rest = infoChecksumOf(head) + infoChecksumOf(tail);
        // The value's own digits are part of the sum: look for a digit sum s whose value text
        // has exactly that digit sum.
        for (uint32_t s = lowest; s <= highest; ++s) {
            // The candidate value is the masked hex of rest + s. It is kept only when its own
            // bytes sum to s.
            const std::string value = hexText((rest + s) ^ kReleaseMask);
            if (digitSum(value) != s)
                continue;
            std::string candidate = head + value + tail;
            // Read it back as the checker does before handing it out.
            const InfoLines lines = splitInfoLines(candidate);
            const InfoLayout layout = readInfoLayout(lines);
            const BannerReading banner = readBanner(lines.line(kBannerLine));
            // Read-back compares the layout, the count, the title and the check value against the
            // candidate's own checksum. The loop below then compares each entry's name and masked
            // CRC line by line.
            bool consistent = layout.wellFormed() &&
                              layout.count == static_cast<long long>(entries.size()) &&
                              banner.accepted && banner.title == title &&
                              sameValueText(splitEntry(lines.line(layout.checkLine)).value,
                                            hexText(infoChecksumOf(candidate) ^ kReleaseMask));
            for (size_t i = 0; consistent && i < entries.size(); ++i) {
                const EntryFields fields =
                    splitEntry(lines.line(layout.firstEntry + static_cast<long long>(i)));
                consistent = fields.name == entries[i].name &&
                             fields.value == hexText(entries[i].crc ^ kReleaseMask);
            }
            // A read-back mismatch ends the build at once with an error. Only a failed digit-sum
            // match moves on to the next s or filler.
            if (!consistent) {
                error = "the composed info file does not read back as written";
                return false;
            }
            text = std::move(candidate);
            return true;
        }
    }
    // Reached after all kMaxFillerTries fillers and every s in range have been tried without a
    // match.
    error = "no self-consistent info check value found";
    return false;
}

} // namespace brumvex::relcheck
