// The generated-source emitter: exact text, array layout, and the sources the build compiled.
#include "test_support.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

#include "wavebank/builtin_rule.h"
#include "wavebank/wave_tools.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace brumvex;

namespace {

using test_support::readText;
using test_support::TempDir;

// Splits on newlines with getline, so a text that ends in a newline yields no empty last entry,
// and no entry keeps its line break.
std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

// Each table has size 2, so each array holds size + 3 = 5 values, and maxHarm 7 gives a
// seven-entry lookup. The expected text fixes the order: the lookup, every lf array, every hf
// array, then the loader.
TEST(WaveSource, ExactTextOfASmallWaveform) {
    int lookup[] = {0, 0, 0, 0, 0, 0, 1};
    float lf0[] = {0.5f, -0.25f, 0.5f, -0.25f, 0.5f};
    float hf0[] = {1.0f, -1.0f, 1.0f, -1.0f, 1.0f};
    // -0.0000004 prints with six decimals as -0.000000, and the expected text shows that the sign
    // is kept.
    float both1[] = {0.125f, -0.0000004f, 0.125f, -0.0000004f, 0.125f};
    WAVETABLE t0{2, 1, 2, lf0, hf0};
    WAVETABLE t1{2, 2, 2, both1, both1};
    // Value-initialised, so the fields and table slots that are not set below are zero.
    WAVEDATA wd{};
    std::strcpy(wd.waveName, "mini");
    wd.numTables = 2;
    wd.maxHarm = 7;
    wd.lookup = lookup;
    wd.table[0] = &t0;
    wd.table[1] = &t1;

    TempDir dir;
    ASSERT_TRUE(write_wave_source(&wd, dir.path().c_str()));
    // The lookup prints six entries to a line, each followed by " , ". The last entry closes with
    // " };", so seven entries give one line of six and then "1 };" on its own line.
    EXPECT_EQ(readText(dir.file("mini.cpp")), "#include \"wavedata.h\"\n"
                                              "#include <string.h>\n"
                                              "\n"
                                              "int mini_lookup[] = {\n"
                                              "0 , 0 , 0 , 0 , 0 , 0 , \n"
                                              "1 };\n"
                                              "float mini_table_0_lf[] = {\n"
                                              "0.500000f , -0.250000f , 0.500000f , -0.250000f , \n"
                                              "0.500000f };\n"
                                              "float mini_table_1_lf[] = {\n"
                                              "0.125000f , -0.000000f , 0.125000f , -0.000000f , \n"
                                              "0.125000f };\n"
                                              "float mini_table_0_hf[] = {\n"
                                              "1.000000f , -1.000000f , 1.000000f , -1.000000f , \n"
                                              "1.000000f };\n"
                                              "float mini_table_1_hf[] = {\n"
                                              "0.125000f , -0.000000f , 0.125000f , -0.000000f , \n"
                                              "0.125000f };\n"
                                              "WAVEDATA* load_mini_wave()\n"
                                              "{\n"
                                              "\tWAVEDATA *wd = new WAVEDATA;\n"
                                              "\tstrcpy(wd->waveName,\"mini\");\n"
                                              "\twd->maxHarm = 7;\n"
                                              "\twd->numTables = 2;\n"
                                              "\twd->lookup = mini_lookup;\n"
                                              "\twd->table[0] = new WAVETABLE;\n"
                                              "\twd->table[0]->size = 2;\n"
                                              "\twd->table[0]->hfHarm = 1;\n"
                                              "\twd->table[0]->lfHarm = 2;\n"
                                              "\twd->table[0]->hfData = mini_table_0_hf;\n"
                                              "\twd->table[0]->lfData = mini_table_0_lf;\n"
                                              "\twd->table[1] = new WAVETABLE;\n"
                                              "\twd->table[1]->size = 2;\n"
                                              "\twd->table[1]->hfHarm = 2;\n"
                                              "\twd->table[1]->lfHarm = 2;\n"
                                              "\twd->table[1]->hfData = mini_table_1_hf;\n"
                                              "\twd->table[1]->lfData = mini_table_1_lf;\n"
                                              "\treturn wd;\n"
                                              "}\n");
    // The header holds only the loader's declaration.
    EXPECT_EQ(readText(dir.file("mini.h")), "WAVEDATA* load_mini_wave();\n");

    // A lookup of exactly six entries closes on its only line.
    wd.maxHarm = 6;
    ASSERT_TRUE(write_wave_source(&wd, dir.path().c_str()));
    // The file is searched rather than compared whole, since only the lookup changes. The sixth
    // entry takes " };" in place of " , ", and no seventh line follows.
    EXPECT_NE(
        readText(dir.file("mini.cpp")).find("int mini_lookup[] = {\n0 , 0 , 0 , 0 , 0 , 0 };\n"),
        std::string::npos);
}

TEST(WaveSource, ArrayLayoutOfTheSawtooth) {
    TempDir dir;
    // Rule 3 is checked to be the sawtooth before the checks below rely on its 128-entry lookup
    // and its 70 tables.
    const WavePtr wd = make_builtin_wave(3);
    ASSERT_STREQ(wd->waveName, "sawtooth");
    ASSERT_TRUE(write_wave_source(wd.get(), dir.path().c_str()));
    const std::vector<std::string> lines = lines_of(readText(dir.file("sawtooth.cpp")));

    // 128 lookup entries: 21 full lines of six, then two entries and the close.
    size_t at = 3;
    // Index 3 skips the two include lines and the blank line that open the file.
    ASSERT_EQ(lines[at], "int sawtooth_lookup[] = {");
    // 21 lines of six make 126 entries; the remaining two, table indices 68 and 69, end the array.
    for (int line = 1; line <= 21; ++line) {
        const std::string &text = lines[at + line];
        EXPECT_EQ(std::count(text.begin(), text.end(), ','), 6) << text;
        EXPECT_EQ(text.substr(text.size() - 3), " , ") << text;
    }
    EXPECT_EQ(lines[at + 22], "68 , 69 };");

    // Every float array: opens with a line break, four values a line, closes with " };".
    int arrays = 0;
    // Each array is found by its name prefix, and its values are counted line by line until the
    // line that holds "};".
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].rfind("float sawtooth_table_", 0) != 0)
            continue;
        ++arrays;
        EXPECT_EQ(lines[i].substr(lines[i].size() - 6), "[] = {") << lines[i];
        int values = 0;
        size_t j = i + 1;
        for (; lines[j].find("};") == std::string::npos; ++j) {
            // Counting 'f' counts the values, because each value ends in the f suffix and its
            // digits, sign and point contain no 'f'.
            EXPECT_EQ(std::count(lines[j].begin(), lines[j].end(), 'f'), 4) << lines[j];
            values += 4;
        }
        const std::string &last = lines[j];
        EXPECT_EQ(last.substr(last.size() - 3), " };") << last;
        values += static_cast<int>(std::count(last.begin(), last.end(), 'f'));
        // stoi reads the table number and stops at the following underscore, so both the lf and
        // the hf array of a table are checked against that table's size + 3.
        const int table = std::stoi(lines[i].substr(std::string("float sawtooth_table_").size()));
        EXPECT_EQ(values, wd->table[table]->size + 3) << lines[i];
    }
    // 70 tables, each with an lf and an hf array.
    EXPECT_EQ(arrays, 140);
    // The first value follows the opening line break directly instead of sharing the line with the
    // array's name.
    EXPECT_NE(
        readText(dir.file("sawtooth.cpp")).find("float sawtooth_table_0_lf[] = {\n-0.016720f , "),
        std::string::npos);
}

// The sources compiled into the bank are byte for byte what the emitter writes now.
TEST(WaveSource, BuildCompiledTheEmittersOutput) {
    TempDir dir;
    // Each built-in rule is rebuilt and emitted into a fresh directory, and both of its files are
    // compared with the copies under BRUMVEX_GENERATED_DIR.
    for (int i = 0; i < kBuiltinRuleCount; ++i) {
        const WavePtr wd = make_builtin_wave(i);
        ASSERT_TRUE(write_wave_source(wd.get(), dir.path().c_str()));
        for (const char *extension : {".cpp", ".h"}) {
            const std::string name = std::string(wd->waveName) + extension;
            const std::string compiled = readText(std::string(BRUMVEX_GENERATED_DIR) + "/" + name);
            // An empty compiled copy fails here, named, whatever the fresh output holds.
            EXPECT_FALSE(compiled.empty()) << name;
            // EXPECT_TRUE on the comparison keeps a mismatch from printing both whole sources;
            // only the file name is reported.
            EXPECT_TRUE(compiled == readText(dir.file(name))) << name;
        }
    }
}

} // namespace
