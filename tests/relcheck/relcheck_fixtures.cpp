// Test fixtures for the release checker: temporary release folders and a recording window.
#include "relcheck_fixtures.h"

#include <cctype>
#include <filesystem>
#include <system_error>

#include "relcheck/info_writer.h"
#include "relcheck/verification.h"
#include "tests/support/file_bytes.h"

namespace relcheck_test {

// Records the starting folder before creating the temporary one, so TearDown can return there;
// either failed folder change stops the test here.
void ReleaseFolderTest::SetUp() {
    std::error_code ec;
    previous = std::filesystem::current_path(ec).u8string();
    ASSERT_FALSE(ec) << ec.message();
    dir = std::make_unique<test_support::TempDir>("relcheck-test");
    folder = dir->path();
    std::filesystem::current_path(std::filesystem::u8path(folder), ec);
    ASSERT_FALSE(ec) << ec.message();
}

// Leaves the temporary folder before dir.reset() removes it, so it is no longer the current folder
// at that point; with no recorded folder the current one is left as is.
void ReleaseFolderTest::TearDown() {
    if (!previous.empty()) {
        std::error_code ec;
        std::filesystem::current_path(std::filesystem::u8path(previous), ec);
        EXPECT_FALSE(ec) << ec.message();
    }
    dir.reset();
}

// Entries keep the order of names, and each CRC is read from the file as it is now in the current
// folder.
std::string composeInfo(const std::vector<std::string> &names, std::string_view title) {
    std::vector<relcheck::InfoEntry> entries;
    for (const auto &name : names) {
        uint32_t crc = 0;
        EXPECT_TRUE(relcheck::fileCrc32(name.c_str(), crc)) << name;
        entries.push_back({name, crc});
    }
    std::string text;
    std::string error;
    EXPECT_TRUE(relcheck::buildInfoText(title, relcheck::defaultBanner(), entries, text, error))
        << error;
    return text;
}

std::string entryLine(const std::string &name) {
    uint32_t crc = 0;
    EXPECT_TRUE(relcheck::fileCrc32(name.c_str(), crc)) << name;
    // The listed value is the CRC XORed with kReleaseMask, in hexText's form.
    return name + ":" + relcheck::hexText(crc ^ relcheck::kReleaseMask);
}

std::string selfCheckValue(const std::string &head, const std::string &tail, bool lowerCase) {
    const uint32_t rest = relcheck::infoChecksumOf(head) + relcheck::infoChecksumOf(tail);
    // The value's own characters are part of the sum: look for a character sum s whose value
    // text has exactly that sum.
    for (uint32_t s = 6 * '0'; s <= 8 * 'f'; ++s) {
        std::string value = relcheck::hexText((rest + s) ^ relcheck::kReleaseMask);
        // Lower case changes the character sum, so it can fit where upper case does not.
        if (lowerCase) {
            for (char &ch : value)
                ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        }
        uint32_t sum = 0;
        for (char ch : value)
            sum += static_cast<unsigned char>(ch);
        // A fixed point: the text's own sum is the s it was computed from.
        if (sum == s)
            return value;
    }
    return {};
}

std::string sealInfo(const std::vector<std::string> &entryLines, bool lowerCaseCheck,
                     const std::string *countLine) {
    std::string tail = "\r\n";
    for (const auto &line : entryLines)
        tail += line + "\r\n";
    // A given countLine is used as is, with no CR LF added.
    tail += countLine ? *countLine : std::to_string(entryLines.size()) + "\r\n";
    // Each extra '=' raises the head's checksum, giving a new set of candidates until one fits.
    for (int filler = 0; filler < 10000; ++filler) {
        std::string head;
        for (int i = 0; i < 17; ++i)
            head += "art line " + std::to_string(i) + "\r\n";
        head +=
            "\xA6\xA6  Test Release  \xA6\xA6\r\n" + std::string(filler, '=') + "\r\nMERvO.nfo:";
        const std::string value = selfCheckValue(head, tail, lowerCaseCheck);
        if (!value.empty())
            return head + value + tail;
    }
    ADD_FAILURE() << "no self-consistent check value";
    return {};
}

void forgeNegativeCount() {
    const std::string text = test_support::readText(relcheck::kInfoFileName);
    ASSERT_GE(text.size(), 3u);
    ASSERT_EQ(text.substr(text.size() - 2), "\r\n");
    // Searching back from size - 3 skips the final CR LF, so the cut falls after the line break
    // before the last line: "...\r\n2\r\n" becomes "...\r\n-1:".
    const std::string head = text.substr(0, text.rfind("\r\n", text.size() - 3) + 2) + "-1:";
    // The value comparison ignores case, which gives the forger a second try.
    for (bool lowerCase : {false, true}) {
        const std::string value = selfCheckValue(head, "\r\n", lowerCase);
        if (!value.empty()) {
            test_support::writeText(relcheck::kInfoFileName, head + value + "\r\n");
            return;
        }
    }
    FAIL() << "no forged value fits this info file";
}

// Starts from all ones and inverts at the end; an empty input gives 0.
uint32_t referenceCrc32(std::string_view bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (char c : bytes) {
        crc ^= static_cast<unsigned char>(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

} // namespace relcheck_test
