/*
 * Collects host, process and executable facts into a crash context and copies each string into the
 * guarded allocator. Host facts come from uname, the DMI product name or /proc/cpuinfo, the locale
 * variables and sysconf. Process facts come from /proc and the environment. Executable facts come
 * from the loaded image and the main bundle's info dictionary, plus the executable file itself,
 * which is memory-mapped and scanned for ELF note sections. Build-id notes give the identifier
 * lists and the GNU ABI tag note gives the minimum kernel version. Each scan falls back to empty
 * text or "0.0.0" when the headers do not fit inside the mapped size.
 */
#include "crash/CWCrashFacts.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

#include "crash/CWSafeMemory.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSPathUtilities.h"
#include "platform/foundation/NSUserDefaults.h"

namespace {

// The platform number the reports use for this host.
constexpr int32_t kPlatformLinux = 5;

// Every string field of the context is filled through this helper, which hands the std::string's C
// text to the guarded allocator.
const char* copy(CWGuardedAllocator* allocator, const std::string& text) {
    return CWGuardedCopyString(allocator, text.c_str());
}

// Returns the first line of a file with trailing spaces, CR and LF removed. A missing or empty
// file gives "", which callers treat as absent.
std::string firstLine(const std::string& path) {
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\n' || line.back() == '\r')) line.pop_back();
    return line;
}

// Scans /proc/cpuinfo for the first line that starts with "model name" and returns the text after
// the colon, minus leading spaces. For example, "model name\t: Example CPU" gives "Example CPU".
// When no such line exists the result is "".
std::string processorModel() {
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line)) {
        if (line.rfind("model name", 0) != 0) continue;
        auto colon = line.find(':');
        if (colon != std::string::npos) return line.substr(line.find_first_not_of(' ', colon + 1));
    }
    return "";
}

// The device model: the machine's product name, else its processor.
std::string deviceModel() {
    // An unreadable or empty product name file yields "", so the processor model is tried next;
    // "unknown" is returned only when both are empty.
    std::string product = firstLine("/sys/devices/virtual/dmi/id/product_name");
    if (!product.empty()) return product;
    std::string processor = processorModel();
    return processor.empty() ? "unknown" : processor;
}

// "en_GB" from "en_GB.UTF-8@euro"; the first of the usual variables that is set.
std::string userLocale() {
    // LC_ALL takes priority over LC_MESSAGES, which takes priority over LANG. For example, with
    // LC_ALL unset, LC_MESSAGES="C" and LANG="de_DE.UTF-8", the "C" is skipped and "de_DE" is
    // returned. Unset, empty, C and POSIX values all fall through to "en".
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (!value || !*value) continue;
        std::string locale(value);
        // Cuts at the first '.' or '@'; when neither is present, find_first_of returns npos and
        // the whole string is kept.
        locale = locale.substr(0, locale.find_first_of(".@"));
        if (!locale.empty() && locale != "C" && locale != "POSIX") return locale;
    }
    return "en";
}

// A missing key comes back null and maps to "", so callers can chain fallbacks by testing for
// empty.
std::string infoText(const NSBundle& bundle, std::string_view key) {
    const Value& value = bundle.infoDictionary()[key];
    return value.isNull() ? std::string() : value.stringValue();
}

// The minimum kernel version in the executable's ABI note, as "%d.%d.%d".
std::string minimumKernelVersion(const uint8_t* file, std::size_t size) {
    // Every exit that finds no ABI note returns "0.0.0", the same text used when the file cannot
    // be mapped at all.
    if (size < sizeof(Elf64_Ehdr)) return "0.0.0";
    const auto* header = reinterpret_cast<const Elf64_Ehdr*>(file);
    // The section table must use 64-bit entries and lie wholly inside the mapping; otherwise no
    // section is read.
    if (header->e_shoff == 0 || header->e_shentsize != sizeof(Elf64_Shdr) ||
        header->e_shoff + header->e_shnum * sizeof(Elf64_Shdr) > size)
        return "0.0.0";
    const auto* sections = reinterpret_cast<const Elf64_Shdr*>(file + header->e_shoff);
    for (int i = 0; i < header->e_shnum; ++i) {
        // Only note sections that end inside the file are walked.
        if (sections[i].sh_type != SHT_NOTE || sections[i].sh_offset + sections[i].sh_size > size) continue;
        std::size_t offset = sections[i].sh_offset;
        const std::size_t end = offset + sections[i].sh_size;
        while (offset + sizeof(Elf64_Nhdr) <= end) {
            const auto* note = reinterpret_cast<const Elf64_Nhdr*>(file + offset);
            // The name and the descriptor are each padded to 4 bytes. A note with n_namesz 4 and
            // n_descsz 16 has its descriptor at 12+4 bytes and the next note at 12+4+16=32 bytes.
            const std::size_t description = offset + sizeof *note + ((note->n_namesz + 3) & ~3u);
            const std::size_t next = description + ((note->n_descsz + 3) & ~3u);
            // A note that runs past its section's end stops the walk of that section.
            if (next > end) break;
            // The ABI tag descriptor is four 32-bit words: the OS word, then major, minor and
            // patch. Words 1 to 3 therefore give text such as "3.2.0".
            if (note->n_type == NT_GNU_ABI_TAG && note->n_descsz >= 16 &&
                std::memcmp(file + offset + sizeof *note, "GNU", 4) == 0) {
                const auto* words = reinterpret_cast<const uint32_t*>(file + description);
                return std::to_string(words[1]) + "." + std::to_string(words[2]) + "." + std::to_string(words[3]);
            }
            offset = next;
        }
    }
    return "0.0.0";
}

