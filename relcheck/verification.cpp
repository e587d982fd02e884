// Release verification: CRC-32, value texts, the info file checksum and the CHECK procedure.
#include "relcheck/verification.h"

#include <algorithm>
#include <new>
#include <vector>

#include "relcheck/file_checks.h"
#include "relcheck/info_file.h"

namespace brumvex::relcheck {

namespace {

// Pieces small enough that the bytes the system copies in are still in the processor's cache when
// the CRC reads them, large enough that a call's own cost is small beside the copy.
constexpr size_t kMaxReadPiece = 256u << 10;
constexpr size_t kMinReadPiece = 4096;
constexpr size_t kBufferAlignment = 4096;

// Sums bytes until Ctrl-Z; returns false once Ctrl-Z has been met.
bool addInfoBytes(uint32_t &sum, const unsigned char *bytes, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        const unsigned char b = bytes[i];
        if (b == kCtrlZ)
            return false;
        sum += b == ' ' ? kSpaceWeight : b;
    }
    return true;
}

// The window gets the log as the procedure defines it; the echo gets the same text with a line
// break after each outcome, control bytes shown as '?' so that a hostile name cannot drive the
// user's terminal.
class Log {
public:
    Log(CheckerWindow &window, std::FILE *echo) : window(window), echo(echo) {}

    void put(std::string_view text) {
        window.appendLog(text);
        if (!echo)
            return;
        const std::string shown = printableText(text);
        std::fwrite(shown.data(), 1, shown.size(), echo);
    }

    void endLine(bool flush) {
        if (!echo)
            return;
        std::fputc('\n', echo);
        if (flush)
            std::fflush(echo);
    }

    void line(std::string_view text) {
        put(text);
        endLine(true);
    }

private:
    CheckerWindow &window;
    std::FILE *echo;
};

// Counts the characters of UTF-8 text: every byte but continuation bytes.
size_t characterCount(std::string_view text) {
    size_t count = 0;
    for (char c : text)
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

// The byte offset where character number index (from 0) begins, or the text's size.
size_t characterOffset(std::string_view text, size_t index) {
    size_t seen = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && seen++ == index)
            return i;
    }
    return text.size();
}

// The name within limit characters: its beginning and its end (the file's own name) around "...".
std::string shortenedName(std::string_view name, size_t limit) {
    const size_t length = characterCount(name);
    if (length <= limit)
        return std::string(name);
    constexpr std::string_view kEllipsis = "...";
    const size_t kept = limit > kEllipsis.size() ? limit - kEllipsis.size() : 0;
    const size_t head = kept / 3;
    const size_t tail = kept - head;
    return std::string(name.substr(0, characterOffset(name, head))) + std::string(kEllipsis) +
           std::string(name.substr(characterOffset(name, length - tail)));
}

// The sentence broken at blanks into lines of at most width characters; a longer word is cut.
std::vector<std::string> wrappedLines(std::string_view text, size_t width) {
    std::vector<std::string> lines;
    std::string line;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t blank = text.find(' ', pos);
        std::string_view word =
            text.substr(pos, blank == std::string_view::npos ? text.npos : blank - pos);
        pos = blank == std::string_view::npos ? text.size() : blank + 1;
        while (!word.empty()) {
            const size_t room = line.empty() ? width : width - std::min(width, line.size() + 1);
            if (characterCount(word) <= room) {
                line += (line.empty() ? "" : " ") + std::string(word);
                break;
            }
            if (!line.empty()) {
                lines.push_back(line);
                line.clear();
                continue;
            }
            const size_t cut = characterOffset(word, width);
            lines.emplace_back(word.substr(0, cut));
            word.remove_prefix(cut);
        }
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

} // namespace

std::string printableText(std::string_view text) {
    std::string shown(text);
    for (char &c : shown) {
        const unsigned char b = static_cast<unsigned char>(c);
        if (b < 32 || b == 127)
            c = '?';
    }
    return shown;
}

int exitCodeOf(CheckOutcome::Verdict verdict) {
    switch (verdict) {
    case CheckOutcome::Verdict::Authenticated:
        return 0;
    case CheckOutcome::Verdict::Failed:
        return 1;
    case CheckOutcome::Verdict::CannotCheck:
        break;
    }
    return 2;
}

