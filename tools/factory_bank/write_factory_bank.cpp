// write_factory_bank: writes the factory bank as a plug-in bank file and as a readable listing.
#include "instrument/factory_bank.h"
#include "instrument/preset_bank.h"
#include "tools/factory_bank/bank_listing.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace brumvex {

namespace {

// Replaces the file at path with size bytes in binary mode; on any failure it prints the reason to
// stderr and returns false.
bool writeFile(const char *path, const void *data, std::size_t size) {
    std::FILE *f = std::fopen(path, "wb");
    if (!f) {
        std::fprintf(stderr, "write_factory_bank: cannot write %s: %s\n", path,
                     std::strerror(errno));
        return false;
    }
    bool ok = std::fwrite(data, 1, size, f) == size;
    // fclose runs even after a short fwrite, and its result counts too, since buffered bytes can
    // fail to reach the file only when it is closed.
    ok = std::fclose(f) == 0 && ok;
    if (!ok)
        std::fprintf(stderr, "write_factory_bank: writing %s failed\n", path);
    return ok;
}

} // namespace

} // namespace brumvex

using namespace brumvex;

int main(int argc, char **argv) {
    // A wrong argument count prints the usage to stderr and exits with 2; --help prints it to
    // stdout and exits with 0.
    if (argc < 2 || argc > 3 || std::strcmp(argv[1], "--help") == 0) {
        std::fputs("Usage: write_factory_bank BANKFILE [LISTING.txt]\n"
                   "Writes the factory programs as a bank file (put it beside brumvex.so as\n"
                   "\"BRuMvEX_pReSEts.{0}\" to restore them) and optionally as readable text.\n",
                   argc < 2 || argc > 3 ? stderr : stdout);
        return argc < 2 || argc > 3 ? 2 : 0;
    }
    // Static storage keeps the whole program array off main's stack.
    static ProgramRecord programs[kNumPrograms];
    fillFactoryBank(programs);
    const std::vector<unsigned char> bank = encodeBank(programs);
    if (!writeFile(argv[1], bank.data(), bank.size()))
        return 1;
    // The listing is built from the same programs as the bank file, and only after that file was
    // written without error.
    if (argc == 3) {
        const std::string text = describeBank(programs);
        if (!writeFile(argv[2], text.data(), text.size()))
            return 1;
    }
    return 0;
}
