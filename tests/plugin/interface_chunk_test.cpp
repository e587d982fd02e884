// Program chunks through the entry point: the bank and one program saved by one instance and
// restored into another, chunks refused whole, and the bank file left alone.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/plugin/plugin_host.h"
#include "tests/support/file_bytes.h"

using namespace brumvex;

namespace {

using Bytes = std::vector<unsigned char>;

Bytes getChunk(PluginInstance &plugin, bool preset) {
    void *data = nullptr;
    const intptr_t n = plugin.dispatch(effGetChunk, preset ? 1 : 0, 0, &data);
    if (n <= 0 || data == nullptr)
        return Bytes();
    const unsigned char *p = static_cast<const unsigned char *>(data);
    return Bytes(p, p + n);
}

intptr_t setChunk(PluginInstance &plugin, Bytes chunk, bool preset) {
    return plugin.dispatch(effSetChunk, preset ? 1 : 0, static_cast<intptr_t>(chunk.size()),
                           chunk.data());
}

struct Program {
    std::string name;
    std::vector<float> values;
    bool operator==(const Program &o) const { return name == o.name && values == o.values; }
};

// Every program as the host sees it: names by index, values by selecting each in turn; the
// selection is put back afterwards.
std::vector<Program> allPrograms(PluginInstance &plugin) {
    const intptr_t current = plugin.dispatch(effGetProgram);
    std::vector<Program> all(128);
    for (int p = 0; p < 128; ++p) {
        all[size_t(p)].name = plugin.getString(effGetProgramNameIndexed, p, 64);
        plugin.setProgram(p);
        for (int i = 0; i < kNumParams; ++i)
            all[size_t(p)].values.push_back(plugin.getParameter(i));
    }
    plugin.setProgram(static_cast<int32_t>(current));
    return all;
}

void setName(PluginInstance &plugin, const std::string &name) {
    std::vector<char> text(name.begin(), name.end());
    text.push_back(0);
    plugin.dispatch(effSetProgramName, 0, 0, text.data());
}

// An instance whose programs 3 and 77 are edited and renamed, program 77 current.
void edit(PluginInstance &plugin) {
    plugin.setProgram(3);
    plugin.setAll(kHeavyPatch);
    setName(plugin, "Edited three");
    plugin.setProgram(77);
    plugin.setAll(kPlainPatch);
    plugin.setParameter(Param::FilterFreq, 0.123f);
    setName(plugin, std::string(63, 'n'));
}

TEST(PluginChunks, TheDescriptorSaysProgramsAreChunks) {
    PluginLibrary library;
    PluginInstance plugin(library);
    EXPECT_NE(plugin.effect->flags & effFlagsProgramChunks, 0);
}

// The bank chunk carries every program, name and value, and the current program into a fresh
// instance, which then hands out the very same chunk; the bank files stay as they were.
TEST(PluginChunks, BankRoundTrip) {
    PluginLibrary libraryA, libraryB;
    PluginInstance a(libraryA);
    edit(a);
    const Bytes bank = getChunk(a, false);
    ASSERT_FALSE(bank.empty());
    const std::vector<Program> expected = allPrograms(a);
    const Bytes fileA = test_support::readBytes(libraryA.bankPath());

    PluginInstance b(libraryB);
    const Bytes fileB = test_support::readBytes(libraryB.bankPath());
    ASSERT_EQ(fileB.size(), 21504u);
    ASSERT_FALSE(allPrograms(b)[3] == expected[3]) << "b starts from the factory programs";
    EXPECT_EQ(setChunk(b, bank, false), 1);
    EXPECT_EQ(b.dispatch(effGetProgram), 77);
    EXPECT_EQ(b.getParameter(Param::FilterFreq), 0.123f);
    EXPECT_EQ(b.getString(effGetProgramName, 0, 64), std::string(23, 'n'));
    const std::vector<Program> restored = allPrograms(b);
    for (int p = 0; p < 128; ++p)
        EXPECT_TRUE(restored[size_t(p)] == expected[size_t(p)]) << "program " << p;
    EXPECT_EQ(restored[3].name, "Edited three");
    // Hosts read 23 characters of a name; the chunk, handed out again whole, keeps all 63.
    EXPECT_EQ(restored[77].name, std::string(23, 'n'));
    EXPECT_TRUE(getChunk(b, false) == bank);
    EXPECT_TRUE(test_support::readBytes(libraryA.bankPath()) == fileA);
    EXPECT_TRUE(test_support::readBytes(libraryB.bankPath()) == fileB);

    // The restored program sounds as the saved one.
    std::vector<float> left[2], right[2];
    int n = 0;
    for (PluginInstance *plugin : {&a, &b}) {
        plugin->setProgram(3);
        plugin->sendMidi({{0, 0x90, 48, 100}});
        plugin->render(left[n], right[n], 4096);
        ++n;
    }
    EXPECT_EQ(left[0], left[1]);
    EXPECT_EQ(right[0], right[1]);
}

// The program chunk carries the current program alone, into the current program of another
// instance; the other programs there stay.
TEST(PluginChunks, ProgramRoundTrip) {
    PluginLibrary library;
    PluginInstance a(library);
    edit(a);
    const Bytes preset = getChunk(a, true);
    ASSERT_FALSE(preset.empty());
    ASSERT_LT(preset.size(), getChunk(a, false).size());

    PluginInstance b(library);
    b.setProgram(10);
    std::vector<Program> expected = allPrograms(b);
    expected[10] = allPrograms(a)[77];
    EXPECT_EQ(setChunk(b, preset, true), 1);
    EXPECT_EQ(b.dispatch(effGetProgram), 10);
    const std::vector<Program> restored = allPrograms(b);
    for (int p = 0; p < 128; ++p)
        EXPECT_TRUE(restored[size_t(p)] == expected[size_t(p)]) << "program " << p;
    EXPECT_TRUE(getChunk(b, true) == preset);
}

// A host that restores by parameter values and names, as before chunks, gets the same program.
TEST(PluginChunks, HostsRestoringByParametersStillCan) {
    PluginLibrary library;
    PluginInstance a(library);
    edit(a);
    std::vector<float> values;
    for (int i = 0; i < kNumParams; ++i)
        values.push_back(a.getParameter(i));
    const std::string name = a.getString(effGetProgramName, 0, 64);

    PluginInstance b(library);
    b.setProgram(77);
    b.setAll(values.data());
    setName(b, name);
    EXPECT_EQ(b.getString(effGetProgramName, 0, 64), name);
    for (int i = 0; i < kNumParams; ++i)
        EXPECT_EQ(b.getParameter(i), values[size_t(i)]) << i;
}

// Damaged chunks are refused whole: nothing of the table, the names or the current program
// changes. (The fuzzed reader under AddressSanitizer goes through many more.)
TEST(PluginChunks, DamagedChunksChangeNothing) {
    PluginLibrary library;
    PluginInstance source(library);
    edit(source);
    const Bytes bank = getChunk(source, false);
    const Bytes preset = getChunk(source, true);

    PluginInstance plugin(library);
    plugin.setProgram(5);
    const Bytes before = getChunk(plugin, false);
    const auto damaged = [](Bytes c, size_t at, unsigned char bits) {
        c[at] ^= bits;
        return c;
    };
    const struct {
        const char *name;
        Bytes chunk;
        bool preset;
    } cases[] = {
        {"truncated", Bytes(bank.begin(), bank.end() - 1), false},
        {"oversized",
         [&] {
             Bytes c = bank;
             c.push_back(0);
             return c;
         }(),
         false},
        {"a program chunk as the bank", preset, false},
        {"the bank as a program chunk", bank, true},
        {"wrong version", damaged(bank, 4, 0x02), false},
        {"one bit in a value", damaged(bank, 2000, 0x01), false},
        {"one bit in a name", damaged(preset, 33, 0x40), true},
        {"one bit in the checksum", damaged(preset, preset.size() - 1, 0x80), true},
        {"not a chunk at all", Bytes(bank.size(), 0), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(setChunk(plugin, c.chunk, c.preset), 0);
        EXPECT_EQ(plugin.dispatch(effGetProgram), 5);
        EXPECT_TRUE(getChunk(plugin, false) == before);
    }
    EXPECT_EQ(plugin.dispatch(effSetChunk, 0, 0, const_cast<unsigned char *>(bank.data())), 0);
    EXPECT_EQ(plugin.dispatch(effSetChunk, 0, -1, const_cast<unsigned char *>(bank.data())), 0);
    EXPECT_EQ(plugin.dispatch(effSetChunk, 0, static_cast<intptr_t>(bank.size()), nullptr), 0);
    EXPECT_EQ(plugin.dispatch(effGetChunk, 0, 0, nullptr), 0);
    EXPECT_TRUE(getChunk(plugin, false) == before);
}

// The chunk handed out stays as it was until the host asks for one of its kind again, whatever
// else the host does meanwhile, a program chunk asked for and taken included.
TEST(PluginChunks, HandedOutChunkStaysUntilTheNextRequest) {
    PluginLibrary library;
    PluginInstance plugin(library);
    void *data = nullptr;
    const intptr_t n = plugin.dispatch(effGetChunk, 0, 0, &data);
    ASSERT_GT(n, 0);
    const unsigned char *bank = static_cast<unsigned char *>(data);
    const Bytes copy(bank, bank + n);
    edit(plugin);
    std::vector<float> left, right;
    plugin.sendMidi({{0, 0xC0, 9, 0}, {0, 0x90, 60, 100}});
    plugin.render(left, right, 512);
    EXPECT_EQ(setChunk(plugin, getChunk(plugin, true), true), 1);
    EXPECT_TRUE(Bytes(bank, bank + n) == copy);
    EXPECT_FALSE(getChunk(plugin, false) == copy) << "the edits show in a new chunk";
}

} // namespace
