// Program chunks read from malformed and randomly mutated bytes, built with AddressSanitizer: a
// chunk is taken whole or refused whole, and nothing outside it is ever read.
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "instrument/program_chunk.h"
#include "plugin/synth_effect.h"

using namespace brumvex;

namespace {

using Bytes = std::vector<unsigned char>;

// The host callback answers audioMasterVersion with 2400 and every other request with 0.
intptr_t VSTCALLBACK host(AEffect *, int32_t opcode, int32_t, intptr_t, void *, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

// Writes v least significant byte first, so 0x01020304 becomes 04 03 02 01 at at..at+3; callers
// keep at + 4 within c.size().
void put32(Bytes &c, size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k)
        c[at + static_cast<size_t>(k)] = static_cast<unsigned char>(v >> (8 * k));
}

// The float goes in by its bit pattern through memcpy, so NaN payloads and minus zero are stored
// exactly.
void putFloat(Bytes &c, size_t at, float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    put32(c, at, bits);
}

// Rewrites the last four bytes with the chunkCrc32 of all bytes before them, so a damaged chunk
// still passes the checksum and the reader's later checks are reached; chunks under 4 bytes are
// left as they are.
void fixCrc(Bytes &c) {
    if (c.size() >= 4)
        put32(c, c.size() - 4, chunkCrc32(c.data(), c.size() - 4));
}

// Where value v of program p lies in a chunk.
size_t valueAt(size_t program, int v) {
    // Each record is its name bytes followed by 4-byte values; value 3 of program 77 lies at
    // kChunkHeaderBytes + 77 * kChunkRecordBytes + kChunkNameBytes + 12.
    return kChunkHeaderBytes + program * kChunkRecordBytes + kChunkNameBytes + 4 * size_t(v);
}

// One effect, driven through its dispatcher as a host would.
class Effect {
public:
    // Opens the effect, gives every program its own name and values, then leaves program 42
    // current, so a chunk taken with another current program shows in state().
    Effect() : self(new SynthEffect(host)), effect(self->getAeffect()) {
        dispatch(effOpen);
        // Every program named and valued apart, so that a half-taken chunk would show.
        for (int p = 0; p < kNumPrograms; ++p) {
            // Selecting program p first makes the name and the parameters below apply to p.
            dispatch(effSetProgram, 0, p);
            const std::string name = "Program number " + std::to_string(p);
            dispatch(effSetProgramName, 0, 0, const_cast<char *>(name.c_str()));
            for (int i = 0; i < kNumParams; ++i)
                effect->setParameter(effect, i, float((p * 37 + i * 11) % 101) / 100.0f);
        }
        dispatch(effSetProgram, 0, 42);
    }
    // effClose deletes the SynthEffect, so copying is deleted to keep that to one close per
    // effect.
    ~Effect() { dispatch(effClose); }
    Effect(const Effect &) = delete;
    Effect &operator=(const Effect &) = delete;

    intptr_t dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void *ptr = nullptr) {
        return effect->dispatcher(effect, opcode, index, value, ptr, 0.0f);
    }

    // effGetChunk with index 1 asks for a program chunk and 0 for the bank; the returned count of
    // bytes is copied out of the effect's own buffer.
    Bytes get(bool preset) {
        void *data = nullptr;
        const intptr_t n = dispatch(effGetChunk, preset ? 1 : 0, 0, &data);
        const unsigned char *p = static_cast<const unsigned char *>(data);
        return Bytes(p, p + n);
    }

    // From a heap block of exactly the chunk's size, so that any read past it is caught.
    intptr_t set(const Bytes &chunk, bool preset) {
        // An empty chunk still gets a one-byte block so the pointer is not null, while the size
        // handed over stays 0.
        std::unique_ptr<unsigned char[]> copy(new unsigned char[chunk.empty() ? 1 : chunk.size()]);
        if (!chunk.empty())
            std::memcpy(copy.get(), chunk.data(), chunk.size());
        // The dispatcher's result is 1 when the chunk is taken and 0 when it is refused, as the
        // tests below expect.
        return dispatch(effSetChunk, preset ? 1 : 0, static_cast<intptr_t>(chunk.size()),
                        copy.get());
    }

