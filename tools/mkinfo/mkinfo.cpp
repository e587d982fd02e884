// mkinfo: writes the release info file that relcheck verifies.
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "platform/utf8_main.h"

#include "relcheck/checker_window.h"
#include "relcheck/file_checks.h"
#include "relcheck/info_file.h"
#include "relcheck/info_writer.h"
#include "relcheck/release_constants.h"
#include "relcheck/release_folder.h"
#include "relcheck/verification.h"

namespace brumvex::relcheck {

namespace {

// Larger banner files are refused; the read below asks for one byte more than this so it can tell.
constexpr size_t kMaxBannerFileSize = 64 * 1024;

const char *const kUsage =
    "usage: mkinfo --title TITLE [--banner FILE] FILE... [-o DIR/MERvO.nfo] [--force]\n"
    "Writes MERvO.nfo for the listed files of a release folder (the folder of -o, by default\n"
    "the current one). Every FILE must lie inside that folder. An existing info file is\n"
    "replaced only with --force.\n";

// Refuses arguments that parsed but cannot be used, with exit status 1; usage gives 2 for a
// malformed command line.
int refuse(const std::string &why) {
    std::fprintf(stderr, "mkinfo: %s; nothing written\n", why.c_str());
    return 1;
}

int usage(const std::string &why) {
    std::fprintf(stderr, "mkinfo: %s\n%s", why.c_str(), kUsage);
    return 2;
}

// Splits at the last separator: "a/b.txt" gives "a" and "b.txt", a bare "b.txt" gives "." and
// itself, and "/x" keeps the root "/". A trailing separator leaves base empty, which the file loop
// refuses.
void splitPath(const std::string &path, std::string &dir, std::string &base) {
    const size_t slash = path.find_last_of(kPathSeparators);
    if (slash == std::string::npos) {
        dir = ".";
        base = path;
    } else {
        // A root keeps its separator: "/" and "D:\" are roots, "D:" is the folder current on D.
        const bool root = slash == 0 || (slash == 2 && path[1] == ':');
        dir = root ? path.substr(0, slash + 1) : path.substr(0, slash);
        base = path.substr(slash + 1);
    }
}

// A resolved folder's name with one separator at its end ("/" and "C:/" have theirs).
std::string withSeparator(const std::string &folder) {
    return !folder.empty() && folder.back() == '/' ? folder : folder + "/";
}

} // namespace

} // namespace brumvex::relcheck

using namespace brumvex::relcheck;

int utf8Main(int argc, char **argv) {
    std::string title;
    std::string bannerFile;
    std::string output;
    bool haveTitle = false;
    bool force = false;
    bool optionsEnded = false;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Options are recognised anywhere until "--", after which every word is a file, even one
        // starting with a dash. A repeated option keeps its last value.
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

    // The title is trimmed before it is judged, so the trimmed title is the one that gets written.
    title = trimText(title);
    std::string problem = titleProblem(title);
    if (!problem.empty())
        return refuse("the title " + problem);

    // Without -o the info file goes in the current folder; when -o names a folder, the info file
    // name is appended to it.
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
    // The release folder is resolved once, and each listed file's resolved path is compared
    // against it.
    const std::string releaseDir = realPath(outDir);
    if (releaseDir.empty() || !isDirectory(releaseDir))
        return refuse("the release folder " + outDir + " does not exist");
    const std::string target = withSeparator(releaseDir) + kInfoFileName;
    if (!force && entryExists(target))
        return refuse(displayPath(target) + " already exists (pass --force to replace it)");

    std::vector<std::string> banner = defaultBanner();
    if (!bannerFile.empty()) {
        ReleaseFile file;
        if (!file.open(bannerFile.c_str()))
            return refuse("the banner file " + bannerFile + " cannot be read");
        // One byte more than the limit is asked for, so a file of exactly 64 KiB passes and a
        // larger one shows up as got exceeding the limit.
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

    // The count is checked before any file is read.
    if (files.size() > kMaxEntries)
        return refuse("more than " + std::to_string(kMaxEntries) + " files to list");
    const std::string prefix = withSeparator(releaseDir);
    std::vector<InfoEntry> entries;
    std::set<std::string> seen;
    FileCrcReader reader;
    for (const auto &file : files) {
        std::string dir;
        std::string base;
        splitPath(file, dir, base);
        if (base.empty() || base == "." || base == "..")
            return refuse(file + " is not a file");
        // Judged before the file is read: a name that reaches the info file by another route
        // would be listed with the checksum of the file this run replaces.
        if (reachesFile(file, target))
            return refuse(file + " is the info file itself (" + displayPath(target) + ")");
        const std::string realDir = realPath(dir);
        if (realDir.empty())
            return refuse(file + " cannot be read: " + systemError());
        // Listed as the folder spells it, which the checker finds on every system.
        const std::string full = withSeparator(realDir) + storedName(realDir, base);
        // prefix ends in a separator, so a file in a sibling folder such as "/rel2/x" does not
        // count as inside "/rel/".
        if (full.compare(0, prefix.size(), prefix) != 0)
            return refuse(file + " is outside the release folder " + displayPath(releaseDir));
        // The entry name is relative to the release folder and may include subfolders.
        const std::string name = full.substr(prefix.size());
        problem = entryNameProblem(name);
        if (!problem.empty())
            return refuse("the name \"" + name + "\" " + problem);
        // Names are compared after resolution, so "a.txt" and "./a.txt" give the same name and the
        // second one is refused.
        if (!seen.insert(name).second)
            return refuse(name + " is listed twice");
        bool regular = false;
        if (!statFile(file, regular))
            return refuse(file + " cannot be read: " + systemError());
        if (!regular)
            return refuse(file + " is not a regular file");
        uint32_t crc = 0;
        if (!reader.crc32(file.c_str(), crc))
            return refuse(file + " cannot be read");
        entries.push_back({name, crc});
    }

    std::string text;
    std::string error;
    if (!buildInfoText(title, banner, entries, text, error))
        return refuse(error);

    // The text goes to a temporary file in the release folder first, so the target is replaced
    // only after that text has verified.
    const std::string temp = writeTempFile(releaseDir, text);
    if (temp.empty())
        return refuse("cannot write in " + displayPath(releaseDir) + ": " + systemError());

    // Verify the written file exactly as relcheck will, from inside the release folder.
    const bool verified = runInFolder(releaseDir, [&temp] {
        SilentWindow silent;
        std::string tempBase;
        std::string ignored;
        splitPath(temp, ignored, tempBase);
        return verifyRelease(silent, nullptr, tempBase.c_str());
    });
    if (!verified) {
        deleteFile(temp);
        return refuse("the written info file did not verify (a listed file changed while "
                      "mkinfo ran?)");
    }
    // force is passed on so that an existing info file is replaced only when asked; on failure the
    // temporary file is deleted.
    if (!moveIntoPlace(temp, target, force, error)) {
        deleteFile(temp);
        return refuse(error);
    }
    std::printf("Wrote %s listing %zu file%s.\n", displayPath(target).c_str(), entries.size(),
                entries.size() == 1 ? "" : "s");
    return 0;
}