// Holds a read-only private mapping of a whole regular file of at least 16 bytes. On any failure
// bytes stays null and size stays 0, which every caller tests before reading. The descriptor is
// closed right after mapping, because the mapping does not need it.
struct MappedFile {
    const uint8_t* bytes = nullptr;
    std::size_t size = 0;
    explicit MappedFile(const std::string& path) {
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return;
        struct stat status {};
        if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size >= 16) {
            void* mapping = ::mmap(nullptr, static_cast<std::size_t>(status.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
            if (mapping != MAP_FAILED) {
                bytes = static_cast<const uint8_t*>(mapping);
                size = static_cast<std::size_t>(status.st_size);
            }
        }
        ::close(fd);
    }
    // Unmaps exactly the range that was mapped, so no pointer into bytes may be used after the
    // object is gone.
    ~MappedFile() {
        if (bytes) ::munmap(const_cast<uint8_t*>(bytes), size);
    }
};

}  // namespace

std::string CWProcessName(int pid) {
    // comm holds the kernel's short command name. An unreadable entry, for instance after the
    // process has exited, gives "unknown".
    std::string name = firstLine("/proc/" + std::to_string(pid) + "/comm");
    return name.empty() ? "unknown" : name;
}

bool CWProcessIsTraced() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("TracerPid:", 0) == 0) return std::atoi(line.c_str() + 10) != 0;
    return false;
}

std::pair<std::string, std::string> CWExecutableFileSlices(const std::string& path) {
    MappedFile file(path);
    // A file that is not mapped, is too short for a header or lacks the ELF magic yields two empty
    // lists.
    if (!file.bytes || file.size < sizeof(Elf64_Ehdr) || std::memcmp(file.bytes, ELFMAG, SELFMAG) != 0) return {"", ""};
    const auto* header = reinterpret_cast<const Elf64_Ehdr*>(file.bytes);
    // The architecture is read from the header once and repeated for every identifier found.
    std::string architecture = CWArchitectureName(header->e_machine);
    // The build id lives in a note section of the file.
    if (header->e_shoff == 0 || header->e_shentsize != sizeof(Elf64_Shdr) ||
        header->e_shoff + header->e_shnum * sizeof(Elf64_Shdr) > file.size)
        return {"", architecture};
    const auto* sections = reinterpret_cast<const Elf64_Shdr*>(file.bytes + header->e_shoff);
    std::string uuids;
    std::string architectures;
    for (int i = 0; i < header->e_shnum; ++i) {
        if (sections[i].sh_type != SHT_NOTE || sections[i].sh_offset + sections[i].sh_size > file.size) continue;
        std::size_t offset = sections[i].sh_offset;
        const std::size_t end = offset + sections[i].sh_size;
        while (offset + sizeof(Elf64_Nhdr) <= end) {
            const auto* note = reinterpret_cast<const Elf64_Nhdr*>(file.bytes + offset);
            const std::size_t description = offset + sizeof *note + ((note->n_namesz + 3) & ~3u);
            const std::size_t next = description + ((note->n_descsz + 3) & ~3u);
            if (next > end) break;
            // Only build-id notes whose 4-byte name is "GNU" with its terminator are counted.
            if (note->n_type == NT_GNU_BUILD_ID && note->n_namesz == 4 &&
                std::memcmp(file.bytes + offset + sizeof *note, "GNU", 4) == 0) {
                // Build ids longer than 16 bytes are cut and shorter ones are zero-padded, so each
                // entry comes from exactly 16 bytes; a 20-byte id, for example, keeps its first
                // 16. text has room for 32 characters and a terminator.
                uint8_t uuid[16] = {};
                std::memcpy(uuid, file.bytes + description, note->n_descsz < 16 ? note->n_descsz : 16);
                char text[33];
                CWHexText(text, uuid, 16);
                // Both lists are joined with ":" in step, so the n-th architecture belongs to the
                // n-th identifier.
                if (!uuids.empty()) {
                    uuids += ":";
                    architectures += ":";
                }
                uuids += text;
                architectures += architecture;
            }
            offset = next;
        }
    }
    return {uuids, architectures};
}

