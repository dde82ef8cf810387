#pragma once
// The loaded images (the executable and the shared objects) as crash records
// describe them: path, load address (where the image's ELF header lies), size
// (from the load address to the end of its last loaded segment, so every code
// address of the image lies inside) and identifier (the first 16 bytes of its
// build id; absent when it has none).
//
// At crash time the list is read from the dynamic loader's own link map with
// safe copies only (CWLoadedImagesFromLinkMap), so an image opened a moment
// before the crash is in the record and a list being changed cannot make the
// writer fault. Outside crash time CWLoadedImages asks the loader
// (dl_iterate_phdr) afresh on every call, so images added later are always
// seen.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

struct CWImageEntry {
    uint64_t address = 0;
    uint64_t size = 0;
    uint8_t uuid[16] = {};
    bool uuidValid = false;
    uint16_t machine = 0;        // the ELF header's machine field
    uintptr_t pathAddress = 0;   // the loader's text; 0 for the executable
};

// Reads an image's facts from its ELF header at `headerAddress` (program
// headers relative to `bias`), through safe copies. False when no readable
// 64-bit ELF header lies there.
bool CWReadImageAt(uint64_t bias, uint64_t headerAddress, CWImageEntry* entry);

// Crash time: fills `table` from the loader's link map in ascending address
// order and returns the count; the executable's entry is `executable`.
int CWLoadedImagesFromLinkMap(const CWImageEntry& executable, CWImageEntry* table, int capacity);

struct CWImageFacts {
    std::string path;
    uint64_t address = 0;
    uint64_t size = 0;
    std::string uuid;  // 32 lowercase hexadecimal digits, or "(invalid)"
    uint16_t machine = 0;
};

// Every loaded image, ascending by address; the executable's path is its
// file's (from /proc/self/exe).
std::vector<CWImageFacts> CWLoadedImages();
// The executable's entry of CWLoadedImages().
CWImageFacts CWExecutableImage();
// Each loaded image's identifier text to its load address.
Value CWImageUUIDMap();

// The path of the running executable's file.
std::string CWExecutablePath();
// "x86_64", "arm64", ... for an ELF machine field; "unknown" for others.
const char* CWArchitectureName(uint16_t machine);
