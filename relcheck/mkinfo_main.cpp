// mkinfo: writes the release info file that relcheck verifies.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "relcheck/checker_window.h"
#include "relcheck/file_checks.h"
#include "relcheck/info_file.h"
#include "relcheck/info_writer.h"
#include "relcheck/release_constants.h"
#include "relcheck/verification.h"

namespace brumvex::relcheck {

namespace {

// Banner files above 64 KiB are refused; the read below asks for one byte more to detect that.
constexpr size_t kMaxBannerFileSize = 64 * 1024;

const char *const kUsage =
    "usage: mkinfo --title TITLE [--banner FILE] FILE... [-o DIR/MERvO.nfo] [--force]\n"
    "Writes MERvO.nfo for the listed files of a release folder (the folder of -o, by default\n"
    "the current one). Every FILE must lie inside that folder. An existing info file is\n"
    "replaced only with --force.\n";

// Discards all window output, so verifyRelease can check the written file without showing
// anything.
class SilentWindow : public CheckerWindow {
public:
    void hideCheckButton() override {}
    void clearLog() override {}
    void appendLog(std::string_view) override {}
    void setStatus(std::string_view, Rgb) override {}
};

// Exit code 1 for refused input or a failed write; usage errors give 2, and --help gives 0.
int refuse(const std::string &why) {
    std::fprintf(stderr, "mkinfo: %s; nothing written\n", why.c_str());
    return 1;
}

int usage(const std::string &why) {
    std::fprintf(stderr, "mkinfo: %s\n%s", why.c_str(), kUsage);
    return 2;
}

// Resolves links, "." and ".." through realpath. An empty result means failure, with errno as
// realpath left it for the callers' messages.
std::string realPath(const std::string &path) {
    char resolved[PATH_MAX];
    if (!realpath(path.c_str(), resolved))
        return {};
    return resolved;
}

// "a/b/c.zip" gives "a/b" and "c.zip", "/x" gives "/" and "x", and "x" gives "." and "x". "dir/"
// gives an empty base, which the file loop refuses.
void splitPath(const std::string &path, std::string &dir, std::string &base) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        dir = ".";
        base = path;
    } else {
        dir = slash == 0 ? "/" : path.substr(0, slash);
        base = path.substr(slash + 1);
    }
}

bool isDirectory(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Retries short writes and EINTR. Any other error returns false with errno set for the caller's
// message.
bool writeAll(int fd, const std::string &text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t put = write(fd, text.data() + done, text.size() - done);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<size_t>(put);
    }
    return true;
}

// Moves the finished file into place; without force it never replaces an existing file, even one
// that appeared while mkinfo ran.
bool publish(const std::string &from, const std::string &to, bool force, std::string &error) {
    // With force, rename replaces any existing target in a single step.
    if (force) {
        if (rename(from.c_str(), to.c_str()) == 0)
            return true;
    } else {
        // RENAME_NOREPLACE makes the rename fail with EEXIST instead of replacing a target that
        // appeared since the earlier lstat.
        if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
            return true;
        if (errno == EINVAL || errno == ENOSYS) {
            // No such rename on this file system: a hard link never replaces either.
            if (link(from.c_str(), to.c_str()) == 0) {
                // The link now holds the data under the target name, so the temporary name is
                // removed.
                unlink(from.c_str());
                return true;
            }
        }
        if (errno == EEXIST) {
            error = to + " already exists (pass --force to replace it)";
            return false;
        }
    }
    // Any other failure, including a failed link, is reported with errno's text.
    error = "cannot create " + to + ": " + std::strerror(errno);
    return false;
}

} // namespace

} // namespace brumvex::relcheck

using namespace brumvex::relcheck;

