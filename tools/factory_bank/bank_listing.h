// A readable listing of a bank: every program's values with what they mean in the sound.
#ifndef BRUMVEX_TOOLS_FACTORY_BANK_BANK_LISTING_H
#define BRUMVEX_TOOLS_FACTORY_BANK_BANK_LISTING_H

#include "instrument/program_record.h"

#include <string>

namespace brumvex {

// One block per program: number, name, then every parameter's normalised value (exact to the
// bit when read back as a float) with what it means in the sound's own units.
std::string describeBank(const ProgramRecord *programs);

} // namespace brumvex

#endif
