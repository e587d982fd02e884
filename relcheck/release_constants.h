// Constants that the checker and the info file writer must agree on.
#ifndef BRUMVEX_RELCHECK_RELEASE_CONSTANTS_H
#define BRUMVEX_RELCHECK_RELEASE_CONSTANTS_H

#include <cstddef>
#include <cstdint>

namespace brumvex::relcheck {

// Every computed value (file CRC-32 and the info file checksum) is exclusive-ored with this
// before it is written or compared. Changing it invalidates every published info file.
constexpr uint32_t kReleaseMask = 0x4D52764Fu;

// Added to the info file checksum for each space byte instead of its code 32.
constexpr uint32_t kSpaceWeight = 0x00010DB7u;

constexpr const char *kInfoFileName = "MERvO.nfo";

// An info file larger than this is treated as unreadable: real ones are a few kilobytes, and the
// line index of a larger one could cost more memory than the check is worth.
constexpr size_t kMaxInfoFileSize = 8u * 1024u * 1024u;

// The line that the checker shows as the release's title at start-up.
constexpr long long kBannerLine = 17;

// The broken bar (Windows-1252) that frames the title on the banner line.
constexpr unsigned char kBrokenBar = 0xA6;

// The byte that ends the info file checksum.
constexpr unsigned char kCtrlZ = 26;

} // namespace brumvex::relcheck

#endif