// Options are recognised until "--"; after it every argument is a file, and a lone "-" is always a
// file. A repeated option keeps its last value.
int main(int argc, char **argv) {
    std::string title;
    std::string bannerFile;
    std::string output;
    bool haveTitle = false;
    bool force = false;
    bool optionsEnded = false;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (!optionsEnded && (arg == "--title" || arg == "--banner" || arg == "-o")) {
            if (i + 1 >= argc)
                return usage(arg + " needs a value");
            const std::string value = argv[++i];
            if (arg == "--title") {
                title = value;
                haveTitle = true;
            } else if (arg == "--banner") {
                bannerFile = value;
            } else {
                output = value;
            }
        } else if (!optionsEnded && arg == "--force") {
            force = true;
        } else if (!optionsEnded && (arg == "--help" || arg == "-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (!optionsEnded && arg == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
            return usage("unknown option " + arg);
        } else {
            files.push_back(arg);
        }
    }
    if (!haveTitle)
        return usage("--title is required");
    if (files.empty())
        return usage("no files to list");

    // Trimmed before validation, as titleProblem expects. A title of only blanks thus becomes
    // empty and is refused.
    title = trimText(title);
    std::string problem = titleProblem(title);
    if (!problem.empty())
        return refuse("the title " + problem);

    // -o may name a folder, which gets the info file name appended. Otherwise its last part must
    // already be that name, or it is refused below.
    if (output.empty())
        output = kInfoFileName;
    else if (isDirectory(output))
        output += std::string("/") + kInfoFileName;
    std::string outDir;
    std::string outBase;
    splitPath(output, outDir, outBase);
    if (outBase != kInfoFileName)
        return refuse("the info file must be called " + std::string(kInfoFileName) +
                      " (relcheck reads no other name)");
    // The release folder is resolved so that listed files can be compared with it by resolved path
    // prefix.
    const std::string releaseDir = realPath(outDir);
    if (releaseDir.empty() || !isDirectory(releaseDir))
        return refuse("the release folder " + outDir + " does not exist");
    const std::string target = releaseDir + "/" + kInfoFileName;
    struct stat st;
    // lstat also counts a dangling link of that name as existing. publish checks again when the
    // file is finally moved into place.
    if (!force && lstat(target.c_str(), &st) == 0)
        return refuse(target + " already exists (pass --force to replace it)");

    std::vector<std::string> banner = defaultBanner();
    if (!bannerFile.empty()) {
        ReleaseFile file;
        if (!file.open(bannerFile.c_str()))
            return refuse("the banner file " + bannerFile + " cannot be read");
        // ReleaseFile refuses anything but a regular file. Asking for the limit plus one byte
        // tells an oversized banner file from one exactly at the limit.
        std::string text(kMaxBannerFileSize + 1, '\0');
        const long long got = file.read(text.data(), text.size());
        if (got < 0)
            return refuse("the banner file " + bannerFile + " cannot be read");
        if (static_cast<size_t>(got) > kMaxBannerFileSize)
            return refuse("the banner file " + bannerFile + " is larger than " +
                          std::to_string(kMaxBannerFileSize) + " bytes");
        text.resize(static_cast<size_t>(got));
        banner = splitBannerText(text);
        for (const auto &line : banner) {
            problem = bannerLineProblem(line);
            if (!problem.empty())
                return refuse("the banner file " + bannerFile + " " + problem);
        }
    }

    // Checked before any file is hashed, so an oversized list fails before reading anything.
    if (files.size() > kMaxEntries)
        return refuse("more than " + std::to_string(kMaxEntries) + " files to list");
    // The prefix ends in a slash, so a file under "/rel2" is not taken as inside "/rel".
    const std::string prefix = releaseDir == "/" ? "/" : releaseDir + "/";
    std::vector<InfoEntry> entries;
    std::set<std::string> seen;
    // Only each file's folder is resolved and its last part kept as given, so a link is listed
    // under its own name. The later stat follows it and must then find a regular file.
    for (const auto &file : files) {
        std::string dir;
        std::string base;
        splitPath(file, dir, base);
        if (base.empty() || base == "." || base == "..")
            return refuse(file + " is not a file");
        const std::string realDir = realPath(dir);
        if (realDir.empty())
            return refuse(file + " cannot be read: " + std::strerror(errno));
        // Paths are taken relative to the current folder: with release "/r" and file "sub/a.bin"
        // run from "/r", full is "/r/sub/a.bin" and the listed name is "sub/a.bin".
        const std::string full = (realDir == "/" ? "" : realDir) + "/" + base;
        if (full.compare(0, prefix.size(), prefix) != 0)
            return refuse(file + " is outside the release folder " + releaseDir);
        const std::string name = full.substr(prefix.size());
        problem = entryNameProblem(name);
        if (!problem.empty())
            return refuse("the name \"" + name + "\" " + problem);
        // Duplicates are found by resolved name, so "a" and "./a" collide.
        if (!seen.insert(name).second)
            return refuse(name + " is listed twice");
        if (stat(file.c_str(), &st) != 0)
            return refuse(file + " cannot be read: " + std::strerror(errno));
        if (!S_ISREG(st.st_mode))
            return refuse(file + " is not a regular file");
        uint32_t crc = 0;
        if (!fileCrc32(file.c_str(), crc))
            return refuse(file + " cannot be read");
        entries.push_back({name, crc});
    }

    std::string text;
    std::string error;
    if (!buildInfoText(title, banner, entries, text, error))
        return refuse(error);

    // The temporary file lives in the release folder, so publishing it is a rename within one file
    // system. mkstemp creates it with mode 0600, so fchmod opens it to readers before fsync.
    std::string temp = releaseDir + "/.MERvO.nfo.XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0)
        return refuse("cannot write in " + releaseDir + ": " + std::strerror(errno));
    const bool written = writeAll(fd, text) && fchmod(fd, 0644) == 0 && fsync(fd) == 0;
    // The result of close is checked too, since close can report a failed write.
    const bool closed = close(fd) == 0;
    if (!written || !closed) {
        unlink(temp.c_str());
        return refuse("cannot write " + temp + ": " + std::strerror(errno));
    }

    // Verify the written file exactly as relcheck will, from inside the release folder.
    int home = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    bool verified = false;
    // verifyRelease gets the bare temporary name, and listed names are relative to the release
    // folder, so it runs from inside that folder. If the current folder cannot be reopened or
    // restored, verification counts as failed.
    if (home >= 0 && chdir(releaseDir.c_str()) == 0) {
        SilentWindow silent;
        std::string tempBase;
        std::string ignored;
        splitPath(temp, ignored, tempBase);
        verified = verifyRelease(silent, nullptr, tempBase.c_str());
        if (fchdir(home) != 0)
            verified = false;
    }
    if (home >= 0)
        close(home);
    if (!verified) {
        unlink(temp.c_str());
        return refuse("the written info file did not verify (a listed file changed while "
                      "mkinfo ran?)");
    }
    // The temporary file is removed on every failure path, so a refused run leaves only an info
    // file that was already there.
    if (!publish(temp, target, force, error)) {
        unlink(temp.c_str());
        return refuse(error);
    }
    std::printf("Wrote %s listing %zu file%s.\n", target.c_str(), entries.size(),
                entries.size() == 1 ? "" : "s");
    return 0;
}
