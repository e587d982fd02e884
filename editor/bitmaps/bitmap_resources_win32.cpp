// The bitmap resources of the module holding this code (the plug-in's DLL), given back as the BMP
// files they were compiled from: the resource keeps the bitmap without its 14-byte file header.
#include "editor/bitmaps/bitmap_resources.h"

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace brumvex {

namespace {

constexpr int kIds[] = {101, 103, 104, 105, 106, 1101, 1103, 1104, 1105, 1106};
constexpr int kCount = sizeof kIds / sizeof kIds[0];
constexpr std::size_t kFileHeaderBytes = 14;

HMODULE ownModule() {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                           GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&ownModule), &module);
    return module;
}

void putLittle32(unsigned char *at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<unsigned char>(value >> (8 * i));
}

uint32_t little32(const unsigned char *at) {
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
           static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
}

// The file for one resource: the header in front of the resource's bytes. Empty when the module
// has no such resource or it is no bitmap we can describe.
std::vector<unsigned char> rebuildFile(HMODULE module, int id) {
    std::vector<unsigned char> file;
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(2)); // RT_BITMAP
    if (found == nullptr)
        return file;
    const DWORD size = SizeofResource(module, found);
    HGLOBAL loaded = LoadResource(module, found);
    const auto *dib = loaded ? static_cast<const unsigned char *>(LockResource(loaded)) : nullptr;
    if (dib == nullptr || size < 16)
        return file;
    // The pixels follow the info header, the colour masks of BI_BITFIELDS and the palette.
    const uint32_t headerSize = little32(dib);
    const unsigned bitCount = static_cast<unsigned>(dib[14] | dib[15] << 8);
    uint32_t offset = headerSize;
    if (headerSize >= 40) {
        const uint32_t compression = little32(dib + 16);
        const uint32_t coloursUsed = little32(dib + 32);
        if (compression == 3 && headerSize == 40)
            offset += 12;
        offset += 4 * (coloursUsed != 0 ? coloursUsed : bitCount <= 8 ? 1u << bitCount : 0u);
    }
    file.resize(kFileHeaderBytes + size);
    file[0] = 'B';
    file[1] = 'M';
    putLittle32(&file[2], static_cast<uint32_t>(file.size()));
    putLittle32(&file[10], static_cast<uint32_t>(kFileHeaderBytes + offset));
    std::memcpy(file.data() + kFileHeaderBytes, dib, size);
    return file;
}

struct Files {
    std::vector<unsigned char> bytes[kCount];
    Files() {
        const HMODULE module = ownModule();
        for (int i = 0; i < kCount; ++i)
            bytes[i] = rebuildFile(module, kIds[i]);
    }
};

} // namespace

BitmapResourceBytes findBitmapResource(int id) {
    // Built once, on first use, from whichever thread comes first.
    static const Files files;
    for (int i = 0; i < kCount; ++i)
        if (kIds[i] == id && !files.bytes[i].empty())
            return {files.bytes[i].data(), files.bytes[i].size()};
    return {nullptr, 0};
}

} // namespace brumvex
