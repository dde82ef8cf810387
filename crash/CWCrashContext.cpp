/*
 * Builds the crash context once per process and serves every later change and query of it.
 * CWCrashContextSetUp takes the fixed part, the live part and a signal stack from one guarded
 * allocator and publishes all three through atomic pointers. It then copies the set-up texts into
 * guarded memory, installs the signal and thread-capture catchers, and gathers the slower facts in
 * parallel on the global queue. The fixed part is protected only if those tasks finish within the
 * wait, and the ready counter is raised last. Until then onContextQueue drops every change and
 * query; afterwards each runs synchronously on the serial context queue.
 */
#include "crash/CWCrashContext.h"

#include <fcntl.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>
#include <vector>

#include "crash/CWCrashFacts.h"
#include "crash/CWLog.h"
#include "crash/CWMachExceptionClaims.h"
#include "crash/CWSignalHandlers.h"
#include "crash/CWUncaughtExceptionHandler.h"
#include "platform/foundation/MonotonicClock.h"
#include "platform/foundation/NSBundle.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// 131072 bytes is 128 KiB; region A is sized for this stack plus the live part.
constexpr std::size_t kSignalStackSize = 131072;
constexpr const char* kGenerator = "Crashwatch iOS SDK/2.1.6";
constexpr uint64_t kLogSizeLimit = 64000;
// 3600 s as nanoseconds (3.6e12), signed so it can serve directly as a dispatch_time delta.
constexpr int64_t kHourNanoseconds = 3600 * NSEC_PER_SEC;
constexpr uint64_t kHourlyLeewayNanoseconds = 120 * NSEC_PER_SEC;

// Stored with release at set-up and read with acquire; each stays null until set-up begins.
std::atomic<CWCrashContext*> gFixed{nullptr};
std::atomic<CWCrashLiveContext*> gLive{nullptr};
std::atomic<CWGuardedAllocator*> gAllocator{nullptr};
// Atomic so a test can change the wait from another thread; read once in step 7.
std::atomic<double> gSetupWaitSeconds{5.0};

std::mutex gTestTasksMutex;
std::vector<std::function<void()>>& testTasks() {
    // Allocated and never destroyed, so the list outlives static destruction.
    static auto* tasks = new std::vector<std::function<void()>>();
    return *tasks;
}

// The crash path reads only guarded memory, so every fixed text is copied into the allocator
// rather than kept in the std::string.
const char* copy(CWGuardedAllocator* allocator, const std::string& text) {
    return CWGuardedCopyString(allocator, text.c_str());
}

// The live session log: created empty; nothing appends to it, so its write
// offset stays 0 and a crash renames it next to the record.
void setUpSessionLog(CWCrashLiveContext* live) {
    CWLogState& log = live->log;
    log.sizeLimit = kLogSizeLimit;
    log.flags[0] = log.flags[1] = false;
    log.writeOffset = 0;
    log.startTime = MonotonicClock::now();
    if (log.livePath) {
        log.fd = ::open(log.livePath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (log.fd < 0) CWDebugLog("[Crashwatch] Unable to open the session log");
    }
    // Clears any earlier identity, freeing its text.
    CWCrashContextSwapText(log.userIdentifier, nullptr);
    CWCrashContextSwapText(log.userName, nullptr);
    CWCrashContextSwapText(log.userEmail, nullptr);
}

// Fires first an hour after start, then every hour.
void startHourlyTimer(CWCrashLiveContext* live) {
    // Targets the context queue, so the callback runs serially with every live-part change.
    live->hourlyTimer = dispatch_source_create(DISPATCH_SOURCE_TYPE_TIMER, 0, 0, live->queue);
    // First fire at now + 1 h, then every 1 h, with 120 s of leeway.
    dispatch_source_set_timer(live->hourlyTimer, dispatch_time(DISPATCH_TIME_NOW, kHourNanoseconds),
                              static_cast<uint64_t>(kHourNanoseconds), kHourlyLeewayNanoseconds);
    dispatch_source_set_event_handler(live->hourlyTimer, [live] {
        if (live->hourlyCallback) live->hourlyCallback();
    });
    dispatch_resume(live->hourlyTimer);
}

// When uname fails the version code is 0, and CWExceptionMaskToClaim still decides from that.
uint32_t exceptionKindsToClaim(bool traced, uint32_t leaveAlone) {
    struct utsname names {};
    const int version = ::uname(&names) == 0 ? CWOSVersionCode(names.release) : 0;
    return CWExceptionMaskToClaim(version, traced, leaveAlone);
}

// Only the low bit counts; set-up adds 1 exactly once, turning it from 0 to 1.
bool ready(const CWCrashLiveContext* live) { return live && (live->ready.load(std::memory_order_seq_cst) & 1) != 0; }

// Runs `change` synchronously on the context queue once the context is ready.
void onContextQueue(const std::function<void(CWCrashLiveContext*)>& change) {
    CWCrashLiveContext* live = gLive.load(std::memory_order_acquire);
    if (!ready(live)) return;
    // Capturing by reference is sound because dispatch_sync waits. Calling this from the context
    // queue itself would deadlock on the serial queue.
    dispatch_sync(live->queue, [&] { change(live); });
}

// nullopt when the context is not ready or the slot is empty; otherwise a copy taken on the queue.
std::optional<std::string> readText(const std::atomic<char*>& slot) {
    std::optional<std::string> text;
    onContextQueue([&](CWCrashLiveContext*) {
        if (const char* current = slot.load(std::memory_order_acquire)) text = current;
    });
    return text;
}

}  // namespace

