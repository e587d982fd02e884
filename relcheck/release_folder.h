// mkinfo's file system: resolving the release folder, writing the info file beside the release
// and moving it into place. One implementation per platform (release_folder_posix.cpp,
// release_folder_win32.cpp); names are UTF-8 and come back with '/' as the separator.
#ifndef BRUMVEX_RELCHECK_RELEASE_FOLDER_H
#define BRUMVEX_RELCHECK_RELEASE_FOLDER_H

#include <functional>
#include <string>

namespace brumvex::relcheck {

// The characters that separate folders in a name given on the command line.
extern const char *const kPathSeparators;

// The absolute name of an existing file or folder with every link resolved; empty when it
// cannot be resolved (systemError() says why).
std::string realPath(const std::string &path);

// The name under which folder (a name realPath gave) holds its entry name, as its file system
// stores it: on Windows the letter case on disk, the long form of a short name, without the
// trailing dots and blanks Windows drops. A link there is not followed. name itself when the
// folder holds no such entry, for the caller's own checks to judge.
std::string storedName(const std::string &folder, const std::string &name);

// Whether path reaches the file target, judged by the file's identity rather than by spelling:
// the same file (a hard link too), or a name that leads there through links or that the system
// takes for target's (on Windows another letter case, trailing dots or blanks). target need not
// exist yet: then whether path would reach it once it does. A link in target's own name does not
// count: writing target replaces the link.
bool reachesFile(const std::string &path, const std::string &target);

bool isDirectory(const std::string &path);
// Whether the file, links followed, can be looked at (false: systemError() says why), and if so
// whether it is a regular file.
bool statFile(const std::string &path, bool &regular);
// Anything at all of that name, a dangling link included.
bool entryExists(const std::string &path);

// The last failed call's reason as text.
std::string systemError();

// A name realPath gave, written as the system's users write names: with backslashes on Windows.
std::string displayPath(const std::string &path);

// Writes text to a new file of a name of its own in folder, flushed to the disk with the usual
// permissions; its full name, or empty on failure (systemError() says why).
std::string writeTempFile(const std::string &folder, const std::string &text);

// Moves from onto to; without replace it never replaces an existing file, even one that
// appeared meanwhile. False with the reason in error.
bool moveIntoPlace(const std::string &from, const std::string &to, bool replace,
                   std::string &error);

void deleteFile(const std::string &path);

// Runs body with folder as the current folder and returns to the previous one; false when the
// folder could not be entered or left, else what body returned.
bool runInFolder(const std::string &folder, const std::function<bool()> &body);

} // namespace brumvex::relcheck

#endif
