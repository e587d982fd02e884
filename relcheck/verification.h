// Release verification: CRC-32, value texts, the info file checksum and the CHECK procedure.
#ifndef BRUMVEX_RELCHECK_VERIFICATION_H
#define BRUMVEX_RELCHECK_VERIFICATION_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "relcheck/checker_window.h"
#include "relcheck/crc32.h"
#include "relcheck/release_constants.h"

namespace brumvex::relcheck {

// Upper-case hexadecimal, at least 6 digits: zero-filled below 16^6, otherwise every
// significant digit and no leading zero.
std::string hexText(uint32_t value);

// True when the listed value text equals the computed one, ignoring ASCII letter case. Texts are
// compared, not numbers: "00ABCDEF" differs from "ABCDEF".
bool sameValueText(std::string_view listed, std::string_view computed);

// Reads files for their CRC through one buffer, kept from file to file and grown only when a longer
// file needs a longer piece (up to 256 KiB), so that a release of many files is read without an
// allocation for each.
class FileCrcReader {
public:
    // Standard CRC-32 of a regular file, opened for reading only and read from start to end in
    // pieces. On any failure returns false and leaves crc as it was.
    bool crc32(const char *name, uint32_t &crc);

private:
    std::unique_ptr<unsigned char[]> storage;
    unsigned char *buffer = nullptr;
    size_t capacity = 0;
};

// FileCrcReader::crc32 of one file.
bool fileCrc32(const char *name, uint32_t &crc);

// Sum of the bytes up to the first Ctrl-Z, each space counting kSpaceWeight, modulo 2^32.
uint32_t infoChecksumOf(std::string_view bytes);

// infoChecksumOf the file's content; false when the file cannot be opened or read.
bool infoFileChecksum(uint32_t &sum, const char *path = kInfoFileName);

// Entries not read because the run had already failed are listed by name up to this many; the
// rest are counted in one closing line, so that a hostile count cannot build a huge log.
constexpr long long kMaxListedUnchecked = 1000;

// What the CHECK procedure found.
struct CheckOutcome {
    enum class Verdict {
        Authenticated,
        // A listed file or the info file is missing, changed or unreadable.
        Failed,
        // The info file cannot describe a release (InfoLayout::problem), or cannot be read, or
        // the check could not finish.
        CannotCheck,
    };
    Verdict verdict = Verdict::CannotCheck;
    // The first failure: the name it concerns and why, in the log's words ("CRC Failed"). The
    // name is empty when the failure concerns the info file as a whole; why is then a sentence.
    std::string failedName;
    std::string failure;
    // Entries not read because the check had already failed.
    long long notChecked = 0;
};

// The process exit code of a verdict: 0 authenticated, 1 failed, 2 could not check.
int exitCodeOf(CheckOutcome::Verdict verdict);

// The CHECK procedure. Listed names are relative to the current directory. The log also goes to
// echo line by line (nullptr: nowhere). After a failed verdict the window is shown
// failureLines(outcome).
CheckOutcome checkRelease(CheckerWindow &window, std::FILE *echo = stdout,
                          const char *infoPath = kInfoFileName);

// checkRelease; true for an authenticated release.
bool verifyRelease(CheckerWindow &window, std::FILE *echo = stdout,
                   const char *infoPath = kInfoFileName);

// The window shows at most this many lines of this many characters under a failed verdict: what
// its 472 x 70 pixels hold below the verdict in the checker's font.
constexpr size_t kFailureLines = 3;
constexpr size_t kFailureLineLength = 56;

// What the window shows under a failed verdict: the first failure ("NAME: CRC Failed", a long name
// shortened in its middle, or the info file's problem over up to two lines) and how many entries
// were not checked after it. Control characters show as '?'.
std::vector<std::string> failureLines(const CheckOutcome &outcome);

// The text with every control byte (below 32, and 127) as '?', so that a hostile name cannot
// drive the user's terminal.
std::string printableText(std::string_view text);

} // namespace brumvex::relcheck

#endif
