// The bank file on Windows: UTF-16 names of folders outside any code page and longer than the
// 260-character limit, published whole and never over an existing bank; in-process through the
// plug-in's own bank code and through the DLL's entry point.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "instrument/factory_bank.h"
#include "instrument/file_access.h"
#include "instrument/preset_bank.h"
#include "platform/wide_text.h"
#include "tests/plugin/bank_file.h"
#include "tests/plugin/factory_programs.h"
#include "tests/plugin/plugin_host.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

using namespace brumvex;

namespace {

using test_support::readBytes;
using test_support::TempDir;

bool sameAsFactory(const std::vector<ProgramRecord> &programs) {
    const std::vector<ProgramRecord> expected = factory();
    return std::memcmp(programs.data(), expected.data(), sizeof(ProgramRecord) * kNumPrograms) == 0;
}

// The standard library's folder calls fail beyond 260 characters on Windows: these take the
// system's long form.
std::vector<std::wstring> entriesOf(const std::wstring &folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..")
            names.push_back(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

std::vector<std::string> listFolder(const std::string &folder) {
    std::vector<std::string> names;
    for (const std::wstring &name : entriesOf(brumvex::systemPath(folder)))
        names.push_back(brumvex::narrow(name));
    std::sort(names.begin(), names.end());
    return names;
}

void removeLongTree(const std::wstring &path) {
    if (GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_DIRECTORY) {
        for (const std::wstring &name : entriesOf(path))
            removeLongTree(path + L"\\" + name);
        RemoveDirectoryW(path.c_str());
    } else {
        DeleteFileW(path.c_str());
    }
}

void removeLongTree(const TempDir &base) {
    removeLongTree(brumvex::systemPath(base.path()));
}

// Folder names below a temporary folder: outside the ANSI code page, and a path far beyond 260
// characters built from both.
struct FolderCase {
    const char *what;
    std::string relative;
};

std::vector<FolderCase> folderCases() {
    std::string deep = "J\xC3\xBCrgen";
    while (deep.size() < 300)
        deep += "/\xE5\xB1\xB1\xE7\x94\xB0-" + std::string(40, 'x');
    return {
        {"a folder named with a German umlaut", "J\xC3\xBCrgen"},
        {"a folder named in Japanese", "\xE5\xB1\xB1\xE7\x94\xB0"},
        {"a path of more than 260 characters", deep},
    };
}

std::string makeFolder(const TempDir &base, const std::string &relative) {
    const std::string folder = base.path() + "/" + relative;
    // Folder by folder in the long form, which takes what is beyond 260 characters.
    const std::wstring full = brumvex::systemPath(folder);
    for (size_t at = full.find(L'\\', 7); at != std::wstring::npos; at = full.find(L'\\', at + 1))
        CreateDirectoryW(full.substr(0, at).c_str(), nullptr);
    CreateDirectoryW(full.c_str(), nullptr);
    return folder;
}

TEST(BankFileWin32, RoundTripsInFoldersOfAnyName) {
    for (const FolderCase &c : folderCases()) {
        SCOPED_TRACE(c.what);
        TempDir base("brumvex-bank");
        const std::string folder = makeFolder(base, c.relative);
        std::vector<ProgramRecord> programs = factory();
        std::strcpy(programs[7].name, "Wide and long");
        programs[7].values[3] = 0.25f;
        const std::string path = bankPathIn(folder + "/");
        ASSERT_TRUE(writeBank(path, programs.data()));
        EXPECT_EQ(GetFileAttributesW(brumvex::systemPath(path).c_str()) & FILE_ATTRIBUTE_DIRECTORY,
                  0u);
        std::vector<ProgramRecord> loaded = factory();
        loadBank(path, loaded.data());
        EXPECT_STREQ(loaded[7].name, "Wide and long");
        EXPECT_EQ(loaded[7].values[3], 0.25f);
        EXPECT_EQ(listFolder(folder), std::vector<std::string>{kBankFileName});
        removeLongTree(base);
    }
}

// Where nothing can be created the plug-in runs on the factory bank, and leaves nothing behind.
TEST(BankFileWin32, FoldersThatTakeNoBankLeaveTheFactoryBank) {
    TempDir base("brumvex-bank");
    // A bank path that is a folder; a folder that does not exist.
    std::filesystem::create_directories(std::filesystem::u8path(base.file(kBankFileName)));
    const std::string paths[] = {base.file(kBankFileName), base.file("missing/") + kBankFileName};
    for (const std::string &path : paths) {
        SCOPED_TRACE(path);
        std::vector<ProgramRecord> programs = factory();
        EXPECT_FALSE(createFileWhole(path, reinterpret_cast<const unsigned char *>("x"), 1));
        loadBank(path, programs.data());
        EXPECT_TRUE(sameAsFactory(programs));
    }
    EXPECT_EQ(listFolder(base.path()), std::vector<std::string>{kBankFileName});
}

// A bank that appears between the look and the creation is never replaced.
TEST(BankFileWin32, CreatingKeepsAnExistingFile) {
    TempDir base("brumvex-bank");
    const std::string path = base.file("\xE5\xB1\xB1\xE7\x94\xB0.bin");
    const unsigned char first[] = {1, 2, 3};
    const unsigned char second[] = {4, 5, 6, 7};
    ASSERT_TRUE(createFileWhole(path, first, sizeof first));
    EXPECT_FALSE(createFileWhole(path, second, sizeof second));
    EXPECT_EQ(readBytes(path), (std::vector<std::uint8_t>{1, 2, 3}));
    ASSERT_TRUE(replaceFileWhole(path, second, sizeof second));
    EXPECT_EQ(readBytes(path), (std::vector<std::uint8_t>{4, 5, 6, 7}));
    EXPECT_EQ(listFolder(base.path()).size(), 1u);
}

// A bank another program holds open without sharing cannot be read: the factory bank stays, and
// the file is not replaced.
TEST(BankFileWin32, BankHeldExclusivelyLeavesTheFactoryBank) {
    TempDir base("brumvex-bank");
    const std::string path = bankPathIn(base.path() + "/");
    std::vector<ProgramRecord> custom = factory();
    std::strcpy(custom[0].name, "Custom");
    ASSERT_TRUE(writeBank(path, custom.data()));
    const HANDLE held = CreateFileW(brumvex::systemPath(path).c_str(), GENERIC_READ, 0, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    std::vector<ProgramRecord> programs = factory();
    loadBank(path, programs.data());
    CloseHandle(held);
    EXPECT_TRUE(sameAsFactory(programs));
    std::vector<ProgramRecord> after = factory();
    loadBank(path, after.data());
    EXPECT_STREQ(after[0].name, "Custom");
}

// Through the entry point, as a host loads the DLL from such a folder: the plug-in finds its own
// folder, creates the bank there and reads it back.
TEST(BankFileWin32, PluginFindsItsBankInFoldersOfAnyName) {
    for (const FolderCase &c : folderCases()) {
        SCOPED_TRACE(c.what);
        TempDir base("brumvex-plugin");
        const std::string folder = makeFolder(base, c.relative);
        {
            PluginLibrary library(folder);
            ASSERT_TRUE(library.loaded());
            {
                PluginInstance plugin(library);
                ASSERT_NE(plugin.effect, nullptr);
            }
            std::vector<std::uint8_t> bank = readBytes(library.bankPath());
            ASSERT_EQ(bank.size(), kBankBytes);
            EXPECT_EQ(listFolder(folder),
                      (std::vector<std::string>{"BRuMvEX_pReSEts.{0}", "brumvex.dll"}));

            // Program 0 renamed in the file: a new instance reads the name from there.
            std::memset(bank.data(), 0, 32);
            std::memcpy(bank.data(), "Read back", 9);
            test_support::writeBytes(library.bankPath(), bank);
            PluginInstance plugin(library);
            ASSERT_NE(plugin.effect, nullptr);
            EXPECT_EQ(plugin.getString(effGetProgramNameIndexed, 0, 64), "Read back");
        }
        removeLongTree(base);
    }
}

} // namespace