    // The whole program table and the current program, as they are stored.
    Bytes state() const {
        // Each ProgramRecord is copied raw and the current program fills the last 4 bytes, so
        // comparing two states shows any change to a name, a value or the current program.
        Bytes s(sizeof(ProgramRecord) * kNumPrograms + 4);
        for (int p = 0; p < kNumPrograms; ++p)
            std::memcpy(&s[sizeof(ProgramRecord) * size_t(p)], &self->getProgramRecord(p),
                        sizeof(ProgramRecord));
        const int32_t current = self->getProgram();
        std::memcpy(&s[s.size() - 4], &current, 4);
        return s;
    }

private:
    SynthEffect *self; // deleted by effClose
    AEffect *effect;
};

// One damaged chunk: which valid chunk it starts from, how it is damaged and which kind it is
// offered as.
struct Malformed {
    const char *name;
    bool preset; // a program chunk (else the bank), and offered as one
    void (*mutate)(Bytes &c);
    bool offerAsOther = false; // offered as the other kind
};

// From the entry names the header words are: version at 4, kind at 8, length at 12, program count
// at 16, value count at 20, name bytes at 24, current program at 28; most entries end with fixCrc
// so that only the named defect remains.
const Malformed kMalformed[] = {
    {"empty", false, [](Bytes &c) { c.clear(); }},
    {"one byte", true, [](Bytes &c) { c.resize(1); }},
    {"the header alone", false, [](Bytes &c) { c.resize(kChunkHeaderBytes); }},
    {"one byte short", false, [](Bytes &c) { c.pop_back(); }},
    {"one byte short, checksum made to fit", true,
     [](Bytes &c) {
         c.pop_back();
         // The checksum is recomputed over the shortened bytes, so only the size gives the refusal
         // away.
         fixCrc(c);
     }},
    {"one byte short, length and checksum made to fit", false,
     [](Bytes &c) {
         c.pop_back();
         // The length field is made to match, leaving the mismatch with the program count as the
         // only defect.
         put32(c, 12, uint32_t(c.size()));
         fixCrc(c);
     }},
    {"one byte too many", false, [](Bytes &c) { c.push_back(0); }},
    {"a kilobyte too many, length and checksum made to fit", true,
     [](Bytes &c) {
         // A kilobyte of 0x55 is appended, with the length and checksum made to agree with it.
         c.resize(c.size() + 1024, 0x55);
         put32(c, 12, uint32_t(c.size()));
         fixCrc(c);
     }},
    {"magic", false,
     [](Bytes &c) {
         c[0] = 'b';
         fixCrc(c);
     }},
    {"version 0", false,
     [](Bytes &c) {
         put32(c, 4, 0);
         fixCrc(c);
     }},
    {"version 2", true,
     [](Bytes &c) {
         put32(c, 4, 2);
         fixCrc(c);
     }},
    {"version ~0", false,
     [](Bytes &c) {
         put32(c, 4, 0xFFFFFFFFu);
         fixCrc(c);
     }},
    {"a program chunk offered as the bank", true, [](Bytes &) {}, true},
    {"the bank offered as a program chunk", false, [](Bytes &) {}, true},
    {"bank-sized with the program kind", false,
     [](Bytes &c) {
         put32(c, 8, 1);
         fixCrc(c);
     }},
    {"kind 7", true,
     [](Bytes &c) {
         put32(c, 8, 7);
         fixCrc(c);
     }},
    {"127 programs", false,
     [](Bytes &c) {
         put32(c, 16, 127);
         fixCrc(c);
     }},
    {"2 programs in a program chunk", true,
     [](Bytes &c) {
         put32(c, 16, 2);
         fixCrc(c);
     }},
    {"35 values", false,
     [](Bytes &c) {
         put32(c, 20, 35);
         fixCrc(c);
     }},
    {"32 name bytes", true,
     [](Bytes &c) {
         put32(c, 24, 32);
         fixCrc(c);
     }},
    {"current program 128", false,
     [](Bytes &c) {
         put32(c, 28, 128);
         fixCrc(c);
     }},
    {"current program ~0", false,
     [](Bytes &c) {
         put32(c, 28, 0xFFFFFFFFu);
         fixCrc(c);
     }},
    {"a program chunk naming a current program", true,
     [](Bytes &c) {
         put32(c, 28, 5);
         fixCrc(c);
     }},
    {"checksum", false, [](Bytes &c) { c.back() ^= 0x01; }},
    {"one bit of a value, checksum left", false, [](Bytes &c) { c[valueAt(77, 3)] ^= 0x10; }},
    {"a quiet NaN", false,
     [](Bytes &c) {
         putFloat(c, valueAt(127, 33), std::numeric_limits<float>::quiet_NaN());
         fixCrc(c);
     }},
    {"a signalling NaN", true,
     [](Bytes &c) {
         // An exponent of all ones with a nonzero mantissa whose top bit is clear is a signalling
         // NaN; its bits are written directly, since a float copy could quieten it.
         put32(c, valueAt(0, 0), 0x7F800001u);
         fixCrc(c);
     }},
    {"infinity", false,
     [](Bytes &c) {
         putFloat(c, valueAt(3, 12), std::numeric_limits<float>::infinity());
         fixCrc(c);
     }},
    {"minus infinity", true,
     [](Bytes &c) {
         putFloat(c, valueAt(0, 20), -std::numeric_limits<float>::infinity());
         fixCrc(c);
     }},
    {"just above 1", false,
     [](Bytes &c) {
         // nextafter gives the smallest float above 1.
         putFloat(c, valueAt(64, 5), std::nextafter(1.0f, 2.0f));
         fixCrc(c);
     }},
    {"just below 0", true,
     [](Bytes &c) {
         putFloat(c, valueAt(0, 7), -1e-30f);
         fixCrc(c);
     }},
    {"minus zero", false,
     [](Bytes &c) {
         // Minus zero equals 0 as a number, yet being in this list it must be refused.
         putFloat(c, valueAt(10, 9), -0.0f);
         fixCrc(c);
     }},
    {"a name without its terminator", false,
     [](Bytes &c) {
         // Record 9's whole name field is filled with 'A', leaving no terminator anywhere in it.
         std::memset(&c[kChunkHeaderBytes + 9 * kChunkRecordBytes], 'A', kChunkNameBytes);
         fixCrc(c);
     }},
    {"a byte after a name's terminator", true,
     [](Bytes &c) {
         // Program 0's name is far shorter than the field, so its last byte lies after the
         // terminator.
         c[kChunkHeaderBytes + kChunkNameBytes - 1] = 'x';
         fixCrc(c);
     }},
};