const CWCrashContext* CWCrashContextFixed() { return gFixed.load(std::memory_order_acquire); }
CWCrashLiveContext* CWCrashContextLive() { return gLive.load(std::memory_order_acquire); }
CWGuardedAllocator* CWCrashContextAllocator() { return gAllocator.load(std::memory_order_acquire); }

bool CWCrashContextIsReady() { return ready(gLive.load(std::memory_order_acquire)); }

void CWCrashContextSetSetupWaitForTesting(double seconds) { gSetupWaitSeconds.store(seconds); }

void CWCrashContextAddSetupTaskForTesting(std::function<void()> task) {
    std::lock_guard lock(gTestTasksMutex);
    testTasks().push_back(std::move(task));
}

void CWCrashContextSetUp(const CWCaptureSetup& setup) {
    // Only the first caller proceeds. A concurrent second caller returns at once, possibly before
    // the context is ready.
    static std::atomic<bool> begun{false};
    if (begun.exchange(true)) return;

    // 1-2: the guarded memory and the parts in it.
    const std::size_t page = CWPageSize();
    // Region A holds the signal stack, the live part and 64 spare bytes; region B holds two pages
    // plus the fixed part.
    CWGuardedAllocator* allocator =
        CWGuardedAllocatorCreate(kSignalStackSize + sizeof(CWCrashLiveContext) + 64, 2 * page + sizeof(CWCrashContext));
    auto* fixed = new (CWGuardedAllocate(allocator, CWRegion::B, sizeof(CWCrashContext))) CWCrashContext();
    void* signalStack = CWGuardedAllocate(allocator, CWRegion::A, kSignalStackSize);
    auto* live = new (CWGuardedAllocate(allocator, CWRegion::A, sizeof(CWCrashLiveContext))) CWCrashLiveContext();
#if defined(__SANITIZE_ADDRESS__)
    // The context's texts are referenced from its own mapping only; the leak
    // checker must look there too.
    if (allocator) {
        __lsan_register_root_region(reinterpret_cast<void*>(allocator->regionAStart), allocator->regionASize);
        __lsan_register_root_region(reinterpret_cast<void*>(allocator->regionBStart), allocator->regionBSize);
    }
#endif
    // The pointers are published before their fields are filled; the queued changes wait for step
    // 8's ready bit, not for these pointers.
    gAllocator.store(allocator, std::memory_order_release);
    gFixed.store(fixed, std::memory_order_release);
    gLive.store(live, std::memory_order_release);

    // 3: what set-up was given.
    fixed->apiKey = copy(allocator, setup.apiKey);
    fixed->sessionIdentifier = copy(allocator, setup.sessionIdentifier);
    fixed->recordPath = copy(allocator, setup.recordPath);
    fixed->markerPath = copy(allocator, setup.markerPath);
    live->log.livePath = copy(allocator, setup.sessionLogPath);
    live->log.finalPath = copy(allocator, setup.logPath);
    fixed->build.config = copy(allocator, setup.environment.config);
    fixed->build.compiler = copy(allocator, setup.environment.compiler);
    fixed->build.debug = setup.environment.debug != 0;
    fixed->build.arc = setup.environment.arc != 0;
    fixed->build.osMax = setup.environment.osMax;
    fixed->build.osMin = setup.environment.osMin;
    fixed->generator = copy(allocator, kGenerator);
    fixed->startTime = static_cast<int64_t>(std::time(nullptr));
    // Conversion tracking comes from the bundle's information file; only when it is on is the
    // hourly callback kept and the timer started.
    fixed->conversionTracking =
        NSBundle::mainBundle()->objectForInfoDictionaryKey("CrashwatchConversionTracking").boolValue();
    if (fixed->conversionTracking) live->hourlyCallback = setup.hourlyCallback;

    // 4: the catchers that must be in place at once.
    CWInstallSignalHandlers(fixed, signalStack, kSignalStackSize);
    if (!CWThreadCaptureInstall(&live->capture)) CWRawLog("Unable to install the thread capture handler\n");

    // 5
    live->queue = dispatch_queue_create("com.crashwatch.context-queue", DISPATCH_QUEUE_SERIAL);

    // 6: the slower facts, side by side.
    auto group = dispatch_group_create();
    auto global = dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0);
    const uint32_t leaveAlone = setup.exceptionMaskToLeaveAlone;
    dispatch_group_async(group, global, [fixed, allocator] { CWGatherHostFacts(fixed, allocator); });
    dispatch_group_async(group, global, [fixed, allocator, leaveAlone] {
        CWGatherProcessFacts(fixed, allocator);
        // The claimed mask depends on the debugger flag, so it is computed in the same task, after
        // the process facts are gathered.
        fixed->claimedExceptionMask = exceptionKindsToClaim(fixed->process.debugger, leaveAlone);
    });
    dispatch_group_async(group, global, [fixed, allocator] { CWGatherExecutableFacts(fixed, allocator); });
    dispatch_group_async(group, global, [live] { CWInstallUncaughtExceptionHandler(&live->exception); });
    dispatch_group_async(group, global, [live] { setUpSessionLog(live); });
    if (fixed->conversionTracking) dispatch_group_async(group, global, [live] { startHourlyTimer(live); });
    {
        std::lock_guard lock(gTestTasksMutex);
        // Test tasks join the same group, so they count against the set-up wait.
        for (auto& task : testTasks()) dispatch_group_async(group, global, task);
    }

    // 7: protect the fixed part unless the facts came too late to be complete.
    const auto wait = static_cast<int64_t>(gSetupWaitSeconds.load() * NSEC_PER_SEC);
    // A nonzero result means a timeout: tasks may still be writing the fixed part, so it stays
    // writable.
    if (dispatch_group_wait(group, dispatch_time(DISPATCH_TIME_NOW, wait)) != 0) {
        CWDebugLog("[Crashwatch] [Context] Delayed initialization - disabling memory protection");
    } else if (!CWGuardedAllocatorProtect(allocator)) {
        CWDebugLog("[Crashwatch] [Context] Memory protection failed");
    }

    // 8
    live->ready.fetch_add(1, std::memory_order_seq_cst);
}

