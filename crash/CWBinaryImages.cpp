/*
 * Describes the loaded ELF images in two ways. At crash time CWLoadedImagesFromLinkMap walks the
 * loader's link map through CWSafeCopy only, filling a caller's table that stays sorted by
 * insertion. At other times dl_iterate_phdr feeds collect, which builds CWImageFacts with hex
 * identifiers; CWLoadedImages sorts these and CWImageUUIDMap indexes them. Both paths share
 * CWReadImageAt, which takes the span of the PT_LOAD segments and a build id from a note segment.
 */
#include "crash/CWBinaryImages.h"

#include <elf.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "crash/CWSafeMemory.h"

namespace {

// Caps the program header count so a corrupt header cannot make the loop walk a huge table.
constexpr int kMostProgramHeaders = 256;
constexpr int kMostLinkMapEntries = 4096;  // ends a list that loops

// The first 16 bytes of the build id in the note segment at [start, start + size).
bool readBuildId(uint64_t start, uint64_t size, uint8_t uuid[16]) {
    uint64_t offset = 0;
    // Each note is a 12-byte header followed by a name and a description, each padded to 4 bytes.
    // Example: n_namesz 4 and n_descsz 20 put the description at offset+16 and the next note at
    // offset+36.
    while (offset + sizeof(Elf64_Nhdr) <= size) {
        Elf64_Nhdr note;
        if (!CWSafeCopy(&note, start + offset, sizeof note)) return false;
        const uint64_t nameOffset = offset + sizeof note;
        const uint64_t descriptionOffset = nameOffset + ((note.n_namesz + 3) & ~3ULL);
        const uint64_t next = descriptionOffset + ((note.n_descsz + 3) & ~3ULL);
        // A note that runs past the segment ends the search; the second test stops the walk if the
        // sum wraps instead of moving forward.
        if (next > size || next <= offset) return false;
        char name[4] = {};
        if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4 && CWSafeCopy(name, start + nameOffset, 4) &&
            std::memcmp(name, "GNU", 4) == 0) {
            // Cleared first so a build id shorter than 16 bytes leaves zeros in the rest; a longer
            // one is cut to 16.
            std::memset(uuid, 0, 16);
            return CWSafeCopy(uuid, start + descriptionOffset, note.n_descsz < 16 ? note.n_descsz : 16);
        }
        offset = next;
    }
    return false;
}

}  // namespace

bool CWReadImageAt(uint64_t bias, uint64_t headerAddress, CWImageEntry* entry) {
    Elf64_Ehdr header;
    // A zero address means no image, and an unreadable header returns false instead of faulting.
    if (headerAddress == 0 || !CWSafeCopy(&header, headerAddress, sizeof header)) return false;
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64) return false;
    // Only 64-bit images whose program header size matches the struct are read, so each copy below
    // lines up with one table entry.
    if (header.e_phentsize != sizeof(Elf64_Phdr) || header.e_phnum > kMostProgramHeaders) return false;
    entry->machine = header.e_machine;
    uint64_t lowest = UINT64_MAX;
    uint64_t highest = 0;
    entry->uuidValid = false;
    for (int i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr program;
        // The table is read from memory at the header address plus e_phoff, as mapped with the
        // image.
        if (!CWSafeCopy(&program, headerAddress + header.e_phoff + i * sizeof program, sizeof program)) return false;
        if (program.p_type == PT_LOAD) {
            lowest = std::min<uint64_t>(lowest, program.p_vaddr);
            highest = std::max<uint64_t>(highest, program.p_vaddr + program.p_memsz);
        } else if (program.p_type == PT_NOTE && !entry->uuidValid) {
            // A note's address is its p_vaddr plus the bias, the same shift that places the image
            // in memory.
            entry->uuidValid = readBuildId(bias + program.p_vaddr, program.p_memsz, entry->uuid);
        }
    }
    if (lowest == UINT64_MAX) return false;
    // Example: bias 0x7f0000000000, with segments at 0 and at 0x3000 of size 0x1000, gives address
    // 0x7f0000000000 and size 0x4000.
    entry->address = bias + lowest;
    entry->size = highest - lowest;
    return true;
}

