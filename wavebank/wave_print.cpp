// The texts print_harmonics and print_wave_info write.
#include "wavebank/wave_print.h"

namespace brumvex {

// Entry 0 is printed as the DC term without a phase; entries 1 up to numHarm-1 each print a volume
// and a phase.
void print_harmonics(const HARMONICS *h, FILE *out) {
    if (h == nullptr)
        return;
    for (int i = 0; i < h->numHarm; ++i) {
        if (i == 0)
            std::fprintf(out, "DC = %f\n", h->harmVolume[0]);
        else
            std::fprintf(out, "Harmonico %i -> Volume(%f) Fase(%f)\n", i, h->harmVolume[i],
                         h->harmPhase[i]);
    }
}

// The three sections are written in a fixed order, and pause is called only when it is not null.
void print_wave_info(const WAVEDATA *wd, FILE *out, void (*pause)(FILE *out)) {
    if (wd == nullptr)
        return;
    std::fprintf(out, "name: %s\n", wd->waveName);
    std::fprintf(out, "tables: %i\n", wd->numTables);
    std::fprintf(out, "harmonics: %i\n", wd->maxHarm);
    if (pause != nullptr)
        pause(out);
    for (int i = 0; i < wd->numTables; ++i)
        std::fprintf(out, "Table %i Size %i Harm(%i/%i)\n", i, wd->table[i]->size,
                     wd->table[i]->hfHarm, wd->table[i]->lfHarm);
    if (pause != nullptr)
        pause(out);
    // Lookup entry k-1 serves k harmonics, so the lines count from 1: maxHarm 3 prints lines for
    // 1, 2 and 3 harmonics.
    for (int k = 1; k <= wd->maxHarm; ++k)
        std::fprintf(out, "%i Harmonics Table %i\n", k, wd->lookup[k - 1]);
    if (pause != nullptr)
        pause(out);
}

} // namespace brumvex