void CWCrashContextSwapText(std::atomic<char*>& slot, const char* text) {
    // A heap copy from strdup, not guarded memory; a null text leaves the slot null.
    char* fresh = text ? ::strdup(text) : nullptr;
    std::free(slot.exchange(fresh, std::memory_order_acq_rel));
}

void CWCrashContextSetUserIdentifier(const std::string& text) {
    // text is captured by reference; that is sound because the change runs synchronously.
    onContextQueue([&](CWCrashLiveContext* live) { CWCrashContextSwapText(live->log.userIdentifier, text.c_str()); });
}

void CWCrashContextSetUserName(const std::string& text) {
    onContextQueue([&](CWCrashLiveContext* live) { CWCrashContextSwapText(live->log.userName, text.c_str()); });
}

void CWCrashContextSetUserEmail(const std::string& text) {
    onContextQueue([&](CWCrashLiveContext* live) { CWCrashContextSwapText(live->log.userEmail, text.c_str()); });
}

std::optional<std::string> CWCrashContextUserName() {
    CWCrashLiveContext* live = gLive.load(std::memory_order_acquire);
    // nullopt before set-up began; readText also answers nullopt until set-up is ready.
    if (!live) return std::nullopt;
    return readText(live->log.userName);
}

void CWCrashContextSetCustomAttribute(const char* key, const char* value) {
    if (!key || !value) return;
    // Bounded by strnlen, so a 2000-byte value is stored as its first 1024 bytes.
    const std::string kept(value, ::strnlen(value, kCWLongestCustomValue));
    onContextQueue([&](CWCrashLiveContext* live) {
        // An existing key keeps its slot and only its value is swapped.
        for (int i = 0; i < live->attributeCount; ++i) {
            const char* existing = live->attributes[i].key.load(std::memory_order_acquire);
            if (existing && std::strcmp(existing, key) == 0) {
                CWCrashContextSwapText(live->attributes[i].value, kept.c_str());
                return;
            }
        }
        int slot = live->attributeCount;
        if (slot < kCWCustomAttributeCapacity) {
            live->attributeCount = slot + 1;
        } else {
            // Full: the oldest entry makes room.
            slot = live->replacementIndex;
            live->replacementIndex = (live->replacementIndex + 1) % kCWCustomAttributeCapacity;
        }
        // The value is written before the key, so a new entry's key appears only once its value is
        // in place.
        CWCrashContextSwapText(live->attributes[slot].value, kept.c_str());
        CWCrashContextSwapText(live->attributes[slot].key, key);
    });
}

std::vector<std::pair<std::string, std::string>> CWCrashContextCustomAttributes() {
    std::vector<std::pair<std::string, std::string>> entries;
    onContextQueue([&](CWCrashLiveContext* live) {
        // Null keys or values come back as "", and before set-up the list is empty.
        for (int i = 0; i < live->attributeCount; ++i) {
            const char* key = live->attributes[i].key.load();
            const char* value = live->attributes[i].value.load();
            entries.emplace_back(key ? key : "", value ? value : "");
        }
    });
    return entries;
}