int CWLoadedImagesFromLinkMap(const CWImageEntry& executable, CWImageEntry* table, int capacity) {
    int count = 0;
    uintptr_t node = 0;
    // Even the list head is read through a safe copy, so a damaged loader structure cannot fault
    // here.
    if (!CWSafeCopy(&node, reinterpret_cast<uintptr_t>(&_r_debug.r_map), sizeof node)) return 0;
    // Stops at the end of the list, after kMostLinkMapEntries nodes, or when the table is full.
    for (int seen = 0; node != 0 && seen < kMostLinkMapEntries && count < capacity; ++seen) {
        link_map entry;
        // A node that cannot be copied ends the walk; the entries gathered so far are still
        // returned.
        if (!CWSafeCopy(&entry, node, sizeof entry)) break;
        char first = 0;
        // An unreadable name pointer counts as unnamed, the same as an empty name.
        const bool unnamed = !CWSafeCopy(&first, reinterpret_cast<uintptr_t>(entry.l_name), 1) || first == 0;
        CWImageEntry image;
        if (seen == 0 && unnamed) {
            image = executable;  // the loader lists the executable first, without a name
        } else if (CWReadImageAt(entry.l_addr, entry.l_addr, &image)) {
            // Only the address of the loader's text is stored; no string is copied here.
            image.pathAddress = reinterpret_cast<uintptr_t>(entry.l_name);
        } else {
            node = reinterpret_cast<uintptr_t>(entry.l_next);
            continue;  // nothing mapped where the loader says: not worth a line
        }
        // Insertion keeps the table in ascending address order.
        int at = count;
        // Example: with addresses 10, 30 and 50 in the table and a new 20, the entries 50 and 30
        // each move right one place and 20 lands at index 1.
        while (at > 0 && table[at - 1].address > image.address) {
            table[at] = table[at - 1];
            --at;
        }
        table[at] = image;
        ++count;
        node = reinterpret_cast<uintptr_t>(entry.l_next);
    }
    return count;
}

std::string CWExecutablePath() {
    char path[PATH_MAX];
    // One byte is held back and readlink writes no terminator, so the returned length sets the
    // string's size; a failure gives an empty path.
    ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return "";
    return std::string(path, static_cast<std::size_t>(length));
}

const char* CWArchitectureName(uint16_t machine) {
    switch (machine) {
    case EM_X86_64: return "x86_64";
    case EM_AARCH64: return "arm64";
    case EM_386: return "i386";
    case EM_ARM: return "armv7";
    default: return "unknown";
    }
}

namespace {

CWImageFacts factsOf(const CWImageEntry& entry, std::string path) {
    CWImageFacts facts;
    facts.path = std::move(path);
    facts.address = entry.address;
    facts.size = entry.size;
    facts.machine = entry.machine;
    if (entry.uuidValid) {
        char text[33];
        // 16 bytes give 32 hex digits plus a terminator, hence a buffer of 33.
        CWHexText(text, entry.uuid, 16);
        facts.uuid = text;
    } else {
        facts.uuid = "(invalid)";
    }
    return facts;
}

int collect(dl_phdr_info* info, size_t, void* context) {
    auto* images = static_cast<std::vector<CWImageFacts>*>(context);
    uint64_t lowest = UINT64_MAX;
    for (int i = 0; i < info->dlpi_phnum; ++i)
        if (info->dlpi_phdr[i].p_type == PT_LOAD) lowest = std::min<uint64_t>(lowest, info->dlpi_phdr[i].p_vaddr);
    CWImageEntry entry;
    // An image with no loaded segment or an unreadable header is left out; returning 0 keeps the
    // iteration going.
    if (lowest == UINT64_MAX || !CWReadImageAt(info->dlpi_addr, info->dlpi_addr + lowest, &entry)) return 0;
    // The executable is recognised as the first image stored while the list is still empty, when
    // it has no name; its path then comes from /proc/self/exe.
    const bool executable = images->empty() && (!info->dlpi_name || info->dlpi_name[0] == 0);
    images->push_back(factsOf(entry, executable ? CWExecutablePath() : std::string(info->dlpi_name ? info->dlpi_name : "")));
    return 0;
}

}  // namespace

// In the loader's order: the executable first.
std::vector<CWImageFacts> imagesInLoadOrder() {
    std::vector<CWImageFacts> images;
    ::dl_iterate_phdr(collect, &images);
    return images;
}

std::vector<CWImageFacts> CWLoadedImages() {
    auto images = imagesInLoadOrder();
    // stable_sort keeps load order among images with equal addresses.
    std::stable_sort(images.begin(), images.end(),
                     [](const CWImageFacts& a, const CWImageFacts& b) { return a.address < b.address; });
    return images;
}

CWImageFacts CWExecutableImage() {
    auto images = imagesInLoadOrder();
    return images.empty() ? CWImageFacts{} : images.front();
}

Value CWImageUUIDMap() {
    Value map = Value::dictionary();
    for (const auto& image : CWLoadedImages())
        if (image.uuid != "(invalid)") map.set(image.uuid, Value(static_cast<unsigned long long>(image.address)));
    return map;
}
