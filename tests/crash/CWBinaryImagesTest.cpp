/*
 * Checks the crash reporter's view of loaded binaries against what the test reads for itself. The
 * executable's identifier must equal the first 16 bytes of its GNU build id, read straight from
 * the loaded note segment. The list of loaded images must hold libc and a library opened during
 * the test, sorted by address, and the crash-time link-map walk must find every listed image. An
 * unreadable or non-binary executable file gives an empty pair.
 */
#include "crash/CWBinaryImages.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "crash/CWCrashFacts.h"

namespace {

// The executable's build id read straight from its loaded note segment.
int firstBuildId(dl_phdr_info* info, size_t, void* out) {
    auto* text = static_cast<std::string*>(out);
    // Walks this object's program headers, and only PT_NOTE segments hold notes.
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_NOTE) continue;
        // dlpi_addr is the load bias, so adding it to p_vaddr gives the segment's address in
        // memory.
        const char* at = reinterpret_cast<const char*>(info->dlpi_addr + segment.p_vaddr);
        const char* end = at + segment.p_memsz;
        while (at + sizeof(ElfW(Nhdr)) <= end) {
            const auto* note = reinterpret_cast<const ElfW(Nhdr)*>(at);
            // Names and descriptions are padded to 4 bytes, so a 4-byte name such as "GNU" with
            // its terminator puts the description 4 bytes after the header.
            const char* description = at + sizeof *note + ((note->n_namesz + 3) & ~3u);
            if (note->n_type == NT_GNU_BUILD_ID && std::strcmp(at + sizeof *note, "GNU") == 0) {
                char hex[3];
                // Hex-encodes at most the first 16 description bytes, giving 32 characters to
                // match the length of the identifier.
                for (unsigned b = 0; b < 16 && b < note->n_descsz; ++b) {
                    std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(description[b]));
                    *text += hex;
                }
                // A non-zero return stops dl_iterate_phdr after this entry.
                return 1;
            }
            at = description + ((note->n_descsz + 3) & ~3u);
        }
    }
    return 1;  // only the first entry, the executable
}

}  // namespace

TEST(CWBinaryImages, ExecutableIdentifierIsTheFirst16BytesOfItsBuildId) {
    std::string buildId;
    ::dl_iterate_phdr(firstBuildId, &buildId);
    // 32 hex characters means the build id had at least 16 bytes.
    ASSERT_EQ(buildId.size(), 32u) << "the test program has no build id";
    const CWImageFacts executable = CWExecutableImage();
    EXPECT_EQ(executable.uuid, buildId);
    EXPECT_EQ(executable.path, CWExecutablePath());
    // CWExecutableFileSlices reads the file on disk, and its id must agree with the one from
    // memory while its second half names the architecture.
    EXPECT_EQ(executable.uuid, CWExecutableFileSlices(CWExecutablePath()).first);
    EXPECT_EQ(CWExecutableFileSlices(CWExecutablePath()).second, CWArchitectureName(executable.machine));
    EXPECT_TRUE(CWImageUUIDMap().ifDictionary()->contains(buildId));
}

TEST(CWBinaryImages, ListHoldsLibcAndALibraryOpenedLaterInAddressOrder) {
    const char* opened = nullptr;
    // RTLD_NOLOAD succeeds only for a library already loaded, and such libraries are skipped, so
    // the one opened is new to the process and must show up in a fresh listing.
    for (const char* candidate : {"libcap.so.2", "libbz2.so.1", "libuuid.so.1", "liblzma.so.5"}) {
        if (::dlopen(candidate, RTLD_NOW | RTLD_NOLOAD)) continue;
        if (::dlopen(candidate, RTLD_NOW)) {
            opened = candidate;
            break;
        }
    }
    ASSERT_NE(opened, nullptr) << "no library left to open";
    auto images = CWLoadedImages();
    bool sawLibc = false;
    bool sawOpened = false;
    for (std::size_t i = 0; i < images.size(); ++i) {
        if (images[i].path.find("/libc.so.6") != std::string::npos) sawLibc = true;
        if (images[i].path.find(opened) != std::string::npos) sawOpened = true;
        if (i > 0) {
            // Addresses must strictly increase, so the list is sorted and holds no duplicates.
            EXPECT_LT(images[i - 1].address, images[i].address);
        }
        EXPECT_GT(images[i].size, 0u) << images[i].path;
    }
    EXPECT_TRUE(sawLibc);
    EXPECT_TRUE(sawOpened) << opened;

    // The crash-time walk of the loader's list sees the same images.
    CWImageEntry executable;
    executable.address = CWExecutableImage().address;
    executable.size = CWExecutableImage().size;
    // Static storage keeps the 1024 entries off the test's stack.
    static CWImageEntry table[1024];
    const int count = CWLoadedImagesFromLinkMap(executable, table, 1024);
    std::size_t found = 0;
    for (int i = 0; i < count; ++i) {
        for (const auto& image : images)
            if (image.address == table[i].address && image.size == table[i].size) ++found;
        if (i > 0) {
            EXPECT_LT(table[i - 1].address, table[i].address);
        }
    }
    EXPECT_EQ(found, images.size());
}

TEST(CWBinaryImages, UnreadableExecutableFileGivesEmptyLists) {
    EXPECT_EQ(CWExecutableFileSlices("/nonexistent/program"), std::make_pair(std::string(), std::string()));
    // /proc/self/status exists but is not a binary, so its identifier half is empty.
    EXPECT_EQ(CWExecutableFileSlices("/proc/self/status").first, "");
}
