// Reading and writing the preset bank file.
#include "plugin/preset_bank.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "plugin/parameter_table.h"

std::string bankPathIn(const std::string &directory) {
    return directory + kBankFileName;
}

void encodeBankRecord(const ProgramRecord &program, unsigned char *record) {
    std::memcpy(record, program.name, kBankNameBytes);
    for (int i = 0; i < kNumParams; ++i) {
        uint32_t bits;
        std::memcpy(&bits, &program.values[i], sizeof bits);
        unsigned char *out = record + kBankNameBytes + 4 * i;
        out[0] = static_cast<unsigned char>(bits);
        out[1] = static_cast<unsigned char>(bits >> 8);
        out[2] = static_cast<unsigned char>(bits >> 16);
        out[3] = static_cast<unsigned char>(bits >> 24);
    }
}

void decodeBankRecord(const unsigned char *record, ProgramRecord &program) {
    std::memcpy(program.name, record, kBankNameBytes);
    // A name that fills all 32 bytes comes back cut there and terminated.
    std::memset(program.name + kBankNameBytes, 0, sizeof program.name - kBankNameBytes);
    for (int i = 0; i < kNumParams; ++i) {
        const unsigned char *in = record + kBankNameBytes + 4 * i;
        const uint32_t bits = static_cast<uint32_t>(in[0]) | (static_cast<uint32_t>(in[1]) << 8) |
                              (static_cast<uint32_t>(in[2]) << 16) |
                              (static_cast<uint32_t>(in[3]) << 24);
        float value;
        std::memcpy(&value, &bits, sizeof value);
        if (std::isfinite(value))
            program.values[i] = clampUnit(value);
    }
}

std::vector<unsigned char> encodeBank(const ProgramRecord *programs) {
    std::vector<unsigned char> data(kBankFileBytes);
    for (int p = 0; p < kNumPrograms; ++p)
        encodeBankRecord(programs[p], data.data() + p * kBankRecordBytes);
    return data;
}

bool writeBank(const std::string &path, const ProgramRecord *programs) {
    const std::vector<unsigned char> data = encodeBank(programs);

    // A name of our own rather than mkstemp, so the file gets the user's usual permissions.
    static std::atomic<unsigned> counter{0};
    const std::string tempPath =
        path + ".tmp." + std::to_string(getpid()) + "." + std::to_string(counter.fetch_add(1));
    int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    bool ok = true;
    size_t written = 0;
    while (ok && written < static_cast<size_t>(kBankFileBytes)) {
        ssize_t n = ::write(fd, data.data() + written, kBankFileBytes - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            ok = false;
        else
            written += static_cast<size_t>(n);
    }
    if (ok && fsync(fd) != 0)
        ok = false;
    if (::close(fd) != 0)
        ok = false;
    if (ok && std::rename(tempPath.c_str(), path.c_str()) != 0)
        ok = false;
    if (!ok)
        std::remove(tempPath.c_str());
    return ok;
}

namespace {

// Opens path for reading only when it is a regular file, and never blocks: a FIFO named like
// the bank would otherwise hold the host's plug-in scan until something wrote to it. Devices,
// folders, FIFOs and sockets are not even opened (opening some devices acts on them); the check
// after opening catches an entry swapped in meanwhile. Returns -1 with errno set on failure,
// ENOENT only when nothing is there.
int openRegularFile(const std::string &path) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0)
        return -1;
    if (!S_ISREG(info.st_mode)) {
        errno = EINVAL;
        return -1;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

} // namespace

void loadBank(const std::string &path, ProgramRecord *programs) {
    int fd = openRegularFile(path);
    if (fd < 0) {
        // Only a missing file is created; one we may not read, or anything but a regular file,
        // is someone else's to mend.
        if (errno != ENOENT || !writeBank(path, programs))
            return;
        fd = openRegularFile(path);
        if (fd < 0)
            return;
    }
    std::vector<unsigned char> data(kBankFileBytes);
    size_t got = 0;
    while (got < data.size()) {
        const ssize_t n = ::read(fd, data.data() + got, data.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    const size_t records = got / kBankRecordBytes;
    for (size_t p = 0; p < records; ++p)
        decodeBankRecord(data.data() + p * kBankRecordBytes, programs[p]);
}
