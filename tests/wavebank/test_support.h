// Helpers for the wavebank tests: captured print output, file sizes and wave comparisons.
#ifndef BRUMVEX_TESTS_WAVEBANK_TEST_SUPPORT_H
#define BRUMVEX_TESTS_WAVEBANK_TEST_SUPPORT_H

#include "wavebank/wavedata.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>

using namespace brumvex;

namespace wavebank_test {

// Everything a print routine wrote to out, captured through a temporary file.
template <typename Print> std::string capture(Print print) {
    FILE *f = std::tmpfile();
    print(f);
    std::fflush(f);
    std::rewind(f);
    std::string text;
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        text.append(chunk, n);
    std::fclose(f);
    return text;
}

// Bytes of a ".dat" file for wd: 72 + 4 x maxHarm + per table 12 + 8 x (size + 3).
inline long dat_file_size(const WAVEDATA *wd) {
    long bytes = 72 + 4L * wd->maxHarm;
    for (int t = 0; t < wd->numTables; ++t)
        bytes += 12 + 8L * (wd->table[t]->size + 3);
    return bytes;
}

// Every field and every stored float of a and b agree exactly.
inline void expect_same_wave(const WAVEDATA *a, const WAVEDATA *b) {
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(a->waveName, b->waveName);
    ASSERT_EQ(a->maxHarm, b->maxHarm);
    ASSERT_EQ(a->numTables, b->numTables);
    for (int k = 0; k < a->maxHarm; ++k)
        ASSERT_EQ(a->lookup[k], b->lookup[k]) << a->waveName << " lookup " << k;
    for (int t = 0; t < a->numTables; ++t) {
        const WAVETABLE *x = a->table[t];
        const WAVETABLE *y = b->table[t];
        ASSERT_EQ(x->size, y->size) << a->waveName << " table " << t;
        ASSERT_EQ(x->hfHarm, y->hfHarm) << a->waveName << " table " << t;
        ASSERT_EQ(x->lfHarm, y->lfHarm) << a->waveName << " table " << t;
        for (int j = 0; j < x->size + 3; ++j) {
            ASSERT_EQ(x->lfData[j], y->lfData[j]) << a->waveName << " table " << t << " lf " << j;
            ASSERT_EQ(x->hfData[j], y->hfData[j]) << a->waveName << " table " << t << " hf " << j;
        }
    }
}

} // namespace wavebank_test

#endif
