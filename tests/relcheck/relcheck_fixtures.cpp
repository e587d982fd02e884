// Test fixtures for the release checker: temporary release folders and a recording window.
#include "relcheck_fixtures.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ftw.h>
#include <iterator>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "relcheck/info_writer.h"
#include "relcheck/verification.h"

namespace relcheck_test {

std::string makeTempFolder() {
    const char *base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/relcheck-test-XXXXXX";
    if (!mkdtemp(pattern.data()))
        return {};
    return pattern;
}

void removeTree(const std::string &path) {
    if (path.empty())
        return;
    nftw(
        path.c_str(),
        [](const char *p, const struct stat *, int, struct FTW *) {
            chmod(p, 0700);
            std::remove(p);
            return 0;
        },
        16, FTW_DEPTH | FTW_PHYS);
}

void writeFile(const std::string &path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

std::string readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void ReleaseFolderTest::SetUp() {
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    previous = here;
    folder = makeTempFolder();
    ASSERT_FALSE(folder.empty());
    ASSERT_EQ(chdir(folder.c_str()), 0);
}

void ReleaseFolderTest::TearDown() {
    if (!previous.empty()) {
        EXPECT_EQ(chdir(previous.c_str()), 0);
    }
    removeTree(folder);
}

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
    return name + ":" + relcheck::hexText(crc ^ relcheck::kReleaseMask);
}

std::string sealInfo(const std::vector<std::string> &entryLines, bool lowerCaseCheck,
                     const std::string *countLine) {
    std::string tail = "\r\n";
    for (const auto &line : entryLines)
        tail += line + "\r\n";
    tail += countLine ? *countLine : std::to_string(entryLines.size()) + "\r\n";
    for (int filler = 0; filler < 10000; ++filler) {
        std::string head;
        for (int i = 0; i < 17; ++i)
            head += "art line " + std::to_string(i) + "\r\n";
        head +=
            "\xA6\xA6  Test Release  \xA6\xA6\r\n" + std::string(filler, '=') + "\r\nMERvO.nfo:";
        const uint32_t rest = relcheck::infoChecksumOf(head) + relcheck::infoChecksumOf(tail);
        for (uint32_t s = 6 * '0'; s <= 8 * 'f'; ++s) {
            std::string value = relcheck::hexText((rest + s) ^ relcheck::kReleaseMask);
            if (lowerCaseCheck) {
                for (char &ch : value)
                    ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            }
            uint32_t sum = 0;
            for (char ch : value)
                sum += static_cast<unsigned char>(ch);
            if (sum == s)
                return head + value + tail;
        }
    }
    ADD_FAILURE() << "no self-consistent check value";
    return {};
}

RunResult runProgram(const std::string &path, const std::vector<std::string> &args) {
    RunResult result;
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return result;
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipeFds[1], 1);
        dup2(pipeFds[1], 2);
        close(pipeFds[0]);
        close(pipeFds[1]);
        std::vector<char *> argv;
        argv.push_back(const_cast<char *>(path.c_str()));
        for (const auto &arg : args)
            argv.push_back(const_cast<char *>(arg.c_str()));
        argv.push_back(nullptr);
        execv(path.c_str(), argv.data());
        _exit(127);
    }
    close(pipeFds[1]);
    char buffer[4096];
    for (ssize_t got; (got = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        result.output.append(buffer, static_cast<size_t>(got));
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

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
