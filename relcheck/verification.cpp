// Release verification: CRC-32, value texts, the info file checksum and the CHECK procedure.
#include "relcheck/verification.h"

#include <algorithm>
#include <new>
#include <vector>
#include <zlib.h>

#include "relcheck/file_checks.h"
#include "relcheck/info_file.h"

namespace brumvex::relcheck {

namespace {

constexpr size_t kMaxReadPiece = 1u << 20;
constexpr size_t kMinReadPiece = 4096;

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
        for (char c : text) {
            const unsigned char b = static_cast<unsigned char>(c);
            std::fputc(b < 32 || b == 127 ? '?' : c, echo);
        }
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

} // namespace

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

uint32_t crc32Update(uint32_t crc, const void *bytes, size_t length) {
    // zlib inverts on entry and on exit; inverting around it cancels both. zlib also answers 0
    // for a null buffer, hence the early return.
    if (length == 0)
        return crc;
    return ~static_cast<uint32_t>(
        crc32_z(~crc & 0xFFFFFFFFul, static_cast<const Bytef *>(bytes), length));
}

bool fileCrc32(const char *name, uint32_t &crc) {
    ReleaseFile file;
    if (!file.open(name, true))
        return false;
    bool ok = false;
    try {
        size_t piece = kMaxReadPiece;
        if (const long long size = file.size(); size >= 0)
            piece = std::clamp<size_t>(static_cast<size_t>(size) + 1, kMinReadPiece, kMaxReadPiece);
        std::vector<unsigned char> buffer(piece);
        uint32_t reg = 0xFFFFFFFFu;
        for (;;) {
            long long got = file.read(buffer.data(), buffer.size());
            if (got < 0)
                break;
            reg = crc32Update(reg, buffer.data(), static_cast<size_t>(got));
            if (static_cast<size_t>(got) < buffer.size()) {
                crc = ~reg;
                ok = true;
                break;
            }
        }
    } catch (const std::bad_alloc &) {
        ok = false;
    }
    return ok;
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

bool verifyRelease(CheckerWindow &window, std::FILE *echo, const char *infoPath) {
    window.hideCheckButton();
    window.clearLog();
    Log log(window, echo);
    bool failed = false;

    InfoLines lines;
    InfoLayout layout;
    try {
        lines = readInfoLines(infoPath);
        layout = readInfoLayout(lines);
    } catch (const std::exception &) {
        failed = true;
        layout = InfoLayout();
        layout.problem = "MERvO.nfo couldn't be read.";
    }
    // A count below 1 or no line for the info check: the count line itself or a line outside the
    // file would be taken for the info check line, which a forger can make match.
    if (!layout.wellFormed())
        failed = true;
    const long long count = layout.count;

    log.line("Checking started...");
    log.line("--------------------------------------");
    if (!layout.wellFormed())
        log.line("- " + layout.problem);

    const long long total = lines.count();
    try {
        if (count > 0) {
            // Entry i sits on line total - count - 1 + i. Entries before line 0 are empty names of
            // no file, all alike, so they are reported together: a count may be a billion.
            const long long first = layout.firstEntry;
            if (first < 0) {
                failed = true;
                log.put("");
                log.put(" FILE NOT FOUND");
                log.endLine(true);
                const long long alike = std::min(count, -first) - 1;
                if (alike > 0) {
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
                    !fileCrc32(name.c_str(), crc)) {
                    failed = true;
                    log.put(" FILE NOT FOUND");
                } else if (sameValueText(entry.value, hexText(crc ^ kReleaseMask))) {
                    log.put(" OK!");
                } else {
                    failed = true;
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
        failed = true;
    }

    if (!failed) {
        uint32_t sum = 0;
        if (!infoFileChecksum(sum, infoPath)) {
            failed = true;
        } else {
            const EntryFields check = splitEntry(lines.line(layout.checkLine));
            if (sameValueText(check.value, hexText(sum ^ kReleaseMask))) {
                log.line("MERvO.nfo file is OK!");
            } else {
                failed = true;
                log.line("MERvO.nfo check failed");
            }
        }
    }

    if (failed) {
        log.line("- Verification failed.");
        window.setStatus("Release Authentication FAILED", kRed);
    } else {
        window.setStatus("Release Authenticated", kGreen);
    }
    if (echo) {
        std::fputs(failed ? "Release Authentication FAILED\n" : "Release Authenticated\n", echo);
        std::fflush(echo);
    }
    return !failed;
}

} // namespace brumvex::relcheck
