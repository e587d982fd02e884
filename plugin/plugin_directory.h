// Where the plug-in's own library file lies. One implementation per platform
// (plugin_directory_posix.cpp on Linux).
#ifndef BRUMVEX_PLUGIN_PLUGIN_DIRECTORY_H
#define BRUMVEX_PLUGIN_PLUGIN_DIRECTORY_H

#include <string>

namespace brumvex {

// The directory of the library (or program) holding this code, ending with a separator; empty
// when it cannot be found, which then means the current directory.
std::string findPluginDirectory();

} // namespace brumvex

#endif