std::vector<std::string> failureLines(const CheckOutcome &outcome) {
    std::vector<std::string> lines;
    if (outcome.verdict == CheckOutcome::Verdict::Authenticated)
        return lines;
    if (!outcome.failedName.empty()) {
        const std::string why = ": " + printableText(outcome.failure);
        const size_t room = kFailureLineLength - std::min(kFailureLineLength, why.size());
        lines.push_back(shortenedName(printableText(outcome.failedName), room) + why);
    } else {
        lines = wrappedLines(printableText(outcome.failure), kFailureLineLength);
        lines.resize(std::min(lines.size(), kFailureLines - 1));
    }
    if (outcome.notChecked > 0 && outcome.verdict == CheckOutcome::Verdict::Failed) {
        lines.push_back(std::to_string(outcome.notChecked) + (outcome.notChecked == 1
                                                                  ? " more file not checked"
                                                                  : " more files not checked"));
    }
    return lines;
}

std::string hexText(uint32_t value) {
    char text[12];
    std::snprintf(text, sizeof text, "%06X", static_cast<unsigned>(value));
    return text;
}

bool sameValueText(std::string_view listed, std::string_view computed) {
    if (listed.size() != computed.size())
        return false;
    for (size_t i = 0; i < listed.size(); ++i) {
        unsigned char a = static_cast<unsigned char>(listed[i]);
        unsigned char b = static_cast<unsigned char>(computed[i]);
        if (a >= 'a' && a <= 'z')
            a = static_cast<unsigned char>(a - 'a' + 'A');
        if (b >= 'a' && b <= 'z')
            b = static_cast<unsigned char>(b - 'a' + 'A');
        if (a != b)
            return false;
    }
    return true;
}

bool FileCrcReader::crc32(const char *name, uint32_t &crc) {
    ReleaseFile file;
    if (!file.open(name, true))
        return false;
    // A piece one byte longer than the file reads a small file, and finds its end, in one call.
    size_t piece = kMaxReadPiece;
    if (const long long size = file.size(); size >= 0 && static_cast<size_t>(size) < piece)
        piece = std::max(static_cast<size_t>(size) + 1, kMinReadPiece);
    if (capacity < piece) {
        // Not value-initialised: every byte is read into before it is used. Aligned for the
        // system's copy into it.
        std::unique_ptr<unsigned char[]> grown(
            new (std::nothrow) unsigned char[piece + kBufferAlignment]);
        if (!grown)
            return false;
        void *start = grown.get();
        size_t room = piece + kBufferAlignment;
        buffer = static_cast<unsigned char *>(std::align(kBufferAlignment, piece, start, room));
        storage = std::move(grown);
        capacity = piece;
    }
    uint32_t reg = 0xFFFFFFFFu;
    for (;;) {
        const long long got = file.read(buffer, piece);
        if (got < 0)
            return false;
        reg = crc32Update(reg, buffer, static_cast<size_t>(got));
        if (static_cast<size_t>(got) < piece)
            break;
    }
    crc = ~reg;
    return true;
}

bool fileCrc32(const char *name, uint32_t &crc) {
    FileCrcReader reader;
    return reader.crc32(name, crc);
}

uint32_t infoChecksumOf(std::string_view bytes) {
    uint32_t sum = 0;
    addInfoBytes(sum, reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size());
    return sum;
}

bool infoFileChecksum(uint32_t &sum, const char *path) {
    ReleaseFile file;
    if (!file.open(path))
        return false;
    unsigned char buffer[65536];
    uint32_t total = 0;
    bool ok = false;
    for (;;) {
        long long got = file.read(buffer, sizeof buffer);
        if (got < 0)
            break;
        if (!addInfoBytes(total, buffer, static_cast<size_t>(got)) ||
            static_cast<size_t>(got) < sizeof buffer) {
            ok = true;
            break;
        }
    }
    if (ok)
        sum = total;
    return ok;
}

