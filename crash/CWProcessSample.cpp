/*
 * Fills a process list from the kernel's process table in two steps. CWProcfsProcessTable answers
 * the size-then-fill query by listing the numeric entries of /proc and reading each one's comm
 * file. CWProcessSample drives that query, copies the raw entries into heap-owned
 * CWExternalProcess records and swaps the new list into the shared atomic pointer, freeing the
 * list it replaced. CWCrashContextSampleProcesses runs a sample on the crash context queue, and
 * only after set-up.
 */
#include "crash/CWProcessSample.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "crash/CWCrashContext.h"

namespace {

// Only names made wholly of digits are process directories, so entries such as "self" and the
// empty name are rejected.
bool isProcessDirectory(const char* name) {
    if (!*name) return false;
    for (const char* c = name; *c; ++c)
        if (*c < '0' || *c > '9') return false;
    return true;
}

// The pids /proc lists now.
std::vector<int32_t> listedPids() {
    std::vector<int32_t> pids;
    DIR* proc = ::opendir("/proc");
    if (!proc) return pids;
    while (const dirent* entry = ::readdir(proc))
        if (isProcessDirectory(entry->d_name)) pids.push_back(static_cast<int32_t>(std::atol(entry->d_name)));
    ::closedir(proc);
    return pids;
}

// The command name of a process; false when it ended meanwhile.
bool readCommandName(int32_t pid, char (&name)[16]) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/comm", static_cast<int>(pid));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // At most 15 bytes are read, so the terminator always fits; the newline the kernel ends the
    // name with is cut below.
    const ssize_t length = ::read(fd, name, sizeof name - 1);
    ::close(fd);
    if (length <= 0) return false;
    name[length] = '\0';
    if (char* newline = std::strchr(name, '\n')) *newline = '\0';
    return true;
}

}  // namespace

int CWProcfsProcessTable(void* buffer, std::size_t* size) {
    if (!size) return EINVAL;
    // /proc is listed anew on every call, so the size query and the filling call can see different
    // counts, and a grown list meets the ENOMEM check below.
    const std::vector<int32_t> pids = listedPids();
    if (pids.empty()) return ENOENT;
    const std::size_t needed = pids.size() * sizeof(CWKernelProcessEntry);
    if (!buffer) {
        *size = needed;
        return 0;
    }
    if (*size < needed) {
        *size = needed;
        return ENOMEM;
    }
    auto* entries = static_cast<CWKernelProcessEntry*>(buffer);
    std::size_t filled = 0;
    for (int32_t pid : pids) {
        CWKernelProcessEntry entry;
        entry.pid = pid;
        if (!readCommandName(pid, entry.name)) continue;  // gone since the listing
        entries[filled++] = entry;
    }
    *size = filled * sizeof(CWKernelProcessEntry);
    return 0;
}

bool CWProcessSample(std::atomic<CWExternalProcessList*>& list, CWProcessTableQuery query) {
    if (!query) return false;
    std::size_t reported = 0;
    if (query(nullptr, &reported) != 0 || reported == 0) return false;

    std::vector<unsigned char> buffer(reported);
    std::size_t length = buffer.size();
    for (;;) {
        const int result = query(buffer.data(), &length);
        if (result == 0) break;
        if (result != ENOMEM) return false;
        // The table grew: room for the size it reported now, and a tenth more.
        reported = std::max(reported, length);
        // Example with 20-byte entries: a 480-byte buffer answered by ENOMEM with 500 bytes needed
        // grows to 480 + max(50, 20) = 530 bytes.
        const std::size_t grown = buffer.size() + std::max<std::size_t>(reported / 10, sizeof(CWKernelProcessEntry));
        buffer.resize(std::max(grown, reported));
        length = buffer.size();
    }
    if (length == 0 || length % sizeof(CWKernelProcessEntry) != 0) return false;

    const std::size_t count = length / sizeof(CWKernelProcessEntry);
    auto* fresh = new CWExternalProcessList;
    fresh->count = count;
    fresh->entries = new CWExternalProcess[count];
    for (std::size_t i = 0; i < count; ++i) {
        CWKernelProcessEntry entry;
        // The byte buffer need not be aligned for CWKernelProcessEntry, so each entry is copied
        // out rather than cast.
        std::memcpy(&entry, buffer.data() + i * sizeof entry, sizeof entry);
        // Forcing the last byte to NUL keeps strdup within the 16-byte name even when the query
        // left it unterminated.
        entry.name[sizeof entry.name - 1] = '\0';
        fresh->entries[i].pid = entry.pid;
        fresh->entries[i].name = ::strdup(entry.name);
    }

    CWExternalProcessList* previous = list.load(std::memory_order_acquire);
    // Each failed exchange reloads previous with the current pointer, so the loop ends having
    // replaced whatever list was there, and exactly that list is freed.
    while (!list.compare_exchange_weak(previous, fresh, std::memory_order_acq_rel, std::memory_order_acquire)) {
    }
    CWExternalProcessListFree(previous);
    return true;
}

void CWExternalProcessListFree(CWExternalProcessList* list) {
    if (!list) return;
    for (std::size_t i = 0; i < list->count; ++i) std::free(list->entries[i].name);
    delete[] list->entries;
    delete list;
}

bool CWCrashContextSampleProcesses(CWProcessTableQuery query) {
    if (!CWCrashContextIsReady()) return false;
    CWCrashLiveContext* live = CWCrashContextLive();
    bool sampled = false;
    // dispatch_sync returns only after the block has run, so the block's write to sampled is seen
    // by the return below.
    dispatch_sync(live->queue, [&] { sampled = CWProcessSample(live->externalProcesses, query); });
    return sampled;
}
