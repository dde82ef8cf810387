/*
 * Writes the crash record for a signal, one named line after another through the record writer, in
 * a fixed order from the signal details down to the custom attributes. Facts fixed before the
 * crash come from CWCrashContext. Anything that may change at crash time is read from
 * CWCrashLiveContext through safe copies, so an unreadable pointer yields fallback text. This
 * covers strings, the external process list, exception frames and attributes. All copied text is
 * staged in the single scratch buffer live->text, so each member is written before the next copy
 * reuses it. Thread capture begins after the signal line and ends only once the record file is
 * closed, because the thread and thread-name lines both read it.
 */
#include "crash/CWCrashTimeWriter.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cstring>
#include <ctime>

#include "crash/CWCrashContext.h"
#include "crash/CWLog.h"
#include "crash/CWMachineContext.h"
#include "crash/CWProcessSample.h"
#include "crash/CWRecordWriter.h"
#include "crash/CWSafeMemory.h"
#include "crash/CWSignalTables.h"
#include "crash/CWThreadCapture.h"
#include "platform/foundation/ThreadTable.h"

namespace {

// Thread names are copied with a capacity of this plus one, so at most 64 bytes of name are kept
// and one byte remains for the terminator.
constexpr std::size_t kLongestThreadName = 64;
constexpr std::size_t kLongestQueueLabel = 128;
// Image paths are safe-copied into live->text with this capacity.
constexpr std::size_t kLongestImagePath = 1024;
// More than a device runs; a damaged count must not keep the writer going.
constexpr std::size_t kMostExternalProcesses = 32768;

using Writer = CWRecordWriter;

// ---- Small helpers, all async-signal-safe ----

// Writes a member whose text lives in memory that may change or vanish.
void memberCopied(Writer* w, CWCrashLiveContext* live, const char* key, uintptr_t source, const char* unreadable) {
    // A null source is not read: the member is written as a null string.
    if (source == 0) {
        CWRecordWriterMemberString(w, key, nullptr);
        return;
    }
    // A negative length counts as unreadable, and the caller's fallback text is written in place
    // of the member.
    long length = CWSafeStringCopy(live->text, sizeof live->text, source);
    if (length < 0) CWRecordWriterMemberString(w, key, unreadable);
    else CWRecordWriterMemberBytes(w, key, live->text, static_cast<std::size_t>(length));
}

// Reads a published string pointer with acquire ordering and returns it as an address for the
// safe-copy helpers; 0 means nothing was set.
uintptr_t slot(const std::atomic<char*>& text) {
    return reinterpret_cast<uintptr_t>(text.load(std::memory_order_acquire));
}

void memberUUID(Writer* w, const char* key, const CWImageEntry& image) {
    // Without a valid identifier the member holds the text "(invalid)" rather than being left out.
    if (!image.uuidValid) {
        CWRecordWriterMemberString(w, key, "(invalid)");
        return;
    }
    // 32 hexadecimal digits for the 16 identifier bytes, plus one byte.
    char text[33];
    CWHexText(text, image.uuid, 16);
    CWRecordWriterMemberString(w, key, text);
}

// Reads a small /proc file into `buffer`; returns its length (0 on failure).
std::size_t readSmallFile(const char* path, char* buffer, std::size_t capacity) {
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    std::size_t total = 0;
    // Reads until end of file, an error, or one byte short of capacity, so the last byte always
    // holds the terminator; a capacity of 65 returns at most 64 bytes.
    while (total + 1 < capacity) {
        ssize_t got = ::read(fd, buffer + total, capacity - 1 - total);
        // Zero is end of file; a negative result also stops the loop, keeping what was already
        // read.
        if (got <= 0) break;
        total += static_cast<std::size_t>(got);
    }
    ::close(fd);
    buffer[total] = 0;
    return total;
}

// The number after `label` in a /proc/meminfo text (kB), 0 when missing.
uint64_t meminfoKilobytes(const char* text, const char* label) {
    // Finds the first occurrence of the label, skips spaces and colons, then reads decimal digits:
    // "MemTotal:   2048 kB" gives 2048.
    const char* at = std::strstr(text, label);
    if (!at) return 0;
    at += std::strlen(label);
    while (*at == ' ' || *at == ':') ++at;
    uint64_t value = 0;
    while (*at >= '0' && *at <= '9') value = value * 10 + static_cast<uint64_t>(*at++ - '0');
    return value;
}

// Advances `at` past the number, so successive calls read successive space-separated fields.
uint64_t parseUnsigned(const char*& at) {
    while (*at == ' ') ++at;
    uint64_t value = 0;
    while (*at >= '0' && *at <= '9') value = value * 10 + static_cast<uint64_t>(*at++ - '0');
    return value;
}

// "/proc/self/task/<id>/comm" into `path`.
void commPath(char* path, pid_t threadId) {
    const char prefix[] = "/proc/self/task/";
    std::memcpy(path, prefix, sizeof prefix - 1);
    char digits[16];
    int count = 0;
    // Digits come out least significant first and are copied back reversed: thread 1234 gives
    // /proc/self/task/1234/comm. The do-while still writes "0" for an id of 0.
    do {
        digits[count++] = static_cast<char>('0' + threadId % 10);
        threadId /= 10;
    } while (threadId > 0);
    char* at = path + sizeof prefix - 1;
    while (count > 0) *at++ = digits[--count];
    // The 6 bytes copied include the terminator.
    std::memcpy(at, "/comm", 6);
}

// ---- Lines ----

void writeSignalLine(Writer* w, const CWCrashContext* context, int savedErrno, const siginfo_t* info) {
    CWRecordWriterBeginLine(w, "signal");
    CWRecordWriterOpenObject(w);
    // Without siginfo, only the handler flag and errno are recorded.
    if (info) {
        CWRecordWriterMemberUnsigned(w, "number", static_cast<uint64_t>(info->si_signo));
        CWRecordWriterMemberSigned(w, "code", info->si_code);
        CWRecordWriterMemberUnsigned(w, "address", reinterpret_cast<uintptr_t>(info->si_addr));
        CWRecordWriterMemberString(w, "name", CWSignalName(info->si_signo));
        CWRecordWriterMemberString(w, "code_name", CWSignalCodeName(info->si_signo, info->si_code));
    }
    CWRecordWriterMemberBool(w, "preexisting_handlers", context->signals.preexisting ? 1 : 0);
    CWRecordWriterMemberSigned(w, "errno", savedErrno);
    CWRecordWriterCloseObject(w);
    CWRecordWriterEndLine(w);
}

void writeIdentityAndBuild(Writer* w, const CWCrashContext* context) {
    timespec now{};
    // A failed clock read leaves `now` zeroed, so ended_at becomes 0 but the line is still
    // written.
    if (::clock_gettime(CLOCK_REALTIME, &now) != 0) CWRawLog("[Context] Unable to determine current time");
    CWRecordWriterBeginLine(w, "identity");
    CWRecordWriterOpenObject(w);
    CWRecordWriterMemberString(w, "generator", context->generator);
    CWRecordWriterMemberString(w, "api_key", context->apiKey);
    CWRecordWriterMemberString(w, "identifier", context->sessionIdentifier);
    CWRecordWriterMemberSigned(w, "started_at", context->startTime);
    CWRecordWriterMemberSigned(w, "ended_at", now.tv_sec);
    // Identifiers that are null are left out of the object rather than written empty.
    if (context->deviceId) CWRecordWriterMemberString(w, "device_id", context->deviceId);
    if (context->vendorId) CWRecordWriterMemberString(w, "vendor_id", context->vendorId);
    if (context->installId) CWRecordWriterMemberString(w, "install_id", context->installId);
    CWRecordWriterCloseObject(w);
    CWRecordWriterEndLine(w);

    CWRecordWriterBeginLine(w, "build");
    CWRecordWriterOpenObject(w);
    CWRecordWriterMemberString(w, "config", context->build.config);
    CWRecordWriterMemberString(w, "compiler", context->build.compiler);
    CWRecordWriterMemberBool(w, "debug", context->build.debug ? 1 : 0);
    CWRecordWriterMemberBool(w, "arc", context->build.arc ? 1 : 0);
    CWRecordWriterMemberSigned(w, "os_max", context->build.osMax);
    CWRecordWriterMemberSigned(w, "os_min", context->build.osMin);
    CWRecordWriterCloseObject(w);
    CWRecordWriterEndLine(w);
}

void writeProcessLines(Writer* w, const CWCrashContext* context, CWCrashLiveContext* live) {
    const CWProcessInfo& process = context->process;
    CWRecordWriterBeginLine(w, "process_info");
    CWRecordWriterOpenObject(w);
    CWRecordWriterMemberSigned(w, "pid", process.pid);
    CWRecordWriterMemberString(w, "name", process.name);
    CWRecordWriterMemberSigned(w, "parent_pid", process.parentPid);
    CWRecordWriterMemberString(w, "parent_name", process.parentName);
    CWRecordWriterMemberBool(w, "debugger", process.debugger ? 1 : 0);
    CWRecordWriterMemberBool(w, "dyld_insert", process.libraryInjection ? 1 : 0);
    CWRecordWriterCloseObject(w);
    CWRecordWriterEndLine(w);

    // Empty unless processes were sampled. A sample may be swapping the list
    // right now: everything of it is read through safe copies.
    CWRecordWriterBeginLine(w, "external_process_info");
    CWRecordWriterOpenArray(w);
    // The list pointer is loaded once, and its header is copied into a local, so a swap during the
    // loop cannot change the count it uses.
    const auto listAddress = reinterpret_cast<uintptr_t>(live->externalProcesses.load(std::memory_order_acquire));
    CWExternalProcessList list;
    if (listAddress && CWSafeCopy(&list, listAddress, sizeof list)) {
        for (std::size_t i = 0; i < list.count && i < kMostExternalProcesses; ++i) {
            CWExternalProcess process;
            // The first entry that cannot be copied ends the array; the entries already written
            // stay.
            if (!CWSafeCopy(&process, reinterpret_cast<uintptr_t>(list.entries + i), sizeof process)) break;
            CWRecordWriterOpenObject(w);
            CWRecordWriterMemberSigned(w, "pid", process.pid);
            // A name that cannot be read is written as empty text.
            memberCopied(w, live, "name", reinterpret_cast<uintptr_t>(process.name), "");
            CWRecordWriterCloseObject(w);
        }
    }
    CWRecordWriterCloseArray(w);
    CWRecordWriterEndLine(w);
}

void writeHostLine(Writer* w, const CWCrashContext* context, CWCrashLiveContext* live) {
    const CWHostInfo& host = context->host;
    const CWDeviceState& device = live->device;
    CWRecordWriterBeginLine(w, "host");
    CWRecordWriterOpenObject(w);
    CWRecordWriterMemberString(w, "model", host.model);
    CWRecordWriterMemberString(w, "machine", host.machine);
    CWRecordWriterMemberString(w, "locale", host.locale);
    CWRecordWriterMemberString(w, "os_build", host.osBuild);
    CWRecordWriterMemberString(w, "os_version", host.osVersion);
    CWRecordWriterMemberString(w, "platform", host.platform);
    CWRecordWriterMemberSigned(w, "platform_code", host.platformCode);
    CWRecordWriterMemberSigned(w, "cores", host.cores);
    CWRecordWriterMemberBool(w, "vendor_internal", host.vendorInternal ? 1 : 0);
    // Each device state field is a separate atomic load, so the values may come from slightly
    // different moments.
    CWRecordWriterMemberSigned(w, "device_orientation", device.deviceOrientation.load());
    CWRecordWriterMemberSigned(w, "ui_orientation", device.statusBarOrientation.load());
    memberCopied(w, live, "battery_level", slot(device.batteryLevel), "");
    CWRecordWriterMemberSigned(w, "charging_state", device.batteryState.load());
    CWRecordWriterMemberBool(w, "proximity_on", device.proximity.load() ? 1 : 0);
    CWRecordWriterMemberBool(w, "is_backgrounded", device.inBackground.load() ? 1 : 0);
    CWRecordWriterCloseObject(w);
    CWRecordWriterEndLine(w);
}

void imageMembers(Writer* w, CWCrashLiveContext* live, const char* path, uintptr_t pathAddress,
                  const CWImageEntry& image) {
    // Link-map images carry their path as an address in live memory and are safe-copied; the
    // executable passes address 0 and its prepared path.
    if (pathAddress) {
        long length = CWSafeStringCopy(live->text, kLongestImagePath, pathAddress);
        if (length < 0) CWRecordWriterMemberString(w, "path", "(string unreadable)");
        else CWRecordWriterMemberBytes(w, "path", live->text, static_cast<std::size_t>(length));
    } else {
        CWRecordWriterMemberString(w, "path", path);
    }
    memberUUID(w, "uuid", image);
    CWRecordWriterMemberUnsigned(w, "address", image.address);
    CWRecordWriterMemberUnsigned(w, "size", image.size);
}

void writeExecutableAndImages(Writer* w, const CWCrashContext* context, CWCrashLiveContext* live) {
    const CWExecutableInfo& executable = context->executable;
    CWRecordWriterBeginLine(w, "executable");
    CWRecordWriterOpenObject(w);
    imageMembers(w, live, executable.path, 0, executable.image);
    CWRecordWriterMemberString(w, "bundle_id", executable.bundleIdentifier);
    CWRecordWriterMemberString(w, "version", executable.bundleVersion);
    CWRecordWriterMemberString(w, "display_version", executable.shortVersion);
    CWRecordWriterMemberString(w, "architecture", executable.architecture);
    CWRecordWriterMemberString(w, "uuids", executable.uuidList);
    CWRecordWriterMemberString(w, "archs", executable.architectureList);
    memberCopied(w, live, "dev_platform", slot(live->developmentPlatformName), "");
    memberCopied(w, live, "dev_platform_version", slot(live->developmentPlatformVersion), "");
    CWRecordWriterCloseObject(w);
    CWRecordWriterEndLine(w);

    // Images are enumerated at crash time, and the count is stored in live, so isCode can later
    // test stack addresses against these same images. This line must therefore come before the
    // thread lines.
    const int count = CWLoadedImagesFromLinkMap(executable.image, live->images, kCWMostImages);
    live->imageCount = count;
    CWRecordWriterBeginLine(w, "binary_images");
    CWRecordWriterOpenArray(w);
    for (int i = 0; i < count; ++i) {
        CWRecordWriterOpenObject(w);
        imageMembers(w, live, executable.path, live->images[i].pathAddress, live->images[i]);
        CWRecordWriterCloseObject(w);
    }
    CWRecordWriterCloseArray(w);
    CWRecordWriterEndLine(w);
}

void writeExceptionLine(Writer* w, CWCrashLiveContext* live) {
    const CWExceptionRecord& exception = live->exception;
    CWRecordWriterBeginLine(w, "exception");
    CWRecordWriterOpenObject(w);
    // With no exception name, the object is written empty, and neither the reason nor the frames
    // are read.
    const uintptr_t name = slot(exception.name);
    if (name) {
        memberCopied(w, live, "name", name, "");
        memberCopied(w, live, "reason", slot(exception.reason), "");
        const int count = exception.frameCount.load(std::memory_order_acquire);
        const auto frames = reinterpret_cast<uintptr_t>(exception.frames.load(std::memory_order_acquire));
        // The backtrace key appears only when there is both a positive count and a frame pointer.
        if (count > 0 && frames) {
            CWRecordWriterKey(w, "backtrace");
            CWRecordWriterOpenArray(w);
            // Capped at kCWMostFrames; the first frame that cannot be copied ends the array.
            for (int i = 0; i < count && i < kCWMostFrames; ++i) {
                CWRecordFrame frame;
                if (!CWSafeCopy(&frame, frames + i * sizeof frame, sizeof frame)) break;
                CWRecordWriterOpenObject(w);
                CWRecordWriterMemberUnsigned(w, "address", frame.address);
                // A zero context or type is omitted, and a line number is written only together
                // with a file.
                if (frame.context) CWRecordWriterMemberUnsigned(w, "context", frame.context);
                if (frame.type) CWRecordWriterMemberUnsigned(w, "type", frame.type);
                if (frame.file) {
                    memberCopied(w, live, "file", reinterpret_cast<uintptr_t>(frame.file), "");
                    CWRecordWriterMemberUnsigned(w, "line", frame.line);
                }
                if (frame.symbol) memberCopied(w, live, "symbol", reinterpret_cast<uintptr_t>(frame.symbol), "");
                CWRecordWriterCloseObject(w);
            }
            CWRecordWriterCloseArray(w);
        }
    }
    CWRecordWriterCloseObject(w);
    CWRecordWriterEndLine(w);
}

// Tells the stack walker whether an address lies inside any collected image. Testing address -
// base < size avoids overflowing base + size: with base 0x1000 and size 0x200, 0x11FF is accepted
// and 0x1200 is rejected.
bool isCode(uint64_t address, void* context) {
    const auto* live = static_cast<const CWCrashLiveContext*>(context);
    for (int i = 0; i < live->imageCount; ++i)
        if (address >= live->images[i].address && address - live->images[i].address < live->images[i].size) return true;
    return false;
}

// Each frame reported by the walker becomes an object holding only its address; frames are
// symbolicated from the record later.
void writeFrame(uint64_t address, void* writer) {
    auto* w = static_cast<Writer*>(writer);
    CWRecordWriterOpenObject(w);
    CWRecordWriterMemberUnsigned(w, "address", address);
    CWRecordWriterCloseObject(w);
}

void writeThreadLines(Writer* w, CWCrashLiveContext* live) {
    const CWThreadCapture& capture = live->capture;
    CWRecordWriterBeginLine(w, "threads");
    CWRecordWriterOpenObject(w);
    CWRecordWriterKey(w, "threads");
    CWRecordWriterOpenArray(w);
    // Every captured thread gets one array, and threads without registers get an empty one. This
    // keeps the indices in step with crashed_thread, thread_names and dispatch_queue_names.
    for (int i = 0; i < capture.count; ++i) {
        CWRecordWriterOpenArray(w);
        if (CWThreadCaptureHasRegisters(&capture, i)) {
            const CWRegisters& registers = capture.threads[i].registers;
            // The walk starts from the thread's program counter, frame pointer and stack pointer,
            // and isCode receives live as its context.
            CWWalkStack(CWRegistersPC(registers), CWRegistersFramePointer(registers),
                        CWRegistersStackPointer(registers), isCode, live, writeFrame, w);
        }
        CWRecordWriterCloseArray(w);
    }
    CWRecordWriterCloseArray(w);
    CWRecordWriterMemberUnsigned(w, "crashed_thread", static_cast<uint64_t>(capture.crashedIndex));
    CWRecordWriterMemberUnsigned(w, "thread_count", static_cast<uint64_t>(capture.count));
    CWRecordWriterCloseObject(w);
    CWRecordWriterEndLine(w);

    CWRecordWriterBeginLine(w, "thread_state");
    CWRecordWriterOpenObject(w);
    // Only the crashed thread's registers are written, one member per register name; without them
    // the object stays empty.
    if (CWThreadCaptureHasRegisters(&capture, capture.crashedIndex)) {
        const CWRegisters& registers = capture.threads[capture.crashedIndex].registers;
        for (int r = 0; r < kCWRegisterCount; ++r) CWRecordWriterMemberUnsigned(w, kCWRegisterNames[r], registers.values[r]);
    }
    CWRecordWriterCloseObject(w);
    CWRecordWriterEndLine(w);
}

void writeProcessStats(Writer* w, const CWCrashContext* context, CWCrashLiveContext* live) {
    // Reuses the text scratch space: nothing else needs it in this line.
    if (readSmallFile("/proc/meminfo", live->text, sizeof live->text) == 0) {
        CWRawLog("Unable to get process memory usage\n");
        return;
    }
    // The meminfo figures are in kilobytes, so each is multiplied by 1024 to give bytes.
    const uint64_t total = meminfoKilobytes(live->text, "MemTotal") * 1024;
    const uint64_t active = meminfoKilobytes(live->text, "Active") * 1024;
    const uint64_t inactive = meminfoKilobytes(live->text, "Inactive") * 1024;
    const uint64_t free = meminfoKilobytes(live->text, "MemFree") * 1024;
    // What the kernel holds outside the page lists stands for memory that cannot be paged out.
    const uint64_t listed = active + inactive + free;
    // Clamped to 0 when the listed amounts exceed the total, for example a total of 4000 kB
    // against 4100 kB listed.
    const uint64_t wired = total > listed ? total - listed : 0;
    struct rusage usage {};
    // If either read fails, the whole process_stats line is dropped, not just some of its members.
    if (readSmallFile("/proc/self/statm", live->text, sizeof live->text) == 0 || ::getrusage(RUSAGE_SELF, &usage) != 0) {
        CWRawLog("Unable to get process stats\n");
        return;
    }
    const char* at = live->text;
    const uint64_t page = context->host.pageSize;
    // The first two statm fields are page counts, total and resident. With 4096-byte pages, 1000
    // pages becomes 4096000 bytes.
    const uint64_t virtualSize = parseUnsigned(at) * page;
    const uint64_t residentSize = parseUnsigned(at) * page;
    CWRecordWriterBeginLine(w, "process_stats");
    CWRecordWriterOpenObject(w);
    CWRecordWriterMemberUnsigned(w, "active", active);
    CWRecordWriterMemberUnsigned(w, "inactive", inactive);
    CWRecordWriterMemberUnsigned(w, "wired", wired);
    CWRecordWriterMemberUnsigned(w, "freeMem", free);
    CWRecordWriterMemberUnsigned(w, "virtual", virtualSize);
    CWRecordWriterMemberUnsigned(w, "resident", residentSize);
    // CPU times are written in microseconds: 2 s and 500 µs give 2000500.
    CWRecordWriterMemberSigned(w, "user_time", usage.ru_utime.tv_sec * 1000000LL + usage.ru_utime.tv_usec);
    CWRecordWriterMemberSigned(w, "sys_time", usage.ru_stime.tv_sec * 1000000LL + usage.ru_stime.tv_usec);
    CWRecordWriterCloseObject(w);
    CWRecordWriterEndLine(w);
}

// Carries a thread id in, and the matching record's name and queue label out; both stay null when
// no record matches.
struct TableLookup {
    pid_t threadId = 0;
    const char* name = nullptr;
    const char* queueLabel = nullptr;
};

void findInTable(const ThreadTableRecord& record, void* context) {
    auto* lookup = static_cast<TableLookup*>(context);
    // Every record is visited, so a later record with the same id replaces an earlier match.
    if (record.threadId != lookup->threadId) return;
    lookup->name = record.name;
    lookup->queueLabel = record.queueLabel;
}

void writeThreadNames(Writer* w, CWCrashLiveContext* live) {
    const CWThreadCapture& capture = live->capture;
    CWRecordWriterBeginLine(w, "thread_names");
    CWRecordWriterOpenArray(w);
    for (int i = 0; i < capture.count; ++i) {
        // The platform's table keeps full names; the kernel keeps 15 bytes of any thread's.
        TableLookup lookup{capture.threads[i].threadId};
        ThreadTableVisit(findInTable, &lookup);
        long length = -1;
        // The table's name is used only when it is non-empty and readable; otherwise the kernel's
        // comm file for that thread is read.
        if (lookup.name && lookup.name[0])
            length = CWSafeStringCopy(live->text, kLongestThreadName + 1, reinterpret_cast<uintptr_t>(lookup.name));
        if (length < 0) {
            char path[64];
            commPath(path, capture.threads[i].threadId);
            std::size_t got = readSmallFile(path, live->text, kLongestThreadName + 1);
            while (got > 0 && live->text[got - 1] == '\n') live->text[--got] = 0;
            length = static_cast<long>(got);
        }
        CWRecordWriterElementString(w, live->text);
    }
    CWRecordWriterCloseArray(w);
    CWRecordWriterEndLine(w);

    CWRecordWriterBeginLine(w, "dispatch_queue_names");
    CWRecordWriterOpenArray(w);
    for (int i = 0; i < capture.count; ++i) {
        TableLookup lookup{capture.threads[i].threadId};
        ThreadTableVisit(findInTable, &lookup);
        // A missing or unreadable label becomes an empty string, so the array still has one
        // element per thread.
        if (!lookup.queueLabel ||
            CWSafeStringCopy(live->text, kLongestQueueLabel + 1, reinterpret_cast<uintptr_t>(lookup.queueLabel)) < 0)
            live->text[0] = 0;
        CWRecordWriterElementString(w, live->text);
    }
    CWRecordWriterCloseArray(w);
    CWRecordWriterEndLine(w);
}

void writeRuntimeAndStorage(Writer* w, const CWCrashContext* context) {
    // No message-send routines exist here, so no selector is ever in flight.
    CWRecordWriterBeginLine(w, "runtime");
    CWRecordWriterOpenObject(w);
    CWRecordWriterMemberString(w, "objc_selector", "");
    CWRecordWriterCloseObject(w);
    CWRecordWriterEndLine(w);

    CWRecordWriterBeginLine(w, "storage");
    CWRecordWriterOpenObject(w);
    struct statfs volume {};
    // The object stays empty when there is no data directory or statfs fails. Free counts the
    // blocks available to unprivileged use (f_bavail), and total counts all blocks, both converted
    // to bytes.
    if (context->host.dataDirectory && ::statfs(context->host.dataDirectory, &volume) == 0) {
        CWRecordWriterMemberUnsigned(w, "free", static_cast<uint64_t>(volume.f_bavail) * volume.f_bsize);
        CWRecordWriterMemberUnsigned(w, "total", static_cast<uint64_t>(volume.f_blocks) * volume.f_bsize);
    }
    CWRecordWriterCloseObject(w);
    CWRecordWriterEndLine(w);
}

void writeUserLogAndAttributes(Writer* w, CWCrashLiveContext* live) {
    const CWLogState& log = live->log;
    CWRecordWriterBeginLine(w, "user");
    CWRecordWriterOpenObject(w);
    // The user members appear only when at least one of the three is set; any unset one is written
    // as a null string.
    if (slot(log.userIdentifier) || slot(log.userName) || slot(log.userEmail)) {
        memberCopied(w, live, "name", slot(log.userName), "");
        memberCopied(w, live, "id", slot(log.userIdentifier), "");
        memberCopied(w, live, "email", slot(log.userEmail), "");
    }
    CWRecordWriterCloseObject(w);
    CWRecordWriterEndLine(w);

    CWRecordWriterBeginLine(w, "log");
    CWRecordWriterOpenObject(w);
    // Records how far the log file had been written.
    CWRecordWriterMemberUnsigned(w, "last_offset", log.writeOffset);
    CWRecordWriterCloseObject(w);
    CWRecordWriterEndLine(w);
    // The live log is renamed to its final path after its offset is recorded; the rename is
    // attempted only when both paths are set.
    if (log.livePath && log.finalPath && ::rename(log.livePath, log.finalPath) != 0)
        CWRawLog("[Logging] Unable to rename log log to %s\n");

    CWRecordWriterBeginLine(w, "custom_attributes");
    CWRecordWriterOpenObject(w);
    // Bounded by both the recorded count and the capacity. An attribute whose key cannot be read
    // is skipped, value included.
    for (int i = 0; i < live->attributeCount && i < kCWCustomAttributeCapacity; ++i) {
        const uintptr_t key = slot(live->attributes[i].key);
        if (!key || CWSafeStringCopy(live->text, sizeof live->text, key) < 0) continue;
        // The key is emitted before the value is copied, because both use live->text.
        CWRecordWriterKey(w, live->text);
        const uintptr_t value = slot(live->attributes[i].value);
        long length = CWSafeStringCopy(live->text, sizeof live->text, value);
        if (length < 0) CWRecordWriterElementString(w, "");
        else CWRecordWriterElementString(w, live->text);
    }
    CWRecordWriterCloseObject(w);
    CWRecordWriterEndLine(w);
}

// Creates or empties the file with mode 0644; a null path gives -1, just as a failed open does.
int openTruncated(const char* path) {
    if (!path) return -1;
    return ::open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

}  // namespace

void CWWriteCrashRecord(const CWCrashContext* context, CWCrashLiveContext* live, int savedErrno,
                        const siginfo_t* info, const void* userContext) {
    // Only the marker's existence is written, before the record; failing to create it does not
    // stop the record.
    int marker = openTruncated(context->markerPath);
    if (marker >= 0) ::close(marker);

    int fd = openTruncated(context->recordPath);
    // Without a record file nothing is written, and thread capture is never begun.
    if (fd < 0) return;
    Writer writer;
    Writer* w = &writer;
    CWRecordWriterInit(w, fd);
    CWRecordWriterWriteHeader(w);
    // No exception server exists on this host: faults arrive as signals only.
    CWRecordWriterBeginLine(w, "mach_exception");
    CWRecordWriterOpenObject(w);
    CWRecordWriterCloseObject(w);
    CWRecordWriterEndLine(w);
    writeSignalLine(w, context, savedErrno, info);

    CWRegisters crashing;
    // The crashing thread's registers come from the signal's user context when one is given;
    // otherwise capture gets null.
    if (userContext) CWRegistersFromUserContext(userContext, &crashing);
    CWThreadCaptureBegin(&live->capture, CWCurrentThreadId(), userContext ? &crashing : nullptr);

    writeIdentityAndBuild(w, context);
    writeProcessLines(w, context, live);
    writeHostLine(w, context, live);
    writeExecutableAndImages(w, context, live);
    writeExceptionLine(w, live);
    writeThreadLines(w, live);
    writeProcessStats(w, context, live);
    writeThreadNames(w, live);
    writeRuntimeAndStorage(w, context);
    writeUserLogAndAttributes(w, live);

    // Buffered lines are flushed before the file is closed. Capture ends last, after every line
    // that reads it.
    CWRecordWriterFlush(w);
    ::close(fd);
    CWThreadCaptureEnd(&live->capture);
}