CheckOutcome checkRelease(CheckerWindow &window, std::FILE *echo, const char *infoPath) {
    window.hideCheckButton();
    window.clearLog();
    Log log(window, echo);
    CheckOutcome outcome;
    bool failed = false;
    // Only the first failure is told in the outcome.
    const auto fail = [&](CheckOutcome::Verdict verdict, std::string_view name,
                          std::string_view why) {
        if (!failed) {
            outcome.verdict = verdict;
            // An empty listed name shows as a pair of quotes; only the info file's own problems
            // have no name.
            outcome.failedName = verdict == CheckOutcome::Verdict::Failed && name.empty()
                                     ? std::string("\"\"")
                                     : std::string(name);
            outcome.failure = std::string(why);
        }
        failed = true;
    };

    InfoLines lines;
    InfoLayout layout;
    try {
        lines = readInfoLines(infoPath);
        layout = readInfoLayout(lines);
    } catch (const std::exception &) {
        layout = InfoLayout();
        layout.problem = "MERvO.nfo couldn't be read.";
    }
    // A count below 1 or no line for the info check: the count line itself or a line outside the
    // file would be taken for the info check line, which a forger can make match.
    if (!layout.wellFormed())
        fail(CheckOutcome::Verdict::CannotCheck, "", layout.problem);
    const long long count = layout.count;

    log.line("Checking started...");
    log.line("--------------------------------------");
    if (!layout.wellFormed())
        log.line("- " + layout.problem);

    const long long total = lines.count();
    FileCrcReader reader;
    try {
        if (count > 0) {
            // Entry i sits on line total - count - 1 + i. Entries before line 0 are empty names of
            // no file, all alike, so they are reported together: a count may be a billion.
            const long long first = layout.firstEntry;
            if (first < 0) {
                fail(CheckOutcome::Verdict::Failed, "", "FILE NOT FOUND");
                log.put("");
                log.put(" FILE NOT FOUND");
                log.endLine(true);
                const long long alike = std::min(count, -first) - 1;
                if (alike > 0) {
                    outcome.notChecked += alike;
                    log.put("(" + std::to_string(alike) + " more entries without a line)");
                    log.put(" NOT CHECKED");
                    log.endLine(true);
                }
            }
            long long listed = 0;
            long long skipped = 0;
            for (long long index = std::max(first, 0LL); index <= total - 2; ++index) {
                const EntryFields entry = splitEntry(lines.line(index));
                if (failed) {
                    ++outcome.notChecked;
                    if (listed < kMaxListedUnchecked) {
                        ++listed;
                        log.put(entry.name);
                        log.put(" NOT CHECKED");
                        log.endLine(false);
                    } else {
                        ++skipped;
                    }
                    continue;
                }
                const std::string name(entry.name);
                log.put(name);
                uint32_t crc = 0;
                // A release lists only its own files: a name reaching outside the folder (which
                // no writer produces) is not read, so a hostile info file cannot make the check
                // read system files.
                if (!staysInFolder(name.c_str()) || !fileExists(name.c_str()) ||
                    !reader.crc32(name.c_str(), crc)) {
                    fail(CheckOutcome::Verdict::Failed, name, "FILE NOT FOUND");
                    log.put(" FILE NOT FOUND");
                } else if (sameValueText(entry.value, hexText(crc ^ kReleaseMask))) {
                    log.put(" OK!");
                } else {
                    fail(CheckOutcome::Verdict::Failed, name, "CRC Failed");
                    log.put(" CRC Failed");
                }
                log.endLine(true);
            }
            if (skipped > 0) {
                log.put("(" + std::to_string(skipped) + " more entries)");
                log.put(" NOT CHECKED");
                log.endLine(true);
            }
        }
    } catch (const std::exception &) {
        if (!failed)
            log.line("- The check could not finish.");
        fail(CheckOutcome::Verdict::CannotCheck, "", "The check could not finish.");
    }

    if (!failed) {
        uint32_t sum = 0;
        if (!infoFileChecksum(sum, infoPath)) {
            fail(CheckOutcome::Verdict::CannotCheck, "", "MERvO.nfo couldn't be read.");
            log.line("- MERvO.nfo couldn't be read.");
        } else {
            const EntryFields check = splitEntry(lines.line(layout.checkLine));
            if (sameValueText(check.value, hexText(sum ^ kReleaseMask))) {
                log.line("MERvO.nfo file is OK!");
            } else {
                fail(CheckOutcome::Verdict::Failed, "MERvO.nfo", "check failed");
                log.line("MERvO.nfo check failed");
            }
        }
    }

    if (failed) {
        log.line("- Verification failed.");
        window.setStatus("Release Authentication FAILED", kRed);
        std::string shown;
        for (const std::string &line : failureLines(outcome))
            shown += (shown.empty() ? "" : "\n") + line;
        window.showFailure(shown);
    } else {
        outcome.verdict = CheckOutcome::Verdict::Authenticated;
        window.setStatus("Release Authenticated", kGreen);
    }
    if (echo) {
        std::fputs(failed ? "Release Authentication FAILED\n" : "Release Authenticated\n", echo);
        std::fflush(echo);
    }
    return outcome;
}

bool verifyRelease(CheckerWindow &window, std::FILE *echo, const char *infoPath) {
    return checkRelease(window, echo, infoPath).verdict == CheckOutcome::Verdict::Authenticated;
}

} // namespace brumvex::relcheck
