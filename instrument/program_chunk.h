// Program chunks: the whole program table, or one program, as a host keeps them in a project or
// a preset file. A small versioned little-endian format:
//
//   offset  size  field
//        0     4  magic "BRVX"
//        4     4  version (1)
//        8     4  kind: 0 the bank, 1 one program
//       12     4  length of the whole chunk in bytes, this header and the checksum included
//       16     4  programs that follow (128 for the bank, 1 for one program)
//       20     4  values per program (34)
//       24     4  name bytes per program (64)
//       28     4  current program (0..127) for the bank; 0 for one program
//       32     -  the programs: the name (zero-terminated, zeros after the terminator), then the
//                 values as IEEE 754 single-precision numbers, each finite and within +0..1
//   length-4   4  CRC-32 (the one of zlib and PNG) of every byte before it
//
// All numbers are unsigned 32-bit, least significant byte first.
#ifndef BRUMVEX_INSTRUMENT_PROGRAM_CHUNK_H
#define BRUMVEX_INSTRUMENT_PROGRAM_CHUNK_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "instrument/program_record.h"

namespace brumvex {

enum class ChunkKind : uint32_t { Bank = 0, Program = 1 };

constexpr uint32_t kChunkVersion = 1;
constexpr size_t kChunkHeaderBytes = 32;
constexpr size_t kChunkNameBytes = sizeof(ProgramRecord::name);
constexpr size_t kChunkRecordBytes = kChunkNameBytes + kNumParams * 4;

// The one length a chunk of that kind has.
size_t chunkBytes(ChunkKind kind);

// The chunk of count programs (kNumPrograms for the bank, 1 for one program) into out, resized to
// fit. A name is written up to its terminator (at most 63 characters) and zero-filled; values are
// written as they are.
void writeChunk(ChunkKind kind, const ProgramRecord *programs, int current,
                std::vector<unsigned char> &out);

// Reads a chunk of that kind. Returns false, leaving programs and current untouched, for anything
// but a whole, valid chunk: the wrong length, magic, version, kind or counts, a checksum that
// does not match, a current program outside 0..127, a name without its terminator or with bytes
// after it, a value that is not finite or lies outside +0..1. programs has room for the chunk's
// programs.
bool readChunk(const void *data, size_t bytes, ChunkKind kind, ProgramRecord *programs,
               int *current);

// The CRC-32 the chunk ends with.
uint32_t chunkCrc32(const unsigned char *data, size_t bytes);

} // namespace brumvex

#endif