TEST(ChunkFuzz, MalformedChunksAreRefusedWholeAndChangeNothing) {
    Effect effect;
    const Bytes before = effect.state();
    const Bytes bank = effect.get(false);
    const Bytes program = effect.get(true);
    // The sizes are checked first, since every mutation below assumes an intact chunk of the right
    // length.
    ASSERT_EQ(bank.size(), chunkBytes(ChunkKind::Bank));
    ASSERT_EQ(program.size(), chunkBytes(ChunkKind::Program));
    for (const Malformed &m : kMalformed) {
        SCOPED_TRACE(m.name);
        // A copy, so the untouched bank and program stay the start of every later entry.
        Bytes c = m.preset ? program : bank;
        m.mutate(c);
        const bool offerAsPreset = m.offerAsOther ? !m.preset : m.preset;
        // Refused through the dispatcher, and the state, current program included, must not move.
        EXPECT_EQ(effect.set(c, offerAsPreset), 0);
        EXPECT_TRUE(effect.state() == before);
        // The reader alone leaves its output untouched as well.
        std::vector<ProgramRecord> out(kNumPrograms);
        // The output is filled with 0x5A and current set to -7, so a partial write by a refusing
        // reader would show.
        std::memset(out.data(), 0x5A, sizeof(ProgramRecord) * out.size());
        const std::vector<ProgramRecord> untouched = out;
        int current = -7;
        // An empty chunk is passed as a null pointer with size 0.
        EXPECT_FALSE(readChunk(c.empty() ? nullptr : c.data(), c.size(),
                               offerAsPreset ? ChunkKind::Program : ChunkKind::Bank, out.data(),
                               &current));
        EXPECT_EQ(current, -7);
        EXPECT_EQ(std::memcmp(out.data(), untouched.data(), sizeof(ProgramRecord) * out.size()), 0);
    }
    // The limits themselves are taken: values of exactly 0 and 1, empty and 63-character names.
    Bytes edge = bank;
    putFloat(edge, valueAt(1, 0), 0.0f);
    putFloat(edge, valueAt(1, 1), 1.0f);
    std::memset(&edge[kChunkHeaderBytes + 2 * kChunkRecordBytes], 0, kChunkNameBytes);
    std::memset(&edge[kChunkHeaderBytes + 3 * kChunkRecordBytes], 'z', kChunkNameBytes - 1);
    fixCrc(edge);
    EXPECT_EQ(effect.set(edge, false), 1);
    EXPECT_TRUE(effect.get(false) == edge);
}

