// Composing a self-consistent release info file for the checker.
#ifndef BRUMVEX_RELCHECK_INFO_WRITER_H
#define BRUMVEX_RELCHECK_INFO_WRITER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "relcheck/info_file.h"

namespace brumvex::relcheck {

// The most entry lines the writer lists; the finished file must also fit kMaxInfoFileSize.
constexpr size_t kMaxEntries = 100000;

// Shortest title the checker shows: its line holds the title between two blanks once the broken
// bars are removed.
constexpr size_t kMinTitleLength = kMinBannerLength - 2;

// Longest title that fits the checker's 472-pixel label at 8 pixels a character, framed by a
// blank on either side.
constexpr size_t kMaxTitleLength = 56;

// Lines of text art the title line follows (the title sits on the banner line).
constexpr size_t kBannerArtLines = 17;

struct InfoEntry {
    std::string name;
    uint32_t crc; // plain CRC-32, before masking
};

// Why a name cannot be listed, or the empty text when it can.
std::string entryNameProblem(std::string_view name);

// Why a title cannot be shown, or the empty text when it can. Checks the title as given: the
// caller trims it first.
std::string titleProblem(std::string_view title);

// Why a banner line cannot be written, or the empty text when it can.
std::string bannerLineProblem(std::string_view line);

// Splits a banner file's text at CR LF, lone CR or lone LF.
std::vector<std::string> splitBannerText(std::string_view text);

std::vector<std::string> defaultBanner();

// Builds the info file: art lines (padded to kBannerArtLines), the framed title, the rest of the
// art, a filler rule, the info check line, one line per entry and the count, all ending in CR LF.
// The filler is varied until the info check value agrees with the file's own checksum; the
// result is checked by reading it back as the checker would. On failure returns false and says
// why in error.
bool buildInfoText(std::string_view title, const std::vector<std::string> &banner,
                   const std::vector<InfoEntry> &entries, std::string &text, std::string &error);

} // namespace brumvex::relcheck

#endif
