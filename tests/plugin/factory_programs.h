// The factory bank as the bank-file tests start from it: 128 zeroed records filled by the
// plug-in's own factory bank.
#ifndef BRUMVEX_TESTS_PLUGIN_FACTORY_PROGRAMS_H
#define BRUMVEX_TESTS_PLUGIN_FACTORY_PROGRAMS_H

#include <cstring>
#include <vector>

#include "instrument/factory_bank.h"

inline std::vector<brumvex::ProgramRecord> factory() {
    std::vector<brumvex::ProgramRecord> programs(brumvex::kNumPrograms);
    std::memset(programs.data(), 0, programs.size() * sizeof(brumvex::ProgramRecord));
    brumvex::fillFactoryBank(programs.data());
    return programs;
}

#endif
