// What the program tests through the binary interface share: their fixture, a reading of every
// program of a live plug-in, and the entries of a plug-in's folder.
#ifndef BRUMVEX_TESTS_PLUGIN_PLUGIN_PROGRAMS_H
#define BRUMVEX_TESTS_PLUGIN_PLUGIN_PROGRAMS_H

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "platform/shared_library.h"
#include "tests/plugin/plugin_host.h"

class PluginPrograms : public ::testing::Test {
protected:
    void SetUp() override { gHostLog.reset(); }
};

// One program of a live plug-in: its name and values.
struct ProgramView {
    std::string name;
    float values[brumvex::kNumParams];
};

// Every program, read through the interface; the current program is left at 0.
inline std::vector<ProgramView> readPrograms(PluginInstance &plugin) {
    std::vector<ProgramView> programs(128);
    for (int p = 0; p < 128; ++p) {
        plugin.setProgram(p);
        programs[p].name =
            plugin.getString(brumvex::effGetProgramName, 0, brumvex::kVstMaxProgNameLen);
        for (int i = 0; i < brumvex::kNumParams; ++i)
            programs[p].values[i] = plugin.getParameter(i);
    }
    plugin.setProgram(0);
    return programs;
}

// The names in a folder, sorted; empty when it cannot be read.
inline std::vector<std::string> listFolder(const std::string &folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(std::filesystem::u8path(folder), ec), end;
         !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().u8string());
    std::sort(names.begin(), names.end());
    return names;
}

// What a plug-in's folder holds after its first start: the library and the bank beside it.
inline std::vector<std::string> libraryAndBank() {
    return {"BRuMvEX_pReSEts.{0}", std::string("brumvex") + brumvex::kLibrarySuffix};
}

#endif
