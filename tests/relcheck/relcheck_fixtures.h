// Test fixtures for the release checker: temporary release folders and a recording window.
#ifndef BRUMVEX_TESTS_RELCHECK_RELCHECK_FIXTURES_H
#define BRUMVEX_TESTS_RELCHECK_RELCHECK_FIXTURES_H

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "relcheck/checker_window.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"

namespace relcheck_test {

namespace relcheck = brumvex::relcheck;

// Records every report of the checker; log holds the appended text as the memo would.
class RecordingWindow : public relcheck::CheckerWindow {
public:
    void hideCheckButton() override {
        buttonHidden = true;
        calls.push_back("hideCheckButton");
    }
    void clearLog() override {
        log.clear();
        calls.push_back("clearLog");
    }
    void appendLog(std::string_view text) override {
        log += text;
        appends.emplace_back(text);
        calls.push_back("appendLog");
    }
    void setStatus(std::string_view text, relcheck::Rgb colour) override {
        status = std::string(text);
        statusColour = colour;
        calls.push_back("setStatus");
    }
    void showFailure(std::string_view text) override {
        failure = std::string(text);
        calls.push_back("showFailure");
    }

    bool buttonHidden = false;
    std::string log;
    std::vector<std::string> appends;
    std::vector<std::string> calls;
    std::string status = "MERvO CRC Checker";
    relcheck::Rgb statusColour = relcheck::kWhite;
    std::string failure; // what the window shows under a failed verdict
};

// Runs each test inside a fresh temporary folder, the way a user runs relcheck inside a release
// folder; the folder is removed afterwards.
class ReleaseFolderTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::string folder;

private:
    std::unique_ptr<test_support::TempDir> dir;
    std::string previous;
};

// Options for running mkinfo or relcheck as a user sees them: both output streams in one.
inline test_support::ProcessOptions mergedOutput() {
    test_support::ProcessOptions options;
    options.mergeErrIntoOut = true;
    return options;
}

// An info file as mkinfo writes it, for the given names (relative to the current folder) with
// their current content.
std::string composeInfo(const std::vector<std::string> &names, std::string_view title = "Demo");

// "name:VALUE" with the masked CRC of the file as it is now.
std::string entryLine(const std::string &name);

// An info file around the given entry lines: 17 art lines, a framed title, a filler line, the
// info check line, the entries and countLine (by default their number, with a CR LF). The check
// value is chosen so that it agrees with the file's own checksum, in lower case if asked.
std::string sealInfo(const std::vector<std::string> &entryLines, bool lowerCaseCheck = false,
                     const std::string *countLine = nullptr);

// The value text V for which head + V + tail has the masked info checksum V, in lower case if
// asked; empty when no value fits these texts.
std::string selfCheckValue(const std::string &head, const std::string &tail,
                           bool lowerCase = false);

// Forges the info file in the current folder the way an attacker would after changing a listed
// file: its last line (the count) becomes "-1:" and the info file's own masked checksum, so that
// no entry is read and the count line serves as the info check line.
void forgeNegativeCount();

// Plain bitwise CRC-32, slow but obviously right, to compare the fast one with.
uint32_t referenceCrc32(std::string_view bytes);

} // namespace relcheck_test

#endif