// One random change to a chunk: bits, bytes, length, a value or a header field.
void mutate(Bytes &c, std::mt19937 &random) {
    // pick(n) gives 0..n-1 and 0 for n = 0, so no modulo by zero is taken.
    const auto pick = [&](size_t n) { return n == 0 ? size_t(0) : size_t(random() % n); };
    switch (random() % 8) {
    case 0:
        if (!c.empty())
            c[pick(c.size())] ^= static_cast<unsigned char>(1u << (random() % 8));
        break;
    case 1:
        if (!c.empty())
            c[pick(c.size())] = static_cast<unsigned char>(random());
        break;
    case 2:
        // pick(size + 1) lets the length stay as it was or drop anywhere down to 0.
        c.resize(pick(c.size() + 1));
        break;
    case 3:
        // Appends between 1 and 64 random bytes.
        for (size_t n = 1 + pick(64); n > 0; --n)
            c.push_back(static_cast<unsigned char>(random()));
        break;
    case 4:
        c.insert(c.begin() + static_cast<long>(pick(c.size() + 1)),
                 static_cast<unsigned char>(random()));
        break;
    case 5:
        if (!c.empty())
            c.erase(c.begin() + static_cast<long>(pick(c.size())));
        break;
    case 6: {
        // A value slot: sometimes in range, sometimes not.
        const size_t programs = c.size() >= chunkBytes(ChunkKind::Bank) ? kNumPrograms : 1;
        const size_t at = valueAt(pick(programs), static_cast<int>(pick(kNumParams)));
        const float choices[] = {0.0f,
                                 1.0f,
                                 0.5f,
                                 -0.0f,
                                 1.5f,
                                 -0.25f,
                                 std::numeric_limits<float>::quiet_NaN(),
                                 std::numeric_limits<float>::infinity(),
                                 std::numeric_limits<float>::denorm_min(),
                                 0.999f};
        if (at + 4 <= c.size())
            putFloat(c, at, choices[pick(sizeof choices / sizeof choices[0])]);
        break;
    }
    default: {
        // One of the header words at 4, 8, ..., 28, never the one at 0.
        const size_t field = 4 * (1 + pick(7));
        const uint32_t values[] = {
            0, 1, 2, 34, 64, 127, 128, 0xFFFFFFFFu, uint32_t(c.size()), uint32_t(random())};
        if (field + 4 <= c.size())
            put32(c, field, values[pick(sizeof values / sizeof values[0])]);
        break;
    }
    }
}

