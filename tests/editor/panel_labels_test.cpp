// The labels the committed panel artwork prints, as its generator listed them beside the BMP
// files (editor/bitmaps/panel_labels.txt), held against the parameter table: every menu and
// slider is labelled with its parameter's name, the one hosts store and show on their automation
// lanes and the read-out shows, less at most the first word, which the plate's caption says.
#include <cctype>
#include <fstream>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "editor/editor_layout.h"
#include "instrument/parameter_table.h"

namespace {

using namespace brumvex;

struct PrintedLabel {
    std::string caption;
    std::string text;
};

// Parameter name to its printed label, from the manifest's tab-separated lines; duplicates and
// malformed lines are reported through problems.
std::map<std::string, PrintedLabel> readManifest(const std::string &path, std::string &problems) {
    std::map<std::string, PrintedLabel> labels;
    std::ifstream in(path);
    if (!in)
        problems += "cannot read " + path + "\n";
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        const size_t a = line.find('\t');
        const size_t b = a == std::string::npos ? a : line.find('\t', a + 1);
        if (b == std::string::npos) {
            problems += "malformed line: " + line + "\n";
            continue;
        }
        const std::string name = line.substr(0, a);
        if (!labels.emplace(name, PrintedLabel{line.substr(a + 1, b - a - 1), line.substr(b + 1)})
                 .second)
            problems += "two labels for " + name + "\n";
    }
    return labels;
}

std::string squeezedLower(const std::string &s) {
    std::string out;
    for (char c : s) {
        if (c != ' ')
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

// The name itself, or the name less its first word when the caption starts with that word.
bool namesTheParameter(const std::string &label, const std::string &name,
                       const std::string &caption) {
    if (label == name)
        return true;
    const size_t space = name.find(' ');
    if (space == std::string::npos || name.substr(space + 1) != label)
        return false;
    return squeezedLower(caption).rfind(squeezedLower(name.substr(0, space)), 0) == 0;
}

TEST(PanelLabels, EveryLabelNamesItsParameterAsTheTableDoes) {
    std::string problems;
    std::map<std::string, PrintedLabel> labels =
        readManifest(std::string(BRUMVEX_BITMAP_DIR) + "/panel_labels.txt", problems);
    for (const ControlPlace &place : kEditorLayout) {
        if (place.kind == ControlKind::Display)
            continue; // a display sits beside its slider's label
        const std::string name = parameterInfo(place.parameter).name;
        const auto found = labels.find(name);
        if (found == labels.end()) {
            problems += "no label for " + name + "\n";
            continue;
        }
        if (!namesTheParameter(found->second.text, name, found->second.caption))
            problems += "\"" + found->second.text + "\" on " + found->second.caption +
                        " does not name " + name + "\n";
        labels.erase(found);
    }
    for (const auto &left : labels)
        problems += "a label for " + left.first + ", which no menu or slider edits\n";
    EXPECT_EQ(problems, "") << "redraw the artwork with tools/panel_art/make_panel_art.py";
}

} // namespace