void CWGatherHostFacts(CWCrashContext* context, CWGuardedAllocator* allocator) {
    CWHostInfo& host = context->host;
    struct utsname names {};
    // If uname fails, every uname-derived field falls back to "unknown", except the platform,
    // which becomes "Linux".
    const bool named = ::uname(&names) == 0;
    host.model = copy(allocator, deviceModel());
    host.machine = copy(allocator, named ? names.machine : "unknown");
    host.locale = copy(allocator, userLocale());
    host.osBuild = copy(allocator, named ? names.version : "unknown");
    host.osVersion = copy(allocator, named ? names.release : "unknown");
    host.platform = copy(allocator, named ? names.sysname : "Linux");
    host.platformCode = kPlatformLinux;
    long cores = ::sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf returns -1 on error, so the core count is clamped to at least 1.
    host.cores = cores > 0 ? static_cast<int32_t>(cores) : 1;
    host.vendorInternal = false;
    host.dataDirectory = copy(allocator, NSHomeDirectory());
    host.pageSize = CWPageSize();
    // installId is set only when the defaults hold the key; otherwise it keeps whatever value it
    // had before.
    if (auto install = NSUserDefaults::standardUserDefaults()->stringForKey("com.crashwatch.iuuid"))
        context->installId = copy(allocator, *install);
}

void CWGatherProcessFacts(CWCrashContext* context, CWGuardedAllocator* allocator) {
    CWProcessInfo& process = context->process;
    process.pid = ::getpid();
    process.parentPid = ::getppid();
    process.name = copy(allocator, CWProcessName(process.pid));
    process.parentName = copy(allocator, CWProcessName(process.parentPid));
    process.debugger = CWProcessIsTraced();
    // Any defined LD_PRELOAD counts as injection, even an empty one.
    process.libraryInjection = std::getenv("LD_PRELOAD") != nullptr;
}

void CWGatherExecutableFacts(CWCrashContext* context, CWGuardedAllocator* allocator) {
    CWExecutableInfo& executable = context->executable;
    // Address, size and machine come from the image as loaded in memory; the file on disk is read
    // separately further down.
    const CWImageFacts image = CWExecutableImage();
    const std::string path = CWExecutablePath();
    executable.path = copy(allocator, path);
    executable.image.address = image.address;
    executable.image.size = image.size;
    executable.image.machine = image.machine;
    // Only a 32-character uuid text is parsed, at two hex digits per byte, so "0a1b..." gives
    // 0x0a, 0x1b and so on. Any other length leaves uuidValid unset.
    if (image.uuid.size() == 32) {
        for (int i = 0; i < 16; ++i)
            executable.image.uuid[i] = static_cast<uint8_t>(std::stoi(image.uuid.substr(2 * i, 2), nullptr, 16));
        executable.image.uuidValid = true;
    }
    auto bundle = NSBundle::mainBundle();
    std::string identifier = bundle->bundleIdentifier().value_or("");
    // Slashes in the identifier become underscores, so "org/app" is stored as "org_app".
    for (char& c : identifier)
        if (c == '/') c = '_';
    executable.bundleIdentifier = copy(allocator, identifier);
    std::string version = infoText(*bundle, "CFBundleVersion");
    // A missing CFBundleVersion is recorded as "0".
    executable.bundleVersion = copy(allocator, version.empty() ? "0" : version);
    executable.shortVersion = copy(allocator, infoText(*bundle, "CFBundleShortVersionString"));
    // The name falls back from the display name to the bundle name, then to the version, and
    // finally to "0".
    std::string name = infoText(*bundle, "CFBundleDisplayName");
    if (name.empty()) name = infoText(*bundle, "CFBundleName");
    if (name.empty()) name = infoText(*bundle, "CFBundleVersion");
    executable.applicationName = copy(allocator, name.empty() ? "0" : name);
    executable.architecture = copy(allocator, CWArchitectureName(image.machine));
    // The lists come from the executable file on disk at gathering time, not from the running
    // image.
    auto [uuids, architectures] = CWExecutableFileSlices(path);
    executable.uuidList = copy(allocator, uuids);
    executable.architectureList = copy(allocator, architectures);
    // Built against this C library; needs at least the kernel its ABI note names.
    executable.builtSDKVersion = copy(allocator, std::to_string(__GLIBC__) + "." + std::to_string(__GLIBC_MINOR__) + ".0");
    // The file is mapped a second time here; a file that cannot be mapped gives "0.0.0".
    MappedFile file(path);
    executable.minimumOSVersion = copy(allocator, file.bytes ? minimumKernelVersion(file.bytes, file.size) : "0.0.0");
}