// Random changes to valid chunks, mostly with the length and checksum then made to fit so that
// the reader's later checks are reached: whatever is refused changes nothing, whatever is taken
// is taken whole (the effect then hands out exactly those bytes).
TEST(ChunkFuzz, RandomlyMutatedChunksAreTakenWholeOrNotAtAll) {
    Effect effect;
    std::mt19937 random(20251213);
    Bytes state = effect.state();
    int taken = 0, refused = 0;
    // Each round starts from the chunk the effect now hands out, so a taken chunk feeds later
    // rounds.
    for (int round = 0; round < 3000; ++round) {
        const bool preset = random() % 2 == 0;
        Bytes c = effect.get(preset);
        for (int n = 1 + static_cast<int>(random() % 3); n > 0; --n)
            mutate(c, random);
        // In about 7 rounds of 10 the length is made right, which needs the field at 12..15 to
        // exist, and in about 8 of 10 the checksum.
        if (random() % 10 < 7 && c.size() >= 16)
            put32(c, 12, uint32_t(c.size()));
        if (random() % 10 < 8)
            fixCrc(c);
        // About 1 round in 20 offers the chunk as the other kind.
        const bool offerAsPreset = random() % 20 == 0 ? !preset : preset;
        SCOPED_TRACE(testing::Message() << "round " << round << ", " << c.size() << " bytes");
        if (effect.set(c, offerAsPreset) == 1) {
            ++taken;
            // A taken chunk must come back byte for byte, and its state becomes the baseline for
            // later refusals.
            ASSERT_TRUE(effect.get(offerAsPreset) == c);
            state = effect.state();
        } else {
            ++refused;
            // A refused chunk must leave the state of the last taken chunk, or of the start.
            ASSERT_TRUE(effect.state() == state);
        }
    }
    // Both outcomes happened, so both paths were checked.
    EXPECT_GT(taken, 10);
    // The thresholds show both paths ran, not which share each one had.
    EXPECT_GT(refused, 1000);

    // The reader alone, many more times, on its output's bounds.
    const Bytes bank = effect.get(false);
    const Bytes program = effect.get(true);
    // readChunk alone on a heap block of exactly c.size() bytes and an output of 1 or kNumPrograms
    // records, so AddressSanitizer catches a read past the input or a write past the output.
    for (int round = 0; round < 20000; ++round) {
        const bool preset = random() % 2 == 0;
        Bytes c = preset ? program : bank;
        for (int n = 1 + static_cast<int>(random() % 4); n > 0; --n)
            mutate(c, random);
        if (random() % 2 == 0 && c.size() >= 16)
            put32(c, 12, uint32_t(c.size()));
        if (random() % 10 < 8)
            fixCrc(c);
        // For an empty chunk new[0] still gives a valid pointer to no bytes.
        std::unique_ptr<unsigned char[]> exact(new unsigned char[c.size()]);
        std::memcpy(exact.get(), c.data(), c.size());
        const ChunkKind kind = preset ? ChunkKind::Program : ChunkKind::Bank;
        std::unique_ptr<ProgramRecord[]> out(new ProgramRecord[preset ? 1 : kNumPrograms]);
        int current = -1;
        if (readChunk(exact.get(), c.size(), kind, out.get(), &current)) {
            Bytes again;
            // Whatever is taken, written again from the decoded records and current program, must
            // give the very bytes read, so two different chunks never decode alike.
            writeChunk(kind, out.get(), current, again);
            ASSERT_TRUE(again == c) << "round " << round;
        }
    }
}

} // namespace
