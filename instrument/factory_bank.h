// The factory programs the plug-in starts from before its bank file is read.
#ifndef BRUMVEX_INSTRUMENT_FACTORY_BANK_H
#define BRUMVEX_INSTRUMENT_FACTORY_BANK_H

#include "instrument/program_record.h"

namespace brumvex {

// Fills all kNumPrograms records: every byte of every name field is defined (zero after the
// terminator), every value is finite and within 0..1.
void fillFactoryBank(ProgramRecord *programs);

} // namespace brumvex

#endif
